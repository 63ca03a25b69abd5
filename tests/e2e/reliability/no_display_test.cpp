// No display: DISPLAY unset, empty or naming a display with no server, or
// the X11 driver asked for by name without one. Each program ends at once
// with status 255 (-1) and one line on stderr, rather than running unseen on
// SDL's offscreen driver. Runs without an X server.
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <cstdint>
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
  const char* videoDriver;  // null: unset
};

constexpr NoDisplayCase kNoDisplayCases[] = {
    {"DisplayUnset", nullptr, nullptr},
    {"DisplayEmpty", "", nullptr},
    {"DisplayWithNoServer", "free", nullptr},
    {"X11DriverAskedForWithNoDisplay", nullptr, "x11"},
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
      child::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
      child::ScopedEnv driver("SDL_VIDEODRIVER", c.videoDriver);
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

}  // namespace
