// Damaged and re-encoded PNG files; see png_forms.h.
#include "png_forms.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace png {

namespace {

using Bytes = std::vector<uint8_t>;

// Byte offsets in a PNG file: the IHDR chunk follows the 8-byte signature.
constexpr size_t kFirstChunk = 8;
constexpr size_t kIhdrType = 12;  // "IHDR", then width and height
constexpr size_t kIhdrWidth = 16;
// IHDR data starts at 16 and holds 13 bytes (width, height, depth, colour type, compression,
// filter, interlace), so its CRC starts at 16 + 13 = 29 and the chunk ends at 33.
constexpr size_t kIhdrCrc = 29;  // after the 13 bytes of IHDR data
constexpr size_t kIhdrEnd = 33;

// Reads big-endian, as PNG stores lengths and header fields; there is no bounds check, so at + 3
// must lie inside the file.
uint32_t Read32(const Bytes& bytes, size_t at) {
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 |
         uint32_t(bytes[at + 3]);
}

void Write32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// Channels of an 0xAARRGGBB pixel.
uint8_t A(uint32_t p) {
  return static_cast<uint8_t>(p >> 24);
}
uint8_t R(uint32_t p) {
  return static_cast<uint8_t>(p >> 16);
}
uint8_t G(uint32_t p) {
  return static_cast<uint8_t>(p >> 8);
}
uint8_t B(uint32_t p) {
  return static_cast<uint8_t>(p);
}
// Integer weights 299, 587 and 114 summing to 1000: white gives 255000 / 1000 = 255, and pure red
// (255, 0, 0) gives 76245 / 1000 = 76.
uint8_t Luma(uint32_t p) {
  return static_cast<uint8_t>((R(p) * 299 + G(p) * 587 + B(p) * 114) / 1000);
}

// A picture as its header asks: `samples` holds each row's samples without
// filter bytes (big-endian for 16 bits); `palette` RGB triples and `alphas`
// (tRNS) only for the paletted type.
struct Samples {
  int width = 0;
  int height = 0;
  uint8_t colorType = kRgba;
  uint8_t depth = 8;
  Bytes samples;
  Bytes palette;
  Bytes alphas;
};

Bytes Encode(const Samples& picture) {
  std::vector<Chunk> extra;
  // The palette goes before the tRNS chunk, and png::Encode writes the extras in this order
  // between IHDR and IDAT.
  if (!picture.palette.empty()) extra.push_back({"PLTE", picture.palette});
  if (!picture.alphas.empty()) extra.push_back({"tRNS", picture.alphas});
  // Rows are cut evenly from the flat samples, so the height must be positive and the sample count
  // a multiple of it; 64 rows of 192 bytes give rowBytes 192.
  const size_t rowBytes = picture.samples.size() / static_cast<size_t>(picture.height);
  std::vector<Bytes> rows;
  rows.reserve(static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const auto row = picture.samples.begin() + static_cast<ptrdiff_t>(rowBytes * y);
    rows.emplace_back(row, row + static_cast<ptrdiff_t>(rowBytes));
  }
  return png::Encode(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                     picture.depth, picture.colorType, rows, extra);
}

}  // namespace

Bytes Truncated(const Bytes& file, size_t keep) {
  // SIZE_MAX selects the default of half the file, rounded down; a keep beyond the size returns
  // the whole file.
  if (keep == SIZE_MAX) keep = file.size() / 2;
  return Bytes(file.begin(), file.begin() + static_cast<ptrdiff_t>(std::min(keep, file.size())));
}

Bytes WithBadChecksum(const Bytes& file, const std::string& type) {
  Bytes damaged = file;
  // Chunks: length, type, data, checksum.
  for (size_t at = kFirstChunk; at + 12 <= damaged.size();) {
    const size_t length = Read32(damaged, at);
    // A length that runs past the end stops the walk, so a cut file comes back as an unchanged
    // copy and nothing is written out of range.
    if (at + 12 + length > damaged.size()) break;
    if (std::memcmp(&damaged[at + 4], type.data(), 4) == 0) {
      // The checksum follows the 4-byte length, the 4-byte type and the length data bytes;
      // inverting one of its bytes makes it mismatch.
      damaged[at + 8 + length] ^= 0xFF;
      return damaged;
    }
    at += 12 + length;
  }
  return damaged;  // no such chunk: the file as it was, which the test will notice
}

Bytes WithForgedSize(const Bytes& file, uint32_t width, uint32_t height) {
  Bytes forged = file;
  Write32(forged, kIhdrWidth, width);
  Write32(forged, kIhdrWidth + 4, height);
  // The CRC covers the type and the 13 data bytes, 17 bytes from offset 12, so the header stays
  // consistent and only the size disagrees with the image data.
  Write32(forged, kIhdrCrc, static_cast<uint32_t>(crc32(0, forged.data() + kIhdrType, 17)));
  return forged;
}

