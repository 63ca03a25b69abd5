// A repaint while paused of a frame that did not start with a clear.
//
// The repaint draws the frame on screen again from its recorded operations,
// over black: what such a frame was drawn over is not kept (docs/
// RELIABILITY.md, "Repaint while paused"). Both programs clear first, so no
// other test drew a frame without a clear and then exposed the paused
// window, and a repaint that drew over whatever the back screen held (the frame
// before, part of the next) passed every test.
#include <gtest/gtest.h>

#include "kit.h"
#include "support.h"
#include "window.h"

namespace {

// A white frame, then one without a clear that draws an opaque green box
// and a red one at half opacity over it. Paused, the window's memory wiped
// and exposed: the repaint shows that second frame's operations over black,
// the green box as it was on screen, the red box blended once over black,
// and black where the frame drew nothing (not the white of the frame
// before, not the red blended a second time).
TEST_F(KitTest, RepaintOfAFrameWithoutAClearDrawsItOverBlack) {
  const int white = LoadBytes("white.png", png::SolidRgb(800, 600, 255, 255, 255));
  const int green = LoadBytes("green.png", png::SolidRgb(50, 50, 0, 200, 0));
  const int red = LoadBytes("red.png", png::SolidRgb(100, 100, 255, 0, 0));
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up events
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(DrawPicture(0, 0, white, 0), 0);
  ASSERT_EQ(FlipScreen(), 0);

  ASSERT_EQ(DrawPicture(100, 100, green, 0), 0);
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  ASSERT_EQ(DrawPicture(300, 300, red, 0), 0);
  ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
  ASSERT_EQ(FlipScreen(), 0);

  // On screen: the second frame over the first.
  ASSERT_TRUE(Near(WindowPixel(120, 120), Rgb{0, 200, 0}));
  ASSERT_TRUE(Near(WindowPixel(350, 350), Rgb{255, 127, 127}));
  ASSERT_TRUE(Near(WindowPixel(600, 100), Rgb{255, 255, 255}));

  const long presents = TestPresentCount();
  const auto wipeAndExpose = [] {
    TestHeadlessWipeWindow(0x555555);
    TestHeadlessExpose();
  };
  EXPECT_EQ(PausedWhile(wipeAndExpose, 300), 0);
  EXPECT_EQ(TestPresentCount(), presents + 1) << "presented once, while paused";

  const struct {
    const char* what;
    int x, y;
    Rgb want;
  } kSpots[] = {
      {"the opaque box, as on screen", 120, 120, Rgb{0, 200, 0}},
      {"its last pixel", 149, 149, Rgb{0, 200, 0}},
      {"the half-opaque box, once over black", 350, 350, Rgb{128, 0, 0}},
      {"where the frame drew nothing", 600, 100, Rgb{0, 0, 0}},
      {"just past the opaque box", 150, 150, Rgb{0, 0, 0}},
      {"a corner", 799, 599, Rgb{0, 0, 0}},
  };
  for (const auto& spot : kSpots) {
    EXPECT_TRUE(Near(WindowPixel(spot.x, spot.y), spot.want))
        << spot.what << " at (" << spot.x << ", " << spot.y << ")";
  }
}

}  // namespace
