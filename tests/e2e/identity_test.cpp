// The window's identity on the desktop: its class (WM_CLASS), which desktop
// shells match with the desktop entry's StartupWMClass, and its icon
// (_NET_WM_ICON), the same picture as the installed 64 x 64 icon.
#include <filesystem>
#include <string>

#include "program_fixture.h"
#include "screen_check.h"
#include "xdriver.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

using WindowIdentityTest = ProgramTest;

void ExpectClass(Display* display, Window window, const std::string& want) {
  std::string instance, className;
  ASSERT_TRUE(xdriver::WindowClass(display, window, &instance, &className)) << "no WM_CLASS";
  EXPECT_EQ(instance, want);
  EXPECT_EQ(className, want);
}

TEST_F(WindowIdentityTest, EachProgramIsClassedByItsNameAndCarriesTheIcon) {
  Image want;
  std::string error;
  ASSERT_TRUE(screen_check::LoadPng(WINDOW_ICON_PNG, &want, &error)) << error;
  for (const ProgramKind* kind : {&kPractice, &kFixed}) {
    SCOPED_TRACE(kind->windowName);
    Start(*kind);  // finds the window by its title, the program's name
    ExpectClass(display, window, kind->windowName);

    Image icon;
    ASSERT_TRUE(xdriver::WindowIcon(display, window, &icon)) << "no _NET_WM_ICON";
    ASSERT_EQ(icon.width, want.width);
    ASSERT_EQ(icon.height, want.height);
    int differ = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i) differ += icon.pixels[i] != want.pixels[i];
    EXPECT_EQ(differ, 0) << "of " << want.pixels.size() << " icon pixels";
    EXPECT_EQ(EndWithEscape(), 0);
  }
}

// Started through a link of another name, the program is titled with that
// name; its class follows the title rather than the file the link points to.
TEST_F(WindowIdentityTest, ClassFollowsTheNameItIsStartedBy) {
  const std::string link = dir.File("practice_link");
  fs::create_symlink(fs::absolute(kPractice.executable), link);
  const ProgramKind linked = {link.c_str(), "practice_link"};
  Start(linked);
  ExpectClass(display, window, "practice_link");
  EXPECT_EQ(EndWithEscape(), 0);
}

// The class the user sets with RESOURCE_NAME, as Xlib's programs read it.
TEST_F(WindowIdentityTest, ClassTheUserSetWins) {
  Start(kPractice, true, {"RESOURCE_NAME=chosen_class"});
  ExpectClass(display, window, "chosen_class");
  EXPECT_EQ(EndWithEscape(), 0);
}

}  // namespace
