// A picture as the tests hold it: a window or a screen read back, a
// screenshot, a decoded PNG, a screen computed from the pictures. Row-major,
// 0xAARRGGBB, straight alpha (0xFF throughout for what was read from a
// window: windows have no alpha).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

inline uint32_t PixelAt(const Image& image, int x, int y) {
  return image
      .pixels[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
}

// A condition on an image, e.g. "the window shows the panel", polled by the
// drivers' waits.
using ImageCheck = std::function<bool(const Image&)>;

// Writes an image as a binary PPM (alpha dropped), to look at after a failure.
bool SavePpm(const Image& image, const std::string& path);
