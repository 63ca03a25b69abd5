#include "png_writer.h"

#include <zlib.h>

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
  Put32(out, static_cast<uint32_t>(crc32(0, out.data() + 4, static_cast<uInt>(out.size() - 4))));
  return out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  uLongf packedSize = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, bytes.data(), static_cast<uLong>(bytes.size()), 1);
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

std::vector<uint8_t> HeaderOnly(uint32_t width, uint32_t height, uint8_t colorType) {
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  Append(out, {"IHDR", Ihdr(width, height, 8, colorType)});
  Append(out, {"IEND", {}});
  return out;
}

std::vector<uint8_t> SolidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.insert(row.end(), {r, g, b, a});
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