Bytes WithChunkAfterHeader(const Bytes& file, const Chunk& chunk) {
  const Bytes stored = ChunkBytes(chunk);
  // Copies the signature and the whole IHDR chunk (33 bytes), then the new chunk, then the rest of
  // the file unchanged.
  Bytes bigger(file.begin(), file.begin() + kIhdrEnd);
  bigger.insert(bigger.end(), stored.begin(), stored.end());
  bigger.insert(bigger.end(), file.begin() + kIhdrEnd, file.end());
  return bigger;
}

Chunk TextChunk(size_t bytes) {
  // tEXt data is a keyword, a zero separator, then the text; TextChunk(40) holds 8 + 40 = 48
  // bytes.
  Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  text.resize(text.size() + bytes, 'x');
  return {"tEXt", text};
}

Bytes EncodeAs(const Image& from, Form form, bool alpha) {
  Samples png;
  png.width = from.width;
  png.height = from.height;
  // Runs put on every pixel in row order, so each form appends its samples in the order Encode
  // later cuts into rows.
  auto each = [&](const std::function<void(uint32_t)>& put) {
    for (uint32_t p : from.pixels) put(p);
  };
  switch (form) {
    case Form::Rgb8:
      png.colorType = kRgb;
      each([&](uint32_t p) { png.samples.insert(png.samples.end(), {R(p), G(p), B(p)}); });
      break;
    case Form::Grey8:
      png.colorType = alpha ? kGreyAlpha : kGrey;
      each([&](uint32_t p) {
        png.samples.push_back(Luma(p));
        if (alpha) png.samples.push_back(A(p));
      });
      break;
    case Form::Deep16:
      png.colorType = alpha ? kRgba : kRgb;
      png.depth = 16;
      each([&](uint32_t p) {
        const uint8_t channels[4] = {R(p), G(p), B(p), A(p)};
        for (int c = 0; c < (alpha ? 4 : 3); ++c) {
          // Writing the byte twice gives v * 257 big-endian: 0xAB becomes 0xABAB, and dividing by
          // 257 gets 0xAB back.
          png.samples.insert(png.samples.end(), {channels[c], channels[c]});
        }
      });
      break;
    case Form::Paletted:
      png.colorType = kPalette;
      for (int i = 0; i < 256; ++i) {
        if (alpha) {
          // With alpha the index bits are RRGGBBAA, each 2-bit level times 85 giving 0, 85, 170 or
          // 255; index 0b11100100 is (255, 170, 85) with alpha 0.
          png.palette.insert(png.palette.end(), {static_cast<uint8_t>((i >> 6 & 3) * 85),
                                                 static_cast<uint8_t>((i >> 4 & 3) * 85),
                                                 static_cast<uint8_t>((i >> 2 & 3) * 85)});
          png.alphas.push_back(static_cast<uint8_t>((i & 3) * 85));
        } else {
          // Without alpha the bits are RRRGGGBB: red and green levels are scaled by 255 / 7 (level
          // 5 gives 1275 / 7 = 182), and blue uses 2 bits times 85.
          png.palette.insert(png.palette.end(), {static_cast<uint8_t>((i >> 5 & 7) * 255 / 7),
                                                 static_cast<uint8_t>((i >> 2 & 7) * 255 / 7),
                                                 static_cast<uint8_t>((i & 3) * 85)});
        }
      }
      each([&](uint32_t p) {
        // The index keeps each channel's top bits in the same layout as the palette above, so red
        // 200 (200 >> 5 = 6) picks level 6, which the palette holds as 218.
        png.samples.push_back(
            alpha ? static_cast<uint8_t>((R(p) >> 6) << 6 | (G(p) >> 6) << 4 | (B(p) >> 6) << 2 |
                                         A(p) >> 6)
                  : static_cast<uint8_t>((R(p) >> 5) << 5 | (G(p) >> 5) << 2 | B(p) >> 6));
      });
      break;
  }
  return Encode(png);
}

Bytes Tiled(const Image& tile, int width, int height, bool alpha) {
  Samples png;
  png.width = width;
  png.height = height;
  png.colorType = alpha ? kRgba : kRgb;
  // Reserves the exact sample count, 3 or 4 bytes a pixel.
  png.samples.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * (alpha ? 4 : 3));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The modulo wraps each coordinate into the tile, so a 10-wide tile over 25 columns starts
      // again at x 10 and x 20; the tile must not be empty.
      const uint32_t p = PixelAt(tile, x % tile.width, y % tile.height);
      png.samples.insert(png.samples.end(), {R(p), G(p), B(p)});
      if (alpha) png.samples.push_back(A(p));
    }
  }
  return Encode(png);
}

}  // namespace png
