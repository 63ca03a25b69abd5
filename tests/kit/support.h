// Helpers shared by the kit tests: the per-test kit fixture, fixture files
// made at run time (PNG bytes and temporary folders from tests/common),
// pixel read-back and the capture of standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_writer.h"
#include "temp_dir.h"

// A colour as read back: 8-bit channels.
struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
};

// Each channel within `tolerance` of the expected one.
testing::AssertionResult Near(Rgb actual, Rgb expected, int tolerance = 1);
std::string ToString(Rgb c);

// One back-screen pixel (draws what was recorded since the last flip).
Rgb PixelAt(int x, int y);
// The whole 800 x 600 back screen, 0xAARRGGBB, row by row.
std::vector<uint32_t> ReadScreen();
inline Rgb Channels(uint32_t argb) {
  return Rgb{static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
             static_cast<int>(argb & 0xFF)};
}

// Runs the test with the kit initialised for an 800 x 600 screen at 16 bits
// and pacing off, and ends the kit afterwards.
class KitTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads a picture from bytes written to the temp dir; fails the test on -1.
  int LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes);

  TempDir dir{"kit-test-"};
};

// Standard error written while capturing, split into lines.
void StartStderrCapture();
std::vector<std::string> StopStderrCapture();

// The kit's window: the only window there is.
struct SDL_Window;
SDL_Window* KitWindow();
// Queues a window event (an SDL_WindowEventID) for the kit's window, as the
// display would send it; ProcessMessage handles it.
void PushWindowEvent(int windowEvent);
