// Text on the Linux kit: code-page-932 conversion of the programs' labels, the
// glyphs against SDL_ttf's own rasterisation, the choice of font through
// fontconfig, and a text that cannot be rasterised. What every backend does
// alike with text is in the kit-contract suite (tests/contract).
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixed/fixed.h"
#include "font_child.h"
#include "kit.h"
#include "panel/panel.h"
#include "program_labels.h"
#include "support.h"

namespace {

constexpr Rgb kBack{40, 80, 160};

class TextTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    back = LoadBytes("back.png", png::SolidRgb(800, 600, kBack.r, kBack.g, kBack.b));
  }

  // Starts a frame: cleared, the background drawn opaque.
  void StartFrame() {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    ASSERT_EQ(DrawPicture(0, 0, back, 0), 0);
  }

  int back = -1;
};

TEST(TextConversion, LabelBytesConvertFromCodePage932ToTheirReadings) {
  for (const LabelText& label : AllLabels()) {
    SCOPED_TRACE(label.reading);
    char* utf8 = SDL_iconv_string("UTF-8", "CP932", label.bytes, SDL_strlen(label.bytes) + 1);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, label.reading);
    SDL_free(utf8);
  }
}

// Which pixels of a box differ from a background: one byte a pixel, row by
// row.
struct Mask {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> ink;
  int Count() const {
    int n = 0;
    for (uint8_t i : ink) n += i;
    return n;
  }
  bool operator==(const Mask&) const = default;
};

// Pixels that differ from the background in the screen's box.
Mask InkOnScreen(const std::vector<uint32_t>& screen, int x0, int y0, int w, int h) {
  Mask m{w, h, {}};
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      m.ink.push_back(!Near(Channels(screen[static_cast<size_t>(y * 800 + x)]), kBack));
    }
  }
  return m;
}

// The text as SDL_ttf rasterises it from a font file at size 16, unhinted
// for monochrome like the kit, in the given style; an empty mask when
// nothing is drawn.
Mask Reference(const std::string& fontFile, const char* utf8, int style) {
  Mask m;
  if (TTF_Init() != 0) return m;
  TTF_Font* font = TTF_OpenFont(fontFile.c_str(), 16);
  if (font) {
    TTF_SetFontStyle(font, style);
    TTF_SetFontHinting(font, TTF_HINTING_MONO);
    if (SDL_Surface* s = TTF_RenderUTF8_Solid(font, utf8, SDL_Color{255, 255, 255, 255})) {
      m.w = s->w;
      m.h = s->h;
      SDL_LockSurface(s);
      for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) m.ink.push_back(row[x] != 0);  // index 0: background
      }
      SDL_UnlockSurface(s);
      SDL_FreeSurface(s);
    }
    TTF_CloseFont(font);
  }
  TTF_Quit();
  return m;
}

bool FontHasGlyph(const std::string& fontFile, uint32_t c) {
  if (TTF_Init() != 0) return false;
  TTF_Font* font = TTF_OpenFont(fontFile.c_str(), 16);
  const bool has = font && TTF_GlyphIsProvided32(font, c);
  if (font) TTF_CloseFont(font);
  TTF_Quit();
  return has;
}

std::string FamilyOf(const std::string& fontFile) {
  std::string family;
  if (TTF_Init() != 0) return family;
  if (TTF_Font* font = TTF_OpenFont(fontFile.c_str(), 16)) {
    if (const char* name = TTF_FontFaceFamilyName(font)) family = name;
    TTF_CloseFont(font);
  }
  TTF_Quit();
  return family;
}

TEST_F(TextTest, DefaultFontIsIPAGothic) {
  ASSERT_NE(TestFontName(), nullptr);
  EXPECT_EQ(FamilyOf(TestFontName()), "IPAGothic") << TestFontName();
}

