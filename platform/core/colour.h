// The colour value: MakeColor's encoding of 8-bit red, green and blue in
// the screen's format (RGB565 at 16 bits, 0xRRGGBB at 32), and its way back.
#pragma once

#include <cstdint>

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
};

// A colour value, as MakeColor made it at the configured depth, back to
// 8-bit channels: 5- and 6-bit channels are widened by repeating their top
// bits, so white stays 255.
Rgb DecodeColor(int value);
