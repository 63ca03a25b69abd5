// The fixture of the kit-contract tests, the same on every backend: the kit
// started windowed at 800 x 600 x 16, pacing off, drawing into the back
// screen; a temporary folder for the test's files; ended afterwards. What
// the tests read back is in read_back.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "read_back.h"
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
