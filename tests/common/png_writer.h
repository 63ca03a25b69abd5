// PNG files built byte by byte for the tests, so that every colour type, bit
// depth and chunk (and damaged or forged ones) can be made without a full
// encoder. Shared by the kit tests and the end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace png {

// Colour types.
constexpr uint8_t kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;

struct Chunk {
  std::string type;  // four letters
  std::vector<uint8_t> data;
};

// One chunk as stored: length, type, data, CRC.
std::vector<uint8_t> ChunkBytes(const Chunk& chunk);

// The 8-byte signature, IHDR, the extra chunks (PLTE, tRNS...), IDAT, IEND.
// Rows are given without their filter byte (big-endian samples for 16 bits);
// the image data is deflated.
std::vector<uint8_t> Encode(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                            const std::vector<std::vector<uint8_t>>& rows,
                            const std::vector<Chunk>& extra = {});
// The same, 8-bit RGB, as small as plain means make it: each row filtered by
// whichever of the five filters gives the least sum of magnitudes, the whole
// deflated at zlib's highest level. For pictures kept in the repository.
std::vector<uint8_t> EncodeSmallRgb(uint32_t width, uint32_t height,
                                    const std::vector<std::vector<uint8_t>>& rows);
// A zlib stream of the bytes, as IDAT, zTXt and iCCP hold; `level` is zlib's
// (1 fastest, 9 smallest).
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes, int level = 1);
// The signature, IHDR and IEND only: enough for a header check, no pixels.
std::vector<uint8_t> HeaderOnly(uint32_t width, uint32_t height, uint8_t colorType = kRgba);
// A picture of one colour, 8 bits per channel with alpha.
std::vector<uint8_t> SolidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// A picture of one colour, 8 bits per channel, no alpha.
std::vector<uint8_t> SolidRgb(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace png
