// The site's font in slices (tools/web/font_slices.py cuts them at build
// time): a base with every byte of the font file but the glyph outlines,
// and slices of outlines fetched as text needs them. Each part's bytes are
// laid at their own places in a buffer of the whole file's size, which a
// face is opened on: FreeType reads a glyph's outline only when it loads
// that glyph, so a glyph whose slice is in draws from the very bytes it
// has in the whole file. No platform header: the web font test reads the
// parts from files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FontSlices {
  std::vector<unsigned char> file;  // the font file; sized once, never moved
  uint32_t crc = 0;                 // its CRC-32, which its slices carry
  std::vector<uint16_t> sliceOf;    // a glyph's slice, kFontInBase for the base's
  std::vector<char> state;          // a slice's: 0 not fetched, 1 laid in, 2 failed
};

inline constexpr uint16_t kFontInBase = 0xFFFF;

// Reads the base into `slices` (all the file outside the outlines laid in).
// Null on success; the reason otherwise.
const char* FontBaseRead(const unsigned char* bytes, size_t size, FontSlices* slices);
// Lays a slice's outlines into the file. Null on success; the reason
// otherwise (the file is then as it was, or holds part of the slice's
// outlines, never bytes of another place); a slice of another font file
// (another build's) is refused.
const char* FontSliceLay(const unsigned char* bytes, size_t size, FontSlices* slices);
// The slice a glyph's outline is in; kFontInBase for the base's, and for
// a glyph the font does not have.
uint16_t FontSliceOf(const FontSlices& slices, uint32_t glyph);
// A slice's file name beside the base, "font/ipag-007.slice".
void FontSliceName(unsigned number, char* name, size_t size);
