// The fixture of the kit-contract tests, the same on every backend: the kit
// started windowed at 800 x 600 x 16, pacing off, drawing into the back
// screen; a temporary folder for the test's files; ended afterwards. And
// what the tests read back: the back screen's pixels, and the kit's lines
// on standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "temp_dir.h"

class ContractTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the bytes into the test's folder and loads them as a picture;
  // fails the test on -1.
  int LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes);

  TempDir dir{"kit-contract-"};
};

// Ends the kit and starts it again as SetUp does.
void RestartKit();

// Scan codes (0..255) whose IsKeyDown is 1, in order.
std::vector<int> KeysDown();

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
Rgb PixelAt(int x, int y);
std::vector<uint32_t> ReadScreen();

// Standard error written while capturing, split into lines.
void StartStderrCapture();
std::vector<std::string> StopStderrCapture();