// DrawString draws exactly the glyphs SDL_ttf gives for the text's reading,
// in the bold style: the bytes are read as code page 932 (0x5C is a
// backslash, not the yen sign that plain Shift_JIS makes of it, and NEC's
// row 13 is there), and weight 600 is bold. Each case also names what a
// wrong reading or style would have drawn, which must differ.
TEST_F(TextTest, GlyphsAreTheBoldRasterisationOfTheCodePage932Reading) {
  ASSERT_NE(TestFontName(), nullptr);
  const std::string font = TestFontName();
  ASSERT_TRUE(FontHasGlyph(font, 0x2460)) << "the font has no circled digit one";
  const int bold = TTF_STYLE_BOLD, regular = TTF_STYLE_NORMAL;
  const struct {
    const char* what;
    const char* bytes;
    const char* reading;  // UTF-8
    const char* wrongReading;
    int wrongStyle;
  } cases[] = {
      {"0x5C, a backslash", "\\", "\\", "\xC2\xA5", bold},
      {"0x5C among ASCII", "a\\b", "a\\b", "a\xC2\xA5" "b", bold},
      {"NEC 0x87 0x40, circled digit one", "\x87\x40", "\xE2\x91\xA0", "@", bold},
      {"a label in bold, not regular", kFixedLabels[0].bytes, kFixedLabels[0].reading,
       kFixedLabels[0].reading, regular},
      {"ASCII in bold, not regular", "F1 F2 0123456789", "F1 F2 0123456789", "F1 F2 0123456789",
       regular},
  };
  constexpr int kX = 100, kY = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Mask expected = Reference(font, c.reading, bold);
    const Mask wrong = Reference(font, c.wrongReading, c.wrongStyle);
    ASSERT_GT(expected.Count(), 0);
    ASSERT_FALSE(expected == wrong) << "the case does not tell the two apart";
    StartFrame();
    ASSERT_EQ(DrawString(kX, kY, c.bytes, MakeColor(255, 255, 255), 0), 0);
    const std::vector<uint32_t> screen = ReadScreen();
    // The glyphs' box matches, and nothing is drawn around it.
    EXPECT_TRUE(InkOnScreen(screen, kX, kY, expected.w, expected.h) == expected);
    EXPECT_EQ(InkOnScreen(screen, kX - 20, kY - 20, expected.w + 40, expected.h + 40).Count(),
              expected.Count());
    ASSERT_EQ(FlipScreen(), 0);
  }
  // Bold is more ink than regular for the same text, not just other ink.
  const Mask boldLabel = Reference(font, kFixedLabels[0].reading, bold);
  const Mask regularLabel = Reference(font, kFixedLabels[0].reading, regular);
  EXPECT_GT(boldLabel.Count(), regularLabel.Count() * 11 / 10);
}

// Font choice under another fontconfig configuration, in a child process
// (font_child.h).

// Draws each text alone at (100, 100) in white on black and returns its ink.
std::vector<Mask> DrawEach(const std::vector<const char*>& texts) {
  std::vector<Mask> inks;
  for (const char* text : texts) {
    CHILD_CHECK(ClearDrawTarget() == 0, "ClearDrawTarget");
    CHILD_CHECK(DrawString(100, 100, text, MakeColor(255, 255, 255), 0) == 0, "DrawString");
    std::vector<uint32_t> screen(800 * 600);
    CHILD_CHECK(TestReadPixels(0, 0, 800, 600, screen.data()) == 0, "TestReadPixels");
    Mask m{100, 40, {}};
    for (int y = 90; y < 130; ++y) {
      for (int x = 90; x < 190; ++x) m.ink.push_back((screen[static_cast<size_t>(y * 800 + x)] & 0xFFFFFF) != 0);
    }
    inks.push_back(m);
    CHILD_CHECK(FlipScreen() == 0, "FlipScreen");
  }
  return inks;
}

// With the IPA fonts hidden, fontconfig's best match for the pattern is
// Droid Sans Fallback (fonts-droid-fallback), which has Japanese but no
// digits or Latin letters: those came out as identical empty boxes. Each
// character must be drawn from a font that has it: every one distinct, and
// no line said.
int DrawWithoutTheIpaFonts(const std::string& config) {
  StartKitWithFontConfig(config);
  CHILD_CHECK(FamilyOf(TestFontName()).find("IPA") == std::string::npos,
              "the IPA fonts were not hidden: %s", TestFontName());
  const std::vector<const char*> texts = {
      "F", "1", "2", "0", "3", "9", "a", "\\",
      "\x82\xA0",  // あ
      "\x91\x49",  // 選
  };
  const std::vector<Mask> inks = DrawEach(texts);
  for (size_t i = 0; i < inks.size(); ++i) {
    CHILD_CHECK(inks[i].Count() > 0, "text %zu drew nothing", i);
    for (size_t j = 0; j < i; ++j) {
      CHILD_CHECK(!(inks[i] == inks[j]), "texts %zu and %zu drew the same (empty boxes?)", j, i);
    }
  }
  // A label mixing both draws every character in its place.
  CHILD_CHECK(DrawString(10, 10, kLabelSets[0].label1.bytes, MakeColor(255, 255, 255), 0) == 0,
              "DrawString of a label");
  CHILD_CHECK(EndKit() == 0, "EndKit");
  return 0;
}

