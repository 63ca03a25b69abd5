// Helpers shared by the SDL kit tests: the per-test kit fixture, and the
// kit's window and its events. Fixture files made at run time (PNG bytes,
// temporary folders) and what is read back from the kit come from
// tests/common.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_writer.h"
#include "read_back.h"
#include "temp_dir.h"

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

// The kit's window: the only window there is.
struct SDL_Window;
SDL_Window* KitWindow();
// Queues a window event (an SDL_WindowEventID) for the kit's window, as the
// display would send it; ProcessMessage handles it.
void PushWindowEvent(int windowEvent);
