// The choice panel's geometry, for both programs: one box picture drawn
// twice, 50 pixels apart, each with its label 20 pixels in from the box's
// corner; where the pointer counts as over a box; and the boxes' opacities.
#pragma once

inline constexpr const char* kBoxPicturePath = "./pic/select.png";

struct Point {
  int x;
  int y;
};
inline constexpr Point kBoxCorners[] = {{50, 200}, {50, 250}};
inline constexpr Point kLabelCorners[] = {{70, 220}, {70, 270}};

// The pointer counts as over a box anywhere from its corner to 700 pixels
// right and 50 down, both ends included, so the row y = 250 belongs to both
// boxes. The box picture's own size plays no part.
inline constexpr int kHoverWidth = 700;
inline constexpr int kHoverHeight = 50;

inline constexpr int kBoxOpacityHover = 255;  // the box under the pointer (practice)
inline constexpr int kBoxOpacityRest = 128;   // every other box, and both in practice_fixed

inline constexpr bool InHoverRegion(const Point& corner, int x, int y) {
  return x >= corner.x && x <= corner.x + kHoverWidth && y >= corner.y &&
         y <= corner.y + kHoverHeight;
}
