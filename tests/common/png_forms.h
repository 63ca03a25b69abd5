// PNG files that the programs and the kits must cope with, built on the PNG
// writer: damaged copies of a good file (cut short, a wrong checksum, a
// header claiming another size, a huge chunk), and a picture written in the
// other colour types and bit depths (palette, grey, 16 bits, no alpha) or
// repeated far larger than a window. Every suite that loads pictures (the
// kit's, the Windows kit's, the programs') writes the same ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "png_writer.h"

namespace png {

// Damaged copies of a well-formed file (as png_writer makes them: the
// signature, then IHDR).

// The first `keep` bytes of the file; half of it by default.
std::vector<uint8_t> Truncated(const std::vector<uint8_t>& file, size_t keep = SIZE_MAX);
// The file with the stored checksum of its first `type` chunk ("IHDR",
// "PLTE", "IDAT"...) no longer matching: one byte of it inverted.
std::vector<uint8_t> WithBadChecksum(const std::vector<uint8_t>& file, const std::string& type);
// The file with its header claiming another size over the same data, the
// header's checksum made again: only the size check can refuse it.
std::vector<uint8_t> WithForgedSize(const std::vector<uint8_t>& file, uint32_t width,
                                    uint32_t height);
// The file with `chunk` inserted right after the header.
std::vector<uint8_t> WithChunkAfterHeader(const std::vector<uint8_t>& file, const Chunk& chunk);
// A tEXt chunk of the keyword "Comment" and `bytes` letters of text.
Chunk TextChunk(size_t bytes);

// A picture (8-bit straight-alpha pixels) written in another form. With
// `alpha`, the form keeps the picture's alpha; without, the file has none.
enum class Form {
  Rgb8,      // 8-bit RGB: never an alpha channel, whatever `alpha` says
  Grey8,     // 8-bit grey (the pixels' luma), with alpha as grey-alpha
  Deep16,    // 16 bits a sample, RGB or RGBA: v * 257 keeps each 8-bit value exact
  Paletted,  // 256 colours: 3-3-2 bits of red, green, blue; with alpha 2 bits each
             // of red, green, blue and alpha, the alpha in tRNS
};
std::vector<uint8_t> EncodeAs(const Image& picture, Form form, bool alpha);
// The picture repeated over width x height, 8-bit RGB or RGBA.
std::vector<uint8_t> Tiled(const Image& tile, int width, int height, bool alpha);

}  // namespace png
