// What the kit does with standard error and the other standard descriptors:
// the capture around the decoders keeps the first line only and never a
// flood, and descriptors closed at start-up are filled so that pictures
// still load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit.h"
#include "support.h"
#include "unix/process.h"

namespace {

// What a library prints during a capture is kept up to the first line, for
// the kit's line to quote, and never reaches standard error.
TEST(StderrCapture, KeepsTheFirstLineOnly) {
  const struct {
    const char* name;
    std::string printed;
    std::string first;
  } cases[] = {
      {"nothing", "", ""},
      {"one line", "libpng error: IHDR: CRC error\n", "libpng error: IHDR: CRC error"},
      {"several lines", "first\r\nsecond\nthird\n", "first"},
      {"no newline", "unfinished", "unfinished"},
      {"longer than the buffer", std::string(100, 'x') + "\n", std::string(31, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartStderrCapture();
    StderrCapture capture = BeginStderrCapture();
    std::fputs(c.printed.c_str(), stderr);
    char first[32];
    EndStderrCapture(capture, first, sizeof first);
    std::fputs("after\n", stderr);
    EXPECT_EQ(StopStderrCapture(), std::vector<std::string>{"after"})
        << "standard error is back, and nothing caught leaked to it";
    EXPECT_EQ(std::string(first), c.first);
  }
}

// A flood of complaints (a damaged PNG can make libpng print 137 MB of
// warnings) is not kept: the capture holds a few kilobytes, and a writer neither blocks nor
// grows a file. Runs in a child whose files may not grow past 1 MiB: a
// capture that wrote its 16 MiB into a temporary file is killed (SIGXFSZ).
int FloodCapture() {
  const rlimit limit = {1 << 20, 1 << 20};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
  StderrCapture capture = BeginStderrCapture();
  std::fputs("the first complaint\n", stderr);
  const std::string line(1023, 'w');
  for (int i = 0; i < 16 * 1024; ++i) std::fprintf(stderr, "%s\n", line.c_str());
  char first[64];
  EndStderrCapture(capture, first, sizeof first);
  if (std::strcmp(first, "the first complaint") != 0) return 1;
  std::fputs("standard error works\n", stderr);
  return std::ferror(stderr) ? 2 : 0;
}

TEST(StderrCapture, AFloodIsNotKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(FloodCapture()), testing::ExitedWithCode(0), "standard error works");
}

// Started with standard descriptors closed (`practice <&- >&- 2>&-`): the
// kit fills them with /dev/null first, so no file it opens (the font, a
// picture) takes their numbers and the capture around the decoder cannot
// land on a picture being read. Runs in a child; returns 0 when each closed
// descriptor is /dev/null after InitKit and a picture loaded and drew.
int LoadWithClosed(const std::vector<int>& closed, const std::string& path) {
  for (int fd : closed) close(fd);
  SetScreenMode(800, 600, 16, 60);
  if (InitKit() != 0) return 1;
  TestSetPacing(false);
  for (int fd = 0; fd <= 2; ++fd) {
    char target[64] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) return 2;  // still closed
    if (std::strcmp(target, "/dev/null") != 0 &&
        std::find(closed.begin(), closed.end(), fd) != closed.end()) {
      std::fprintf(stderr, "descriptor %d is %s\n", fd, target);
      return 5;  // taken by a file the kit opened
    }
  }
  const int picture = LoadPicture(path.c_str(), 0);
  if (picture < 0) return 3;
  ClearDrawTarget();
  DrawPicture(0, 0, picture, 0);
  uint32_t pixel = 0;
  if (TestReadPixels(1, 1, 1, 1, &pixel) != 0 || (pixel & 0xFFFFFF) != 0x00FF00) return 4;
  EndKit();
  return 0;
}

TEST(ClosedStandardDescriptors, PicturesStillLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string path = dir.Write("green.png", png::SolidRgb(8, 8, 0, 255, 0));
  const std::vector<int> closedSets[] = {{2}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : closedSets) {
    SCOPED_TRACE(testing::PrintToString(closed));
    EXPECT_EXIT(std::_Exit(LoadWithClosed(closed, path)), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
