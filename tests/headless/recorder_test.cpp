// The recorded frame against what can happen in the middle of it: a repaint
// of the frame on screen while a frame is half recorded, text-cache slots
// evicted by a frame of many texts, EndKit before the flip, and a repaint
// before the first flip.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit.h"
#include "support.h"
#include "window.h"

namespace {

// Loses the focus, has the window exposed while paused, and gives the focus
// back: ProcessMessage repaints the frame on screen once in between.
void ExposeWhilePaused() {
  EXPECT_EQ(PausedWhile(TestHeadlessExpose), 0);
}

// A frame of 65 distinct texts (one more than the text cache holds, so the
// first is evicted while this very frame names it) and, after them, more
// pictures than a frame of the programs ever draws. A repaint in the middle
// of it draws the frame on screen; the flip then draws every operation of
// this frame, the evicted text and the last pictures included.
TEST_F(KitTest, RepaintInTheMiddleOfAFrameOfManyTextsAndPicturesLosesNothing) {
  constexpr int kTexts = 65;
  constexpr int kPictures = 240;
  const int red = LoadBytes("red.png", png::SolidRgb(4, 4, 255, 0, 0));
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up events
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(FlipScreen(), 0);

  const auto textAt = [](int i) { return std::pair{(i % 10) * 70, (i / 10) * 20}; };
  const auto pictureAt = [](int i) { return std::pair{(i % 40) * 20, 200 + (i / 40) * 20}; };
  ASSERT_EQ(ClearDrawTarget(), 0);
  for (int i = 0; i < kTexts; ++i) {
    char label[8];
    std::snprintf(label, sizeof label, "T%02d", i);
    ASSERT_EQ(DrawString(textAt(i).first, textAt(i).second, label, 0xFFFF, 0), 0);
  }
  for (int i = 0; i < kPictures; ++i) {
    ASSERT_EQ(DrawPicture(pictureAt(i).first, pictureAt(i).second, red, 0), 0);
  }
  ExposeWhilePaused();
  ASSERT_EQ(FlipScreen(), 0);

  const std::vector<uint32_t> screen = ReadScreen();
  const auto at = [&](int x, int y) { return Channels(screen[size_t(y) * 800 + size_t(x)]); };
  for (int i = 0; i < kTexts; ++i) {
    SCOPED_TRACE(testing::Message() << "text " << i);
    int ink = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 24; ++x) ink += at(textAt(i).first + x, textAt(i).second + y).r > 128;
    }
    EXPECT_GT(ink, 10);
  }
  for (int i = 0; i < kPictures; ++i) {
    EXPECT_TRUE(Near(at(pictureAt(i).first + 1, pictureAt(i).second + 1), Rgb{255, 0, 0}))
        << "picture " << i;
  }
}

// Before the first flip nothing was drawn: a repaint shows black, not what
// the window's memory held.
TEST_F(KitTest, RepaintBeforeTheFirstFlipShowsBlack) {
  ASSERT_EQ(ProcessMessage(), 0);
  TestHeadlessWipeWindow(0xFFFFFF);
  ASSERT_TRUE(Near(WindowPixel(400, 300), Rgb{255, 255, 255}));
  const long presents = TestPresentCount();
  ExposeWhilePaused();
  EXPECT_GT(TestPresentCount(), presents) << "the window was shown something";
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{400, 300}, std::pair{799, 599}}) {
    EXPECT_TRUE(Near(WindowPixel(x, y), Rgb{0, 0, 0})) << "at (" << x << ", " << y << ")";
  }
}

// EndKit with a frame recorded and not flipped: nothing it names may be used
// after it is freed. The check is valgrind's, on a child that does only
// this (the system's libraries are not built with AddressSanitizer).
int EndKitWithAFrameNotFlipped() {
  TempDir dir;
  const std::string red = dir.Write("red.png", png::SolidRgba(8, 8, 255, 0, 0, 128));
  if (SetScreenMode(800, 600, 16, 60) != 0 || InitKit() != 0) return 1;
  const int picture = LoadPicture(red.c_str(), 0);
  if (picture < 0) return 2;
  ClearDrawTarget();
  SetBlendMode(kBlendAlpha, 128);
  DrawPicture(0, 0, picture, 1);
  DrawString(0, 20, "A", 0xFFFF, 0);
  return EndKit() == 0 ? 0 : 3;
}

TEST(KitChild, DISABLED_EndKitWithAFrameNotFlipped) { EXPECT_EQ(EndKitWithAFrameNotFlipped(), 0); }

TEST(Recorder, EndKitBeforeTheFlipUsesNothingFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#else
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    // Under CI the test packages are installed: a check that cannot run there fails.
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "no valgrind (tools/packages/test.txt)";
    GTEST_SKIP() << "no valgrind";
  }
  const std::string command =
      "valgrind --quiet --error-exitcode=99 --errors-for-leak-kinds=none /proc/" +
      std::to_string(getpid()) +
      "/exe --gtest_also_run_disabled_tests --gtest_filter=KitChild.DISABLED_EndKitWithAFrameNotFlipped"
      " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "99: valgrind found a read of freed memory";
#endif
}

}  // namespace
