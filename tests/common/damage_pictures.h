// The pictures the damage suites draw: a background whose every pixel
// differs from its neighbours, and a box with an alpha ramp and fully
// transparent bands, so that a rectangle composed in the wrong place, or
// not at all, shows. PNG files' bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace damage_pictures {

inline constexpr int kBoxWidth = 700, kBoxHeight = 50;

std::vector<uint8_t> Background(int width, int height);
std::vector<uint8_t> Box();

}  // namespace damage_pictures
