// The desktop's scale as an X desktop gives it, and the window's size for it
// within the screen's work area (platform/core/scale.cpp). Pure arithmetic.
#include <gtest/gtest.h>

#include "core/scale.h"

namespace {

// Each case pairs GDK_SCALE's text with the X resource database's text, either of them null. The
// cases want a whole GDK_SCALE of at least 1 to win. Otherwise the scale is Xft.dpi over 96, never
// below 1 and bounded at 16: 144 gives 1.5, and 96000 gives 16 rather than 1000. Only a resource
// named exactly Xft.dpi counts, and a number with anything after it is refused.
TEST(DesktopScale, GdkScaleWinsThenXftDpiOverNinetySix) {
  const struct {
    const char* name;
    const char* gdkScale;
    const char* resources;
    double want;
  } kCases[] = {
      {"nothing set", nullptr, nullptr, 1},
      {"an empty database", nullptr, "", 1},
      {"GNOME at 200 %", nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
      {"KDE at 150 %", nullptr, "Xft.dpi: 144\n", 1.5},
      {"the last line, no newline", nullptr, "Xcursor.size:\t24\nXft.dpi:\t120", 1.25},
      {"a fractional value", nullptr, "Xft.dpi:\t144.0\n", 1.5},
      {"100 %", nullptr, "Xft.dpi:\t96\n", 1},
      {"below 96: never less than 1", nullptr, "Xft.dpi:\t72\n", 1},
      {"not a number", nullptr, "Xft.dpi:\tlarge\n", 1},
      {"a number and more", nullptr, "Xft.dpi:\t192x\n", 1},
      {"zero", nullptr, "Xft.dpi:\t0\n", 1},
      {"negative", nullptr, "Xft.dpi:\t-192\n", 1},
      {"another resource ending in dpi", nullptr, "Foo.Xft.dpi:\t192\n", 1},
      {"absurdly large: bounded", nullptr, "Xft.dpi:\t96000\n", 16},
      {"GDK_SCALE wins over Xft.dpi", "2", "Xft.dpi:\t96\n", 2},
      {"GDK_SCALE alone", "3", nullptr, 3},
      {"GDK_SCALE not whole: Xft.dpi then", "1.5", "Xft.dpi:\t144\n", 1.5},
      // GTK reads GDK_SCALE as a whole number only: 1.5 is not taken (it
      // would make a 1200 x 900 window), and Xft.dpi at 96 or none gives 1.
      {"GDK_SCALE not whole, no Xft.dpi: 1", "1.5", nullptr, 1},
      {"GDK_SCALE not whole, Xft.dpi 96: 1", "1.5", "Xft.dpi:\t96\n", 1},
      {"GDK_SCALE empty", "", "Xft.dpi:\t192\n", 2},
      {"GDK_SCALE not a number", "big", "Xft.dpi:\t192\n", 2},
      {"GDK_SCALE zero", "0", "Xft.dpi:\t192\n", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so a ratio such as 120 / 96 = 1.25
    // matches its literal.
    EXPECT_DOUBLE_EQ(DesktopScaleOfX(c.gdkScale, c.resources), c.want);
  }
}

// The window is 800 x 600 times the scale when that fits the work area. Otherwise whole scales
// below it are tried, down to 1. For example, 2.5 on 1920 x 1200 gives 2000 x 1500, too large, so
// 2 gives 1600 x 1200, which fits exactly. A fractional scale that fits is kept, as 1.25 gives
// 1000 x 750, and a work area of 0 x 0 bounds nothing.
TEST(WindowSizeForScale, ScaledWithinTheWorkAreaWholeNumbersBelowNeverUnderOne) {
  const struct {
    const char* name;
    double scale;
    int workWidth, workHeight;
    int width, height;
  } kCases[] = {
      {"1 on 4K", 1, 3840, 2160, 800, 600},
      {"2 on 4K", 2, 3840, 2160, 1600, 1200},
      {"1.5 on 4K", 1.5, 3840, 2160, 1200, 900},
      {"1.25", 1.25, 3840, 2160, 1000, 750},
      {"2 on 1280 x 1024: 1", 2, 1280, 1024, 800, 600},
      {"3 on 1920 x 1200 less a panel: 2 fits, just", 3, 1920, 1200, 1600, 1200},
      {"3 one row short of 2: 1", 3, 1920, 1199, 800, 600},
      {"2.5 on 1920 x 1200: 2", 2.5, 1920, 1200, 1600, 1200},
      {"1.5 on 1024 x 768: 1", 1.5, 1024, 768, 800, 600},
      {"a work area smaller than the drawing area: 1", 2, 640, 480, 800, 600},
      {"unknown work area bounds nothing", 2, 0, 0, 1600, 1200},
      {"a scale below 1 is 1", 0.5, 3840, 2160, 800, 600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The sizes start at zero, so a call that never writes them cannot pass a case by leftover
    // values.
    int width = 0, height = 0;
    WindowSizeForScale(c.scale, 800, 600, c.workWidth, c.workHeight, &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
}

}  // namespace
