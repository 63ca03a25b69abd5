// Images; see image.h.
#include "image.h"

#include <cstdio>

// Any failure to open the file returns false before anything is written.
bool SavePpm(const Image& image, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // A P6 binary PPM header with a maximum of 255, so each channel takes one byte.
  std::fprintf(file, "P6\n%d %d\n255\n", image.width, image.height);
  for (uint32_t pixel : image.pixels) {
    // Each cast keeps the low byte: 0xFF102030 gives 0x10, 0x20, 0x30, and alpha is dropped.
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                  static_cast<unsigned char>(pixel >> 8),
                                  static_cast<unsigned char>(pixel)};
    std::fwrite(rgb, 1, 3, file);
  }
  return std::fclose(file) == 0;
}
