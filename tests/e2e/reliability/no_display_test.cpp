// No display: DISPLAY unset, empty or naming a display with no server, or
// WAYLAND_DISPLAY naming a compositor that is not there. Each program ends
// at once with status 255 (-1) and one line on stderr, rather than running
// unseen. Runs without an X server. The Windows build's
// programs under Wine, where Wine's X11 driver has no display to make
// windows on, end the same way (NoDisplayUnderWine).
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "timing.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace reliability;

// A display number with no server: neither its socket nor its lock exists.
// Far above the numbers xvfb-run -a hands out (99 and up, one by one).
std::string FreeDisplay() {
  for (int n = 573; n < 700; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (!fs::exists(socket) && !fs::exists(lock)) return ":" + std::to_string(n);
  }
  return ":699";
}

struct NoDisplayCase {
  const char* name;
  const char* display;      // null: unset
  const char* wayland;      // WAYLAND_DISPLAY; null: unset
};

constexpr NoDisplayCase kNoDisplayCases[] = {
    {"DisplayUnset", nullptr, nullptr},
    {"DisplayEmpty", "", nullptr},
    {"DisplayWithNoServer", "free", nullptr},
    {"WaylandDisplayWithNoCompositor", nullptr, "practice-no-compositor-here"},
};

TEST(NoDisplay, EachProgramEndsAtOnceWithOneLine) {
  const TempDir dir("practice-nodisplay-");
  ASSERT_FALSE(dir.path().empty());
  CopyPictures(dir.path());
  const std::string free = FreeDisplay();
  for (bool fixed : {false, true}) {
    const ProgramKind& kind = KindNamed(fixed);
    for (const NoDisplayCase& c : kNoDisplayCases) {
      SCOPED_TRACE(std::string(kind.windowName) + ", " + c.name);
      const bool useFree = c.display && std::string(c.display) == "free";
      child::ScopedEnv display("DISPLAY", useFree ? free.c_str() : c.display);
      child::ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
      child::Program program;
      const std::string stderrPath = dir.File("stderr.txt");
      const int64_t started = timing::NowMs();
      ASSERT_TRUE(child::Launch(kind.executable, dir.path(), stderrPath, &program));
      // Within a second on an idle machine; 5 s for a slow, shared one.
      const int status = child::WaitForExit(&program, 5000);
      const int64_t took = timing::NowMs() - started;
      const std::string said = child::ReadTextFile(stderrPath);
      EXPECT_EQ(status, 255) << child::DescribeExit(status) << "; stderr:\n" << said;
      EXPECT_LT(took, 5000);
      const std::vector<std::string> lines = NonEmptyLines(said);
      ASSERT_EQ(lines.size(), 1u) << said;
      EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u) << lines[0];
    }
  }
}

// Under Wine there is no display when the Wine session's desktop has none:
// the build's windowless prefix (tools/wine-run.sh outside a session, whose
// server and desktop run with DISPLAY unset), and a session of Wine's X11
// driver started on a display with no server (tools/wine-x11-session.sh
// with DISPLAY naming one). Either way the window cannot be made, InitKit
// returns -1, and the program ends with 255 and one kit line that says so.
// Run with E2E_WINDOWS_BUILD and E2E_WINE_RUN set (ctest entry
// wine.reliability.no_display); without them it fails.
TEST(NoDisplayUnderWine, EachProgramEndsWithOneLineNamingTheWindow) {
  ASSERT_TRUE(UnderWine()) << "E2E_WINDOWS_BUILD is not set: no Windows build to run";
  const char* wineRun = std::getenv("E2E_WINE_RUN");
  ASSERT_TRUE(wineRun && *wineRun) << "E2E_WINE_RUN is not set";
  const std::string session =
      (fs::path(wineRun).parent_path() / "wine-x11-session.sh").string();
  ASSERT_TRUE(fs::exists(session)) << session;
  const TempDir dir("practice-nodisplay-wine-");
  ASSERT_FALSE(dir.path().empty());
  CopyPictures(dir.path());
  const std::string free = FreeDisplay();
  const struct {
    const char* name;
    bool inSession;  // in a Wine session on DISPLAY; else in the windowless prefix
  } kCases[] = {
      {"the windowless prefix", false},
      {"a session on a display with no server", true},
  };
  for (bool fixed : {false, true}) {
    const ProgramKind& kind = KindNamed(fixed);
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(kind.windowName) + ", " + c.name);
      child::ScopedEnv display("DISPLAY", c.inSession ? free.c_str() : nullptr);
      child::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
      child::ScopedEnv inside("WINE_X11_SESSION", nullptr);
      std::vector<std::string> command = ProgramCommand(kind);
      if (c.inSession) command.insert(command.begin(), session);
      child::Program program;
      const std::string stderrPath = dir.File("stderr.txt");
      ASSERT_TRUE(child::LaunchArgs(command, dir.path(), stderrPath, &program));
      // A session starts Wine's server and desktop first: a few seconds on
      // an idle machine, and the prefix is made the first time (13 s).
      const int status = child::WaitForExit(&program, 120000);
      const std::string said = child::ReadTextFile(stderrPath);
      EXPECT_EQ(status, 255) << child::DescribeExit(status) << "; stderr:\n" << said;
      const std::vector<std::string> lines = NonEmptyLines(said);
      ASSERT_EQ(lines.size(), 1u) << said;
      EXPECT_EQ(lines[0].rfind("kit: cannot create the window: ", 0), 0u) << lines[0];
    }
  }
}

}  // namespace
