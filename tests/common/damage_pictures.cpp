/*
 * Encodes the damage suites' pictures as 8-bit PNGs built row by row: an RGB background and an
 * RGBA box.
 */
#include "damage_pictures.h"

#include "png_writer.h"

namespace damage_pictures {

std::vector<uint8_t> Background(int width, int height) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x) {
      // Each channel wraps to a byte, e.g. x 40, y 0 gives red 280 - 256 = 24.
      row.insert(row.end(), {uint8_t(x * 7 + y), uint8_t(y * 5 + x * 3), uint8_t(x ^ y)});
    }
    rows.push_back(row);
  }
  return png::Encode(width, height, 8, png::kRgb, rows);
}

std::vector<uint8_t> Box() {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < kBoxHeight; ++y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < kBoxWidth; ++x) {
      // Columns 0-9, 100-109 and so on are transparent; elsewhere alpha runs 80 to 249, e.g. x 20,
      // y 1 gives 103.
      const uint8_t alpha = x % 100 < 10 ? 0 : uint8_t(80 + (x + y * 3) % 170);
      row.insert(row.end(), {uint8_t(200 - y), uint8_t(x / 3), 90, alpha});
    }
    rows.push_back(row);
  }
  return png::Encode(kBoxWidth, kBoxHeight, 8, png::kRgba, rows);
}

}  // namespace damage_pictures
