// The fixture shared by the kit's own tests on the headless kit: the kit
// started for each test.
// Fixture files made at run time (PNG bytes, temporary folders) and what is
// read back from the kit come from tests/common; the headless window's
// pixels and messages from window.h.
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
