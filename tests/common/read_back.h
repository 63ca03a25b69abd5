// What the kit suites read back from a running kit: pixels of its back
// screen as 8-bit channels, compared with a tolerance, and the lines it
// writes on standard error. The pixel calls are inline: they reach the kit
// (kit_test.h) from the test's own objects, whichever kit it links.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit_test.h"

// A colour as read back: 8-bit channels.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

inline Rgb Channels(uint32_t argb) {
  return Rgb{int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF)};
}

// Each channel within `tolerance` of the expected one (16-bit colour
// values keep 5 or 6 bits a channel, so 1 is the least that holds).
testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 1);
std::string ToString(Rgb c);

// One back-screen pixel, and the whole 800 x 600 back screen (0xAARRGGBB,
// row by row), with what was drawn since the last flip.
inline Rgb PixelAt(int x, int y) {
  uint32_t pixel = 0;
  EXPECT_EQ(TestReadPixels(x, y, 1, 1, &pixel), 0);
  return Channels(pixel);
}

inline std::vector<uint32_t> ReadScreen() {
  std::vector<uint32_t> pixels(800 * 600);
  EXPECT_EQ(TestReadPixels(0, 0, 800, 600, pixels.data()), 0);
  return pixels;
}

// Standard error written while capturing, split into lines.
void StartStderrCapture();
std::vector<std::string> StopStderrCapture();
