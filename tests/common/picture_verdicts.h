// Damaged and hostile pictures, each with the verdict every platform's kit
// must give it: the words its one line holds, or that it loads. Shared by
// the kit tests of every backend, so that the same file gets the same
// words everywhere.
#pragma once

#include <cstdint>
#include <vector>

struct PictureVerdict {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;  // a part of the line after the path; null: it loads
};

std::vector<PictureVerdict> PictureVerdicts();
