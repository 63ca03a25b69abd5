// Input through the kit's messages: ProcessMessage's pause through
// messages that do not end it, the last frame shown again for those that
// lose the window's content, and the pointer over the window, outside it,
// or under another window. The key map, taps, quit and close, the pause and
// the repaint of an expose, and the pointer's calls are in the kit-contract
// suite (tests/contract).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kit.h"
#include "support.h"
#include "window.h"

namespace {

// Other messages arrive while paused (the pointer moves, the window is
// moved, a key is pressed, the window is exposed): the wait handles them and
// goes on waiting. Only the focus back or a quit ends it.
TEST_F(KitTest, PausedWaitGoesOnThroughUnrelatedEvents) {
  const struct {
    const char* name;
    bool quit;
    int result;
  } cases[] = {{"focus regained", false, 0}, {"quit while inactive", true, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHeadlessFocus(false);
    std::atomic<bool> ending{false};
    std::thread sender([&c, &ending] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      TestHeadlessPointer(10, 10, false);
      TestHeadlessMove(20, 30);
      TestHeadlessKey(kKeyF1, true);
      TestHeadlessKey(kKeyF1, false);
      TestHeadlessExpose();
      // Long enough for a wait that ended on any of those to have returned.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      ending = true;
      if (c.quit) {
        TestHeadlessQuit();
      } else {
        TestHeadlessFocus(true);
      }
    });
    const int result = ProcessMessage();
    const bool endedFirst = ending;
    sender.join();
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(endedFirst) << "returned on an unrelated event, still without the focus";
  }
}

// Messages while paused: those that may leave the window's pixels wrong
// (exposed, resized) have the last frame drawn again from its operations
// and presented, with no program code run; others present nothing. The
// frame being drawn meanwhile is not what is shown, and is still whole at
// the next flip.
TEST_F(KitTest, PausedWindowPresentsTheLastFrameAgainWhenExposed) {
  const int red = LoadBytes("red.png", png::SolidRgb(800, 600, 255, 0, 0));
  const int green = LoadBytes("green.png", png::SolidRgb(800, 600, 0, 255, 0));
  const struct {
    const char* name;
    void (*send)();
    bool repaints;
  } cases[] = {
      {"exposed", [] { TestHeadlessExpose(); }, true},
      {"resized, to the same size", [] { TestHeadlessResize(800, 600); }, true},
      {"moved", [] { TestHeadlessMove(5, 5); }, false},
      {"pointer moved", [] { TestHeadlessPointer(10, 10, false); }, false},
  };
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up messages
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On screen: red. Being drawn (and already in the back screen): green.
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(0, 0, red, 0), 0);
    ASSERT_EQ(FlipScreen(), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(0, 0, green, 0), 0);
    ASSERT_TRUE(Near(PixelAt(0, 0), Rgb{0, 255, 0}));
    const long presents = TestPresentCount();
    EXPECT_EQ(PausedWhile(c.send, 150), 0);
    EXPECT_EQ(TestPresentCount() - presents, c.repaints ? 1 : 0);
    if (c.repaints) {
      EXPECT_TRUE(Near(WindowPixel(0, 0), Rgb{255, 0, 0})) << "the last frame, drawn again";
    }
    EXPECT_TRUE(Near(PixelAt(0, 0), Rgb{0, 255, 0})) << "the frame being drawn";
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(TestPresentCount() - presents, c.repaints ? 2 : 1);
    EXPECT_TRUE(Near(WindowPixel(0, 0), Rgb{0, 255, 0}));
  }
}

// The pointer as the window system last said where it is: over the window,
// its position in the drawing area (window pixels mapped back through the
// scale and the bars); outside the window, a position outside the drawing
// area; over another window that covers the kit's, or before any message,
// no position at all (-1, -1), never the last one seen.
TEST_F(KitTest, PointerIsReportedOverTheWindowOutsideItOrNotAtAll) {
  int x = 0, y = 0;
  ASSERT_EQ(ProcessMessage(), 0);
  ASSERT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(x, -1) << "no pointer yet";
  EXPECT_EQ(y, -1);
  const struct {
    const char* name;
    int windowWidth, windowHeight;  // the drawing area is 800 x 600
    int x, y;                       // in the window
    bool covered;
    int wantX, wantY;
  } cases[] = {
      {"over the window", 800, 600, 100, 120, false, 100, 120},
      {"its last pixel", 800, 600, 799, 599, false, 799, 599},
      {"left of and above it", 800, 600, -10, -10, false, -10, -10},
      {"right of it", 800, 600, 900, 50, false, 900, 50},
      {"under another window", 800, 600, 400, 300, true, -1, -1},
      {"at twice the size", 1600, 1200, 201, 241, false, 100, 120},
      {"at twice the size, the last pixel", 1600, 1200, 1599, 1199, false, 799, 599},
      // 1000 x 600: the drawing area one to one, 100 pixels of bar each side.
      {"over the left bar", 1000, 600, 50, 300, false, -50, 300},
      {"the drawing area's first pixel, beside the bar", 1000, 600, 100, 0, false, 0, 0},
      {"over the right bar", 1000, 600, 950, 10, false, 850, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHeadlessResize(c.windowWidth, c.windowHeight);
    TestHeadlessPointer(c.x, c.y, c.covered);
    ASSERT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(GetMousePosition(&x, &y), 0);
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
  }
  // A test may have the pointer count as over the window wherever it is.
  TestHeadlessResize(800, 600);
  TestHeadlessPointer(400, 300, true);
  ASSERT_EQ(ProcessMessage(), 0);
  TestAssumePointerFocus(true);
  ASSERT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  TestAssumePointerFocus(false);
  ASSERT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
}

}  // namespace
