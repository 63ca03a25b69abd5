// A start-up that fails says one line, the true one, however the kit's own
// teardown and its start-up watch interleave.
//
// The start-up watch (platform/sdl/start_watch.cpp) ends the process with
// "kit: cannot start: lost the connection to the display (...)" when the
// display's connection reads as closed at the far end. A start that fails
// lets go of its connections itself; were the watch still looking then, it
// would take the kit's own disconnection for a lost display and add that
// false line after the true one (seen on an 8-bit screen, in the sanitizer
// build with the tests two at a time: "the display has 8 bits a pixel",
// then "the X server has gone" with the server still running). That moment
// lasts microseconds, so a plain run passes by luck: here the program runs
// with tests/e2e/slow_disconnect.c preloaded, which holds each connection
// shut down for 40 ms before Xlib closes it, four times the watch's look.
//
// Runs outside xvfb-run: the test starts its own 8-bit Xvfb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_fixture.h"
#include "temp_dir.h"
#include "xdriver.h"

namespace {

namespace fs = std::filesystem;

// In a sanitizer build the shim is preloaded before AddressSanitizer's
// runtime, which then must not insist on coming first.
std::string AsanOptions() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options ? options : "") + ":verify_asan_link_order=0";
}

class StartUpRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty()) << "cannot make a temporary folder";
    dir = folder.path();
    e2e::CopyPictures(dir);
  }
  void TearDown() override { child::Stop(&server.program, e2e::kExitMs); }
  TempDir folder{"practice-race-"};
  std::string dir;
  xdriver::XServer server;
};

// On an 8-bit screen the kit cannot draw: status 255 and exactly the line
// that says so, each program several times.
TEST_F(StartUpRaceTest, FailedStartSaysOneLineWhileItsConnectionsClose) {
  ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x8"}, &server, e2e::kWindowMs));
  constexpr int kRounds = 6;
  int runs = 0, right = 0;
  for (const e2e::ProgramKind* kind : {&e2e::kPractice, &e2e::kFixed}) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(kind->windowName) + ", round " + std::to_string(round + 1));
      const std::string mark = dir + "/disconnected";
      std::error_code ignored;
      fs::remove(mark, ignored);
      const std::string stderrPath = dir + "/stderr.txt";
      child::Program program;
      ASSERT_TRUE(child::Launch(kind->executable, dir, stderrPath, &program,
                                {"DISPLAY=" + server.display, "LD_PRELOAD=" SLOW_DISCONNECT_SO,
                                 "SLOW_DISCONNECT_MARK=" + mark, AsanOptions()}));
      const int status = child::WaitForExit(&program, e2e::kExitMs);
      const std::string said = child::ReadTextFile(stderrPath);
      EXPECT_EQ(status, 255) << child::DescribeExit(status) << "; stderr:\n" << said;
      const std::vector<std::string> lines = e2e::NonEmptyLines(said);
      const bool one =
          lines.size() == 1 && lines[0] ==
                                   "kit: cannot create a renderer: the display has 8 bits a pixel; "
                                   "the kit needs 16 or 24";
      EXPECT_TRUE(one) << "stderr:\n" << said;
      ++runs;
      right += status == 255 && one;
      // Else the race was not there to lose.
      EXPECT_TRUE(fs::exists(mark)) << "the display's connection was not shut down slowly";
    }
  }
  std::printf("%d of %d runs said the one true line\n", right, runs);
}

}  // namespace
