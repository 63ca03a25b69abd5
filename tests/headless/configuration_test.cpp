// The configuration made before InitKit: the screen mode, window or full
// screen, both refused once the kit runs; the window's size for the
// desktop's scale; and the window's title and icon.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "kit.h"
#include "support.h"
#include "window.h"

namespace {

// The kit's window as it is now; fails the test when there is none.
TestHeadlessWindowState Window() {
  TestHeadlessWindowState window;
  EXPECT_TRUE(TestHeadlessWindow(&window)) << "the kit has no window";
  return window;
}

TEST_F(KitTest, ConfigurationAfterInitKitIsRefused) {
  StartStderrCapture();
  EXPECT_EQ(InitKit(), -1);
  EXPECT_EQ(SetScreenMode(640, 480, 16, 60), -1);
  EXPECT_EQ(ChangeWindowMode(1), -1);
  EXPECT_EQ(StopStderrCapture().size(), 3u);
  EXPECT_EQ(Window().width, 800);
  EXPECT_EQ(Window().height, 600);
}

TEST(Configuration, UnsupportedScreenModesAreRefused) {
  const struct {
    int width, height, bits;
  } cases[] = {{0, 600, 16}, {800, -1, 16}, {800, 600, 24}, {800, 600, 8}, {20000, 600, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bits);
    StartStderrCapture();
    EXPECT_EQ(SetScreenMode(c.width, c.height, c.bits, 60), -1);
    EXPECT_EQ(StopStderrCapture().size(), 1u);
  }
  // The refused modes changed nothing: the kit starts at the last good one.
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  EXPECT_EQ(Window().width, 800);
  EXPECT_EQ(Window().height, 600);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFF);
  EXPECT_EQ(EndKit(), 0);
}

// ChangeWindowMode before InitKit: 1 (any non-zero) a window, 0 full
// screen. The window is never resizable (a window manager floats it at its
// size) and opens centred on the display (1024 x 768 here).
TEST(WindowMode, WindowOrFullScreenAsAskedBeforeInitKit) {
  const struct {
    int windowed;
    bool fullScreen;
  } cases[] = {{1, false}, {0, true}, {7, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ChangeWindowMode(" << c.windowed << ")");
    ASSERT_EQ(ChangeWindowMode(c.windowed), 0);
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    const TestHeadlessWindowState window = Window();
    EXPECT_EQ(window.fullScreen, c.fullScreen);
    EXPECT_FALSE(window.resizable);
    EXPECT_TRUE(window.shown);
    if (!c.fullScreen) {
      EXPECT_EQ(window.width, 800);
      EXPECT_EQ(window.height, 600);
      EXPECT_EQ(window.x, 112);
      EXPECT_EQ(window.y, 84);
    } else {
      // Full screen keeps the drawing area, scaled to the display (1024 x
      // 768 is 1.28 times 800 x 600 both ways): a picture in the drawing
      // area's far corner shows in the display's, its middle stays black.
      EXPECT_EQ(window.width, 1024);
      EXPECT_EQ(window.height, 768);
      TempDir dir;
      const std::string red = dir.Write("red.png", png::SolidRgba(8, 8, 255, 0, 0, 255));
      const int handle = LoadPicture(red.c_str(), 0);
      ASSERT_GE(handle, 0);
      ASSERT_EQ(ClearDrawTarget(), 0);
      ASSERT_EQ(DrawPicture(792, 592, handle, 1), 0);
      ASSERT_EQ(FlipScreen(), 0);
      // The window's own pixels, as the kit sent them. The picture covers
      // 792..799 of the drawing area, 1013.76..1024 of the window.
      int readW = 0, readH = 0;
      ASSERT_EQ(TestHeadlessReadWindow(nullptr, &readW, &readH), 0);
      ASSERT_EQ(readW, window.width);
      ASSERT_EQ(readH, window.height);
      EXPECT_TRUE(Near(WindowPixel(1016, 760), Rgb{255, 0, 0}));
      EXPECT_TRUE(Near(WindowPixel(1021, 765), Rgb{255, 0, 0}));
      EXPECT_TRUE(Near(WindowPixel(1023, 767), Rgb{255, 0, 0}));
      EXPECT_TRUE(Near(WindowPixel(1005, 767), Rgb{0, 0, 0}));
      EXPECT_TRUE(Near(WindowPixel(512, 384), Rgb{0, 0, 0}));
    }
    // Too late now: refused with one line, the window as it was.
    StartStderrCapture();
    EXPECT_EQ(ChangeWindowMode(c.fullScreen ? 1 : 0), -1);
    const auto lines = StopStderrCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("kit: ChangeWindowMode", 0), 0u) << lines[0];
    EXPECT_EQ(Window().fullScreen, c.fullScreen);
    ASSERT_EQ(EndKit(), 0);
  }
  ASSERT_EQ(ChangeWindowMode(1), 0);  // as the other tests expect
}

// The window is the drawing area times the desktop's scale where that fits
// the display's work area, else the largest whole number below it that
// fits, never less than 1; the drawing area fills it, each pixel a block at
// a whole-number scale.
TEST(WindowMode, WindowIsSizedForTheDesktopScaleWithinTheDisplay) {
  const struct {
    int displayWidth, displayHeight;
    double scale;
    int width, height;
  } cases[] = {
      {2048, 1536, 2, 1600, 1200},
      {2048, 1536, 1.5, 1200, 900},
      {1920, 1080, 1.5, 1200, 900},
      {1920, 1080, 2, 800, 600},  // 1200 rows do not fit in 1080
      {1024, 768, 2, 800, 600},
      {3840, 2160, 3, 2400, 1800},
  };
  TempDir dir;
  const std::string red = dir.Write("red.png", png::SolidRgba(8, 8, 255, 0, 0, 255));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.displayWidth << " x " << c.displayHeight
                                    << " at scale " << c.scale);
    TestHeadlessSetDisplay(c.displayWidth, c.displayHeight, c.scale);
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    TestSetPacing(false);
    const TestHeadlessWindowState window = Window();
    EXPECT_EQ(window.width, c.width);
    EXPECT_EQ(window.height, c.height);
    EXPECT_EQ(window.x, (c.displayWidth - c.width) / 2) << "centred";
    EXPECT_EQ(window.y, (c.displayHeight - c.height) / 2);
    // The drawing area's last 8 x 8 pixels are the window's last 8/800ths.
    const int handle = LoadPicture(red.c_str(), 0);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(792, 592, handle, 1), 0);
    ASSERT_EQ(FlipScreen(), 0);
    const int edgeX = c.width * 792 / 800, edgeY = c.height * 592 / 600;
    EXPECT_TRUE(Near(WindowPixel(c.width - 1, c.height - 1), Rgb{255, 0, 0}));
    EXPECT_TRUE(Near(WindowPixel(edgeX + 1, edgeY + 1), Rgb{255, 0, 0}));
    EXPECT_TRUE(Near(WindowPixel(edgeX - 2, edgeY - 2), Rgb{0, 0, 0}));
    ASSERT_EQ(EndKit(), 0);
  }
  TestHeadlessSetDisplay(1024, 768, 1);  // as the other tests expect
}

TEST_F(KitTest, WindowIsTitledWithTheProgramsNameAndHasTheIcon) {
  EXPECT_STREQ(Window().title, program_invocation_short_name);
  // packaging/icons/hicolor/64x64/apps/practice.png
  EXPECT_EQ(Window().iconWidth, 64);
  EXPECT_EQ(Window().iconHeight, 64);
}

}  // namespace
