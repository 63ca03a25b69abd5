/*
 * Builds PNG files by hand. ChunkBytes frames one chunk with its length and a zlib CRC, Deflate
 * packs bytes with zlib's compress2, and Encode joins the signature, IHDR, the extra chunks, one
 * IDAT and IEND. Encode gives every row filter byte 0. EncodeSmallRgb instead tries the five
 * filters on each row, keeps the one whose bytes have the least summed magnitude, and deflates at
 * level 9. HeaderOnly, SolidRgba and SolidRgb are short cases built from the same pieces.
 */
#include "png_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <utility>

namespace png {
namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<uint8_t> Ihdr(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType) {
  std::vector<uint8_t> header;
  Put32(header, width);
  Put32(header, height);
  // Bit depth and colour type, then compression 0, filter method 0 and interlace 0, making 13
  // bytes of data.
  header.insert(header.end(), {bitDepth, colorType, 0, 0, 0});
  return header;
}

void Append(std::vector<uint8_t>& out, const Chunk& chunk) {
  const std::vector<uint8_t> bytes = ChunkBytes(chunk);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::vector<uint8_t> ChunkBytes(const Chunk& chunk) {
  std::vector<uint8_t> out;
  out.reserve(chunk.data.size() + 12);
  Put32(out, static_cast<uint32_t>(chunk.data.size()));
  out.insert(out.end(), chunk.type.begin(), chunk.type.end());
  out.insert(out.end(), chunk.data.begin(), chunk.data.end());
  // The CRC skips the 4-byte length and covers only the type and the data, from out.data() + 4.
  Put32(out, static_cast<uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4))));
  return out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes, int level) {
  // compressBound gives the worst-case size; compress2 writes the real size back into packedSize,
  // and the resize keeps just that much.
  uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), level);
  packed.resize(packedSize);
  return packed;
}

std::vector<uint8_t> Encode(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                            const std::vector<std::vector<uint8_t>>& rows,
                            const std::vector<Chunk>& extra) {
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  Append(out, {"IHDR", Ihdr(width, height, bitDepth, colorType)});
  for (const Chunk& chunk : extra) Append(out, chunk);
  std::vector<uint8_t> scanlines;
  for (const auto& row : rows) {
    scanlines.push_back(0);  // filter: none
    scanlines.insert(scanlines.end(), row.begin(), row.end());
  }
  Append(out, {"IDAT", Deflate(scanlines)});
  Append(out, {"IEND", {}});
  return out;
}

namespace {

// The Paeth predictor of the PNG format: whichever of left, up and up-left
// is nearest to left + up - up-left, in that order on a tie.
int Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int toLeft = std::abs(p - left), toUp = std::abs(p - up), toUpLeft = std::abs(p - upLeft);
  // Ties favour left, then up: left 10, up 20, up-left 10 gives p = 20 with distances 10, 0 and
  // 10, so up wins.
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Row `row` filtered by filter type `type` (0 none, 1 sub, 2 up, 3 average,
// 4 Paeth), `previous` the row above (zeros for the first), `step` the bytes
// of a pixel.
std::vector<uint8_t> Filtered(int type, const std::vector<uint8_t>& row,
                              const std::vector<uint8_t>& previous, size_t step) {
  std::vector<uint8_t> out(row.size());
  for (size_t i = 0; i < row.size(); ++i) {
    // Bytes left of the first pixel count as zero; with step 3 each channel is compared with the
    // same channel of the previous pixel.
    const int left = i >= step ? row[i - step] : 0;
    const int up = previous[i];
    const int upLeft = i >= step ? previous[i - step] : 0;
    const int predicted = type == 1   ? left
                          : type == 2 ? up
                          : type == 3 ? (left + up) / 2
                          : type == 4 ? Paeth(left, up, upLeft)
                                      : 0;
    // The subtraction wraps modulo 256: a row byte of 5 with a prediction of 10 is stored as 251.
    out[i] = static_cast<uint8_t>(row[i] - predicted);
  }
  return out;
}

// The usual measure of a filtered row: its bytes as signed values, summed
// by magnitude; the smaller, the better it deflates as a rule.
long Magnitude(const std::vector<uint8_t>& filtered) {
  long sum = 0;
  // Bytes are read as signed, so 251 counts as 5 and 3 as 3; small differences in either direction
  // score low.
  for (uint8_t b : filtered) sum += b < 128 ? b : 256 - b;
  return sum;
}

}  // namespace

std::vector<uint8_t> EncodeSmallRgb(uint32_t width, uint32_t height,
                                    const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  Append(out, {"IHDR", Ihdr(width, height, 8, kRgb)});
  std::vector<uint8_t> scanlines;
  // The row above the first is all zeros, width * 3 bytes for 8-bit RGB.
  std::vector<uint8_t> previous(static_cast<size_t>(width) * 3, 0);
  for (const auto& row : rows) {
    int bestType = 0;
    std::vector<uint8_t> best = Filtered(0, row, previous, 3);
    // A candidate replaces the best only when strictly smaller, so ties keep the lower filter
    // type, with none first.
    for (int type = 1; type <= 4; ++type) {
      std::vector<uint8_t> candidate = Filtered(type, row, previous, 3);
      if (Magnitude(candidate) < Magnitude(best)) {
        best = std::move(candidate);
        bestType = type;
      }
    }
    scanlines.push_back(static_cast<uint8_t>(bestType));
    scanlines.insert(scanlines.end(), best.begin(), best.end());
    // Filters predict from the unfiltered row above, so the raw row is kept here, not the filtered
    // one.
    previous = row;
  }
  Append(out, {"IDAT", Deflate(scanlines, 9)});
  Append(out, {"IEND", {}});
  return out;
}

std::vector<uint8_t> HeaderOnly(uint32_t width, uint32_t height, uint8_t colorType) {
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  // With no IDAT chunk, a reader can check the header but finds no pixels.
  Append(out, {"IHDR", Ihdr(width, height, 8, colorType)});
  Append(out, {"IEND", {}});
  return out;
}

std::vector<uint8_t> SolidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b, a});
  // Every row is a copy of one row holding width * 4 bytes of the same colour.
  return Encode(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, kRgba,
                std::vector<std::vector<uint8_t>>(static_cast<size_t>(height), row));
}

std::vector<uint8_t> SolidRgb(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b});
  return Encode(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, kRgb,
                std::vector<std::vector<uint8_t>>(static_cast<size_t>(height), row));
}

}  // namespace png
