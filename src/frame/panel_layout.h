// Where both programs put the choice panel: one box picture drawn twice, 50
// pixels apart, each with its label 20 pixels in from the box's corner.
#pragma once

inline constexpr const char* kBoxPicturePath = "./pic/select.png";

struct Point {
  int x;
  int y;
};
inline constexpr Point kBoxCorners[] = {{50, 200}, {50, 250}};
inline constexpr Point kLabelCorners[] = {{70, 220}, {70, 270}};
