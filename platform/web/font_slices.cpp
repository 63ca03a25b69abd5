// The font's base and slices laid into the file (see font_slices.h).
#include "web/font_slices.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

// Header sizes: the base holds six little-endian words (the tag, the file's size, its CRC, the
// glyph count, the slice count and the inflated size), and a slice holds four (the tag, the CRC,
// its number and the inflated size).
constexpr size_t kBaseHeader = 24, kSliceHeader = 16;

// Little-endian: the bytes 01 02 00 00 give 0x201, that is 513.
uint32_t Le32(const unsigned char* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Inflates a part's body of `inflated` bytes.
const char* Inflate(const unsigned char* body, size_t size, uint32_t inflated,
                    std::vector<unsigned char>* out) {
  // The buffer is exactly the size the header tells, so a body that inflates to more or fewer
  // bytes is refused.
  out->assign(inflated, 0);
  uLongf made = inflated;
  if (uncompress(out->data(), &made, body, uLong(size)) != Z_OK || made != inflated) {
    return "its data is damaged";
  }
  return nullptr;
}

// Lays the pieces of an inflated body, from `at` on, into the file.
const char* LayPieces(const std::vector<unsigned char>& body, size_t at,
                      std::vector<unsigned char>* file) {
  // Each piece is an offset and a length, then that many bytes. The checks subtract instead of
  // adding, so they cannot overflow: offset 100 with length 20 in a file of 110 fails, since 20 >
  // 10.
  while (at < body.size()) {
    if (body.size() - at < 8) return "its data is damaged";
    const uint32_t offset = Le32(&body[at]), length = Le32(&body[at + 4]);
    at += 8;
    if (length > body.size() - at || offset > file->size() || length > file->size() - offset) {
      return "its data is damaged";
    }
    std::memcpy(file->data() + offset, &body[at], length);
    at += length;
  }
  return nullptr;
}

}  // namespace

const char* FontBaseRead(const unsigned char* bytes, size_t size, FontSlices* slices) {
  *slices = FontSlices{};
  if (size < kBaseHeader || std::memcmp(bytes, "KFB1", 4) != 0) return "it is not the font's base";
  const uint32_t fileSize = Le32(bytes + 4), crc = Le32(bytes + 8), glyphs = Le32(bytes + 12),
                 count = Le32(bytes + 16), inflated = Le32(bytes + 20);
  // A font file of more than 64 MB, or more glyphs than a font may have,
  // is no base of ours.
  if (fileSize > (64u << 20) || glyphs > 0xFFFF || count >= kFontInBase ||
      inflated < 2 * glyphs || inflated > fileSize + 2 * glyphs + 16 * 1024 * 1024) {
    return "its data is damaged";
  }
  std::vector<unsigned char> body;
  if (const char* failed = Inflate(bytes + kBaseHeader, size - kBaseHeader, inflated, &body)) {
    return failed;
  }
  slices->file.assign(fileSize, 0);
  slices->crc = crc;
  slices->sliceOf.resize(glyphs);
  // The inflated body starts with one 16-bit slice number per glyph. The check `inflated >= 2 *
  // glyphs` keeps these reads inside the body.
  for (uint32_t g = 0; g < glyphs; ++g) {
    slices->sliceOf[g] = uint16_t(body[2 * g] | body[2 * g + 1] << 8);
    if (slices->sliceOf[g] != kFontInBase && slices->sliceOf[g] >= count) {
      *slices = FontSlices{};
      return "its data is damaged";
    }
  }
  // One entry per slice, all not yet fetched.
  slices->state.assign(count, 0);
  if (const char* failed = LayPieces(body, 2 * size_t{glyphs}, &slices->file)) {
    *slices = FontSlices{};
    return failed;
  }
  return nullptr;
}

const char* FontSliceLay(const unsigned char* bytes, size_t size, FontSlices* slices) {
  if (size < kSliceHeader || std::memcmp(bytes, "KFS1", 4) != 0) return "it is not a font slice";
  const uint32_t crc = Le32(bytes + 4), number = Le32(bytes + 8), inflated = Le32(bytes + 12);
  if (crc != slices->crc) return "it is a slice of another font file";
  // Before any base is read, `state` is empty, so every slice is refused here.
  if (number >= slices->state.size() || inflated > slices->file.size() + 16 * 1024 * 1024) {
    return "its data is damaged";
  }
  std::vector<unsigned char> body;
  if (const char* failed = Inflate(bytes + kSliceHeader, size - kSliceHeader, inflated, &body)) {
    return failed;
  }
  // On failure, part of the slice may already be laid in, and the slice's state is left unchanged.
  if (const char* failed = LayPieces(body, 0, &slices->file)) return failed;
  slices->state[number] = 1;
  return nullptr;
}

uint16_t FontSliceOf(const FontSlices& slices, uint32_t glyph) {
  return glyph < slices.sliceOf.size() ? slices.sliceOf[glyph] : kFontInBase;
}

void FontSliceName(unsigned number, char* name, size_t size) {
  // Numbers are padded to three digits: 7 gives "font/ipag-007.slice".
  std::snprintf(name, size, "font/ipag-%03u.slice", number);
}
