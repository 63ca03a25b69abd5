// The web kit's text rasteriser (platform/web/glyphs.cpp), built natively
// with this machine's FreeType, against SDL_ttf drawing the same face as
// the Linux kit does (bold, monochrome hinting, TTF_RenderUTF8_Solid):
// the same mask, pixel for pixel, for a table of texts and sizes.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glyphs.h"

namespace {

// The face both kits draw with: IPAGothic, as fonts-ipafont-gothic installs it.
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::vector<uint32_t> CodePoints(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra && at < utf8.size(); ++i) c = (c << 6) | (utf8[at++] & 0x3F);
    out.push_back(c);
  }
  return out;
}

struct Case {
  const char* text;
  int size;
};
// The programs' labels at their size, then other sizes, half- and
// full-width forms, descenders, spaces at both ends, a glyph the face
// lacks (U+1F600: an empty box in both).
constexpr Case kCases[] = {
    {"F1を押した時の選択肢1", 16}, {"選択肢2", 16}, {"F2を押した時の選択肢1", 16},
    {"選択肢2 あいうえお", 16},   {"選択肢1 あいうえおかきくけこ", 16},
    {"Wg|_Q,.;", 16},            {"  a  ", 16},   {"gjpqy ÄÖ", 12},
    {"ｱｲｳｴｵ半角", 24},          {"①②ⅰⅱ㈱〜～", 9}, {"x", 33},
    {"mixed 漢字 and ｶﾅ", 20},   {"\xF0\x9F\x98\x80", 16},
};

TEST(WebGlyphs, MasksEqualSdlTtfsForEveryCase) {
  std::ifstream in(kFontFile, std::ios::binary);
  ASSERT_TRUE(in) << kFontFile << " (fonts-ipafont-gothic)";
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' at " << c.size);
    TTF_Font* font = TTF_OpenFont(kFontFile, c.size);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    SDL_Surface* want = TTF_RenderUTF8_Solid(font, c.text, SDL_Color{255, 255, 255, 255});
    ASSERT_NE(want, nullptr) << TTF_GetError();

    const char* reason = nullptr;
    GlyphFace* face = GlyphFaceOpen(file.data(), file.size(), c.size, &reason);
    ASSERT_NE(face, nullptr) << reason;
    const std::vector<uint32_t> characters = CodePoints(c.text);
    GlyphMask got;
    ASSERT_EQ(GlyphRasterise(face, characters.data(), characters.size(), &got), nullptr);
    ASSERT_EQ(got.width, want->w);
    ASSERT_EQ(got.height, want->h);
    long differ = 0, ink = 0;
    for (int y = 0; y < want->h; ++y) {
      for (int x = 0; x < want->w; ++x) {
        const bool sdl = static_cast<const uint8_t*>(want->pixels)[y * want->pitch + x] != 0;
        ink += sdl;
        differ += sdl != (got.ink[size_t(y) * size_t(got.width) + size_t(x)] != 0);
      }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 0) << "every case has ink";
    std::free(got.ink);
    GlyphFaceClose(face);
    SDL_FreeSurface(want);
    TTF_CloseFont(font);
  }
  TTF_Quit();
}

TEST(WebGlyphs, ASizeTheFaceCannotTakeKeepsTheOldOne) {
  std::ifstream in(kFontFile, std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const char* reason = nullptr;
  GlyphFace* face = GlyphFaceOpen(file.data(), file.size(), 16, &reason);
  ASSERT_NE(face, nullptr) << reason;
  EXPECT_FALSE(GlyphFaceSize(face, 0, &reason));
  const uint32_t a = 'a';
  GlyphMask mask;
  ASSERT_EQ(GlyphRasterise(face, &a, 1, &mask), nullptr);
  EXPECT_EQ(mask.height, 16) << "still 16 pixels: ascent minus descent";
  std::free(mask.ink);
  GlyphFaceClose(face);
  EXPECT_EQ(GlyphFaceOpen(file.data(), 100, 16, &reason), nullptr) << "a cut font";
  EXPECT_NE(reason, nullptr);
}

}  // namespace
