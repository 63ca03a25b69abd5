// The web build's font (IPAGothic cut down to the characters of code page
// 932, platform/web/CMakeLists.txt) against the whole face, with the web kit's
// own rasteriser (platform/freetype/glyphs.cpp): every character the kit can
// draw is in it, and draws the same mask as with the whole face, at the
// programs' size and others. Built to wasm, run under node.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "freetype/glyphs.h"

namespace {

std::vector<unsigned char> Read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t> CodePoints(const std::vector<unsigned char>& utf8) {
  std::vector<uint32_t> out;
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char lead = utf8[at++];
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra && at < utf8.size(); ++i) c = (c << 6) | (utf8[at++] & 0x3F);
    out.push_back(c);
  }
  return out;
}

bool SameMask(const GlyphMask& a, const GlyphMask& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (size_t i = 0; i < size_t(a.width) * size_t(a.height); ++i) {
    if ((a.ink[i] != 0) != (b.ink[i] != 0)) return false;
  }
  return true;
}

TEST(WebFont, TheSubsetDrawsEveryCharacterOfTheKitAsTheWholeFace) {
  const std::vector<unsigned char> whole = Read(WEB_FONT);
  const std::vector<unsigned char> subset = Read(WEB_SUBSET_FONT);
  const std::vector<uint32_t> characters = CodePoints(Read(WEB_FONT_CHARACTERS));
  ASSERT_GT(whole.size(), 0u) << WEB_FONT;
  ASSERT_GT(subset.size(), 0u) << WEB_SUBSET_FONT;
  ASSERT_GT(characters.size(), 7000u) << "code page 932 reads as some 7,000 characters";
  EXPECT_LT(subset.size(), whole.size() * 2 / 3) << "the subset is smaller";
  for (const int size : {16, 12, 24}) {
    SCOPED_TRACE(testing::Message() << size << " pixels");
    const char* reason = nullptr;
    GlyphFace* a = GlyphFaceOpen(whole.data(), whole.size(), 0, size, &reason);
    GlyphFace* b = GlyphFaceOpen(subset.data(), subset.size(), 0, size, &reason);
    ASSERT_NE(a, nullptr) << reason;
    ASSERT_NE(b, nullptr) << reason;
    int differ = 0, lost = 0;
    for (const uint32_t c : characters) {
      if (GlyphFaceHas(a, c) != GlyphFaceHas(b, c)) {
        if (++lost <= 5) ADD_FAILURE() << "U+" << std::hex << c << " is in only one face";
        continue;
      }
      GlyphMask ma, mb;
      ASSERT_EQ(GlyphRasterise(a, &c, 1, &ma), nullptr);
      ASSERT_EQ(GlyphRasterise(b, &c, 1, &mb), nullptr);
      if (!SameMask(ma, mb) && ++differ <= 5) {
        ADD_FAILURE() << "U+" << std::hex << c << " draws otherwise";
      }
      std::free(ma.ink);
      std::free(mb.ink);
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(lost, 0);
    GlyphFaceClose(a);
    GlyphFaceClose(b);
  }
}

}  // namespace
