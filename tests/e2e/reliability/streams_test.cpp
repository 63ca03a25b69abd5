// Standard streams: all three closed at start-up (`practice <&- >&- 2>&-`),
// or standard error a pipe whose reader has gone (`practice 2>&1 | true`).
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using namespace reliability;
using screen_check::ComposeScreen;
using screen_check::Describe;
using screen_check::LabelAreas;

using StreamsTest = ReliabilityTest;

// With standard error closed, the first file the kit opened took number 2
// (the font, or a picture whose decoding the capture of the decoder's
// complaints then replaced by its own file). The descriptors must be filled
// at start-up, the pictures load and the program run as usual.
TEST_F(StreamsTest, ClosedStandardStreamsStillLoadThePictures) {
  const std::vector<int> closedSets[] = {{2}, {0, 1, 2}};
  for (bool fixed : {false, true}) {
    for (const auto& set : closedSets) {
      SCOPED_TRACE(std::string(KindNamed(fixed).windowName) + ", closed " +
                   ::testing::PrintToString(set));
      child::Streams closed;
      closed.closed = set;
      Start(KindNamed(fixed), true, {}, closed);
      // Filled with /dev/null at start-up: no file the kit opens (a picture,
      // the font) stands in for standard error.
      for (int fd : set) {
        std::error_code error;
        const fs::path target = fs::read_symlink(
            "/proc/" + std::to_string(program.pid) + "/fd/" + std::to_string(fd), error);
        EXPECT_EQ(target.string(), "/dev/null") << "descriptor " << fd << " " << error.message();
      }
      const Image half = Expected(screen_check::kBothHalf);
      if (!fixed) {
        const Image alone = Expected(screen_check::kNoPanel);
        EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, alone); }))
            << Describe(screen_check::Compare(last, alone, {}));
        EXPECT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
            << Describe(screen_check::Compare(last, half, LabelAreas()));
      } else {
        EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, half); }))
            << Describe(screen_check::Compare(last, half, LabelAreas()));
      }
      const int status = EndWithEscape();
      EXPECT_EQ(status, 0) << child::DescribeExit(status);
    }
  }
}

// No pictures: each failed load writes a kit line into a pipe nobody reads,
// which raises SIGPIPE; left to its default action it would end the program
// there (status 141 from a shell).
TEST_F(StreamsTest, StandardErrorToAPipeWithoutReaderDoesNotKill) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(KindNamed(fixed).windowName);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);  // the reader has gone
    child::Streams toPipe;
    toPipe.stderrFd = ends[1];
    Start(KindNamed(fixed), false, {}, toPipe);
    close(ends[1]);
    const Image black = ComposeScreen(nullptr, nullptr, screen_check::kNoPanel);
    const Image labels = ComposeScreen(nullptr, nullptr, screen_check::kBothHalf);
    if (!fixed) {
      EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, black); }))
          << Describe(screen_check::Compare(last, black, {}));
      EXPECT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, labels); }));
    } else {
      EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, labels); }));
    }
    const int status = EndWithEscape();
    EXPECT_EQ(status, 0) << child::DescribeExit(status);
  }
}

}  // namespace
