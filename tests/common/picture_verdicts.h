// Damaged and hostile pictures, each with the verdict every platform's kit
// must give it: the words its one line holds, or that it loads. Shared by
// the kit tests of every backend, so that the same file gets the same
// words everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PictureVerdict {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string reason;  // how the line goes on after the path; empty: it loads
};

std::vector<PictureVerdict> PictureVerdicts();