TEST(FontChoice, WithoutTheIpaFontsLatinAndJapaneseAreBothDrawn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string config = WriteFontSelection(dir, kWithoutTheIpaFonts);
  // Nothing on stderr at all: every glyph was found.
  EXPECT_EXIT(std::_Exit(DrawWithoutTheIpaFonts(config)), testing::ExitedWithCode(0), "^$");
}

// A configuration that ranks Droid Sans Fallback (Japanese, but no Latin
// digits) first for the kit's pattern: the default face is still the first
// that covers both, IPAGothic.
int DefaultFaceWithDroidRankedFirst(const std::string& config) {
  StartKitWithFontConfig(config);
  const std::string file = TestFontName() ? TestFontName() : "";
  std::fprintf(stderr, "%s\n", file.c_str());
  CHILD_CHECK(file.find("ipag") != std::string::npos ||
                  file.find("japanese-gothic") != std::string::npos,
              "the default face is %s", file.c_str());
  CHILD_CHECK(EndKit() == 0, "EndKit");
  return 0;
}

TEST(FontChoice, TheFirstFaceCoveringLatinAndJapaneseWinsOverABetterRankedOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string config = dir.Write(
      "droid-first.conf",
      std::string("<?xml version=\"1.0\"?>\n"
                  "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                  "<fontconfig>\n"
                  "  <include>fonts.conf</include>\n"
                  "  <match target=\"pattern\">\n"
                  "    <test name=\"family\"><string>MS Gothic</string></test>\n"
                  "    <edit name=\"family\" mode=\"prepend\" binding=\"strong\">"
                  "<string>Droid Sans Fallback</string></edit>\n"
                  "  </match>\n"
                  "</fontconfig>\n"));
  EXPECT_EXIT(std::_Exit(DefaultFaceWithDroidRankedFirst(config)), testing::ExitedWithCode(0), "");
}

// With only a Latin font, the Japanese glyphs are missing: said once, naming
// the first missing character and the font, however many texts lack glyphs.
int DrawWithOnlyALatinFont(const std::string& config) {
  StartKitWithFontConfig(config);
  DrawEach({"F1", "\x82\xA0", "\x82\xA0\x82\xA2", "\x91\x49"});  // F1, あ, あい, 選
  CHILD_CHECK(EndKit() == 0, "EndKit");
  return 0;
}

TEST(FontChoice, AGlyphNoFontHasIsSaidOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string config = WriteFontSelection(dir, kOnlyALatinFont);
  EXPECT_EXIT(std::_Exit(DrawWithOnlyALatinFont(config)), testing::ExitedWithCode(0),
              "^kit: [^\n]*U\\+3042[^\n]*DejaVuSansMono\\.ttf[^\n]*\n$");
}

}  // namespace

namespace {

// A text that cannot be rasterised (here: a glyph too large for the memory
// the process may have) is said once, not on every frame that draws it, and
// draws nothing. Runs in a child whose address space is capped.
int RasteriseFailureSaidOnce() {
  SetScreenMode(800, 600, 16, 60);
  if (InitKit() != 0) return 1;
  TestSetPacing(false);
  if (SetFontSize(12000) != 0) return 2;  // a 12000-pixel glyph: 144 MB a surface
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  std::FILE* status = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (!status || std::fscanf(status, "%lu", &pages) != 1) return 3;
  std::fclose(status);
  const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
  limit.rlim_cur = cap;
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 4;
  StartStderrCapture();
  for (int frame = 0; frame < 3; ++frame) {
    ClearDrawTarget();
    DrawString(0, 0, "\x82\xA0", 0xFFFF, 0);  // あ
    FlipScreen();
  }
  const auto lines = StopStderrCapture();
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  return lines.size() == 1 && lines[0].find("DrawString: cannot rasterise") != std::string::npos
             ? 0
             : 5;
}

TEST(TextFailure, ATextThatCannotBeRasterisedIsSaidOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the cap leaves";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(RasteriseFailureSaidOnce()), testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
