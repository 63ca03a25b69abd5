// Where the drawing area lies in a window of another size, and the pointer's
// way back to drawing-area pixels (platform/core/view.cpp). Pure arithmetic:
// no window needed.
#include <gtest/gtest.h>

#include "core/view.h"

namespace {

TEST(DrawingAreaPlace, FitsAspectKeptCentredWholeNumberWhenClose) {
  const struct {
    const char* window;
    int width, height;
    Rect want;
    bool whole;
  } kCases[] = {
      {"its own size", 800, 600, {0, 0, 800, 600}, true},
      {"sway's tile: smooth, 97 % of the window", 1020, 741, {16, 0, 988, 741}, false},
      {"a little larger: 1:1 in the middle", 820, 620, {10, 10, 800, 600}, true},
      {"full HD, maximised: smooth 1.8", 1920, 1080, {240, 0, 1440, 1080}, false},
      {"twice and a bit: whole 2", 1680, 1250, {40, 25, 1600, 1200}, true},
      {"just short of twice: smooth", 1599, 1199, {0, 0, 1599, 1199}, false},
      {"smaller: smooth, shrunk", 400, 400, {0, 50, 400, 300}, false},
      {"tall and narrow: bars above and below", 800, 1000, {0, 200, 800, 600}, true},
      // A whole number within 5 % of the full fit, and just outside it.
      {"7 % over 1:1: smooth, filling", 860, 640, {3, 0, 853, 640}, false},
      {"10 % over twice: smooth, filling the window", 1760, 1320, {0, 0, 1760, 1320}, false},
      {"4 % over twice: whole 2", 1664, 1248, {32, 24, 1600, 1200}, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.window);
    const DrawingAreaPlace place = FitDrawingArea(c.width, c.height, 800, 600);
    EXPECT_EQ(place.rect.x, c.want.x);
    EXPECT_EQ(place.rect.y, c.want.y);
    EXPECT_EQ(place.rect.w, c.want.w);
    EXPECT_EQ(place.rect.h, c.want.h);
    EXPECT_EQ(place.whole, c.whole);
  }
}

// Each window pixel maps to the drawing-area pixel under its centre; over a
// bar, to a position outside 0..799 x 0..599.
TEST(DrawingAreaPlace, MapsWindowPixelsBackIntoTheDrawingArea) {
  const struct {
    const char* where;
    int windowWidth, windowHeight;
    int x, y;
    int wantX, wantY;
  } kCases[] = {
      {"own size, corner", 800, 600, 0, 0, 0, 0},
      {"own size, far corner", 800, 600, 799, 599, 799, 599},
      {"tile, first pixel right of the left bar", 1020, 741, 16, 0, 0, 0},
      {"tile, last pixel of the left bar", 1020, 741, 15, 300, -1, 243},
      {"tile, last pixel left of the right bar", 1020, 741, 1003, 740, 799, 599},
      {"tile, first pixel of the right bar", 1020, 741, 1004, 10, 800, 8},
      {"whole 2, second pixel of area pixel 0", 1680, 1250, 41, 26, 0, 0},
      {"whole 2, area pixel 1", 1680, 1250, 42, 27, 1, 1},
      {"whole 2, top bar", 1680, 1250, 100, 24, 30, -1},
      // An imposed fractional size, 1000 window pixels for 800: the hover
      // edge of box 1 (area x and y 50) is at window pixel 62, whose centre
      // (62.5) maps to 50.0; without the half pixel it would be at 63.
      {"smooth 1.25, first pixel over area pixel 50", 1000, 750, 62, 62, 50, 50},
      {"smooth 1.25, last pixel over area pixel 49", 1000, 750, 61, 61, 49, 49},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.where);
    ViewResize(c.windowWidth, c.windowHeight, 800, 600);
    int x = 0, y = 0;
    ViewWindowToArea(c.x, c.y, &x, &y);
    EXPECT_EQ(x, c.wantX);
    EXPECT_EQ(y, c.wantY);
  }
  ViewEnd();
}

}  // namespace
