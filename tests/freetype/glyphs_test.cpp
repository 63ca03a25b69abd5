// The kits' one text rasteriser (platform/freetype/glyphs.cpp) against
// SDL_ttf, the independent reference: SDL_ttf draws a face in the bold
// style with monochrome hinting (TTF_RenderUTF8_Solid), as the Linux kit
// drew its text before it had a rasteriser of its own. The same mask,
// pixel for pixel:
// - the rasteriser alone, for a table of texts and sizes, and for every
//   character of code page 932 alone;
// - what the Linux kit draws (DrawString, read back from its screen): the
//   programs' labels and ASCII and Japanese texts at 12, 16 and 24 pixels
//   in the face it finds; a character no font has, drawn as the face's
//   empty box; a text drawn from two faces when the default one lacks the
//   Latin letters.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/cp932.h"
#include "fixed/fixed.h"
#include "font_child.h"
#include "freetype/glyphs.h"
#include "kit.h"
#include "kit_test.h"
#include "panel/panel.h"
#include "program_labels.h"
#include "temp_dir.h"

namespace {

// The face both kits draw with: IPAGothic, as fonts-ipafont-gothic installs it.
constexpr const char* kFontFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

std::string Utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

std::vector<unsigned char> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where ink is, one byte a pixel, row by row.
struct Mask {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> ink;
  long Count() const {
    long n = 0;
    for (uint8_t i : ink) n += i;
    return n;
  }
  bool operator==(const Mask&) const = default;
};

// The reference: SDL_ttf's face from a font file, in the bold style, hinted
// for monochrome output, opened at a size (TTF_Init first).
TTF_Font* OpenReference(const std::string& file, int size, long index = 0) {
  TTF_Font* font = TTF_OpenFontIndex(file.c_str(), size, index);
  if (!font) return nullptr;
  TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  TTF_SetFontHinting(font, TTF_HINTING_MONO);
  return font;
}

// SDL_ttf's pixels for the text: its 8-bit surface, 0 where no ink. An
// empty mask when it draws nothing.
Mask ReferenceMask(TTF_Font* font, const std::string& utf8) {
  Mask m;
  SDL_Surface* s = TTF_RenderUTF8_Solid(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  if (!s) return m;
  m.w = s->w;
  m.h = s->h;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) m.ink.push_back(row[x] != 0);
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return m;
}

Mask FromGlyphs(const GlyphMask& g) {
  Mask m{g.width, g.height, {}};
  for (size_t i = 0; i < size_t(g.width) * size_t(g.height); ++i) m.ink.push_back(g.ink[i] != 0);
  return m;
}

// ---- The rasteriser alone ----

// A font file read through GlyphFaceOpenRead from bytes in memory, as the
// Linux kit reads it from the file: every read counted, and after
// `readsThatWork` reads every read fails, as on a file gone bad.
struct ReadSource {
  const std::vector<unsigned char>* bytes = nullptr;
  long readsThatWork = LONG_MAX;
  size_t bytesRead = 0;
  long reads = 0;
};

size_t ReadSourceBytes(void* file, size_t offset, unsigned char* buffer, size_t count) {
  auto* source = static_cast<ReadSource*>(file);
  if (offset >= source->bytes->size()) return 0;
  const size_t n = std::min(count, source->bytes->size() - offset);
  // A failed read may leave anything in the buffer; here the very bytes a
  // good read gives, so that only the count it returns tells them apart.
  std::copy_n(source->bytes->data() + offset, n, buffer);
  if (source->reads++ >= source->readsThatWork) return 0;
  source->bytesRead += n;
  return n;
}

// The two ways a face is opened: from the file's bytes in memory (the web
// kit) and through a read function (the Linux kit, with pread).
enum class Opening { kBytes, kRead };
constexpr Opening kOpenings[] = {Opening::kBytes, Opening::kRead};

const char* OpeningName(Opening opening) {
  return opening == Opening::kBytes ? "opened from bytes" : "opened on a read function";
}

GlyphFace* OpenFace(Opening opening, const std::vector<unsigned char>& file, ReadSource* source,
                    int size, const char** reason) {
  if (opening == Opening::kBytes) return GlyphFaceOpen(file.data(), file.size(), 0, size, reason);
  *source = ReadSource{&file};
  return GlyphFaceOpenRead(source, file.size(), ReadSourceBytes, 0, size, reason);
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

TEST(Glyphs, MasksEqualSdlTtfsForEveryCase) {
  const std::vector<unsigned char> file = ReadFile(kFontFile);
  ASSERT_FALSE(file.empty()) << kFontFile << " (fonts-ipafont-gothic)";
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  for (const Opening opening : kOpenings) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message()
                   << "'" << c.text << "' at " << c.size << ", " << OpeningName(opening));
      TTF_Font* font = OpenReference(kFontFile, c.size);
      ASSERT_NE(font, nullptr) << TTF_GetError();
      const Mask want = ReferenceMask(font, c.text);
      const char* reason = nullptr;
      ReadSource source;
      GlyphFace* face = OpenFace(opening, file, &source, c.size, &reason);
      ASSERT_NE(face, nullptr) << reason;
      const std::vector<uint32_t> characters = CodePoints(c.text);
      GlyphMask got;
      ASSERT_EQ(GlyphRasterise(face, characters.data(), characters.size(), &got), nullptr);
      const Mask mask = FromGlyphs(got);
      ASSERT_EQ(mask.w, want.w);
      ASSERT_EQ(mask.h, want.h);
      long differ = 0;
      for (size_t i = 0; i < want.ink.size(); ++i) differ += want.ink[i] != mask.ink[i];
      EXPECT_EQ(differ, 0);
      EXPECT_GT(want.Count(), 0) << "every case has ink";
      std::free(got.ink);
      GlyphFaceClose(face);
      TTF_CloseFont(font);
    }
  }
  TTF_Quit();
}

// Every character code page 932 reads as (every one- and two-byte code
// through the kit's reading), alone, at the programs' size and others.
TEST(Glyphs, EveryCharacterOfCodePage932EqualsSdlTtfs) {
  std::vector<uint32_t> characters;
  const auto take = [&characters](const char* bytes, size_t length) {
    char utf8[8];
    const std::vector<uint32_t> read =
        CodePoints(std::string(utf8, Cp932ToUtf8(bytes, length, utf8, sizeof utf8)));
    // A code read as one printable character (a lead byte that starts no
    // character is dropped, and its trail byte read on its own).
    if (read.size() == 1 && read[0] >= 0x20 && read[0] != 0x7F) characters.push_back(read[0]);
  };
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    const char one = char(byte);
    take(&one, 1);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      const char two[2] = {char(lead), char(trail)};
      take(two, 2);
    }
  }
  std::sort(characters.begin(), characters.end());
  characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
  ASSERT_GT(characters.size(), 7000u) << "code page 932 reads as some 7,000 characters";
  const std::vector<unsigned char> file = ReadFile(kFontFile);
  ASSERT_FALSE(file.empty()) << kFontFile;
  ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  // Every size opened from bytes, and the programs' size read through a
  // function too.
  const std::pair<int, Opening> runs[] = {
      {16, Opening::kBytes}, {12, Opening::kBytes}, {24, Opening::kBytes}, {16, Opening::kRead}};
  for (const auto& [size, opening] : runs) {
    SCOPED_TRACE(testing::Message() << size << " pixels, " << OpeningName(opening));
    TTF_Font* font = OpenReference(kFontFile, size);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    const char* reason = nullptr;
    ReadSource source;
    GlyphFace* face = OpenFace(opening, file, &source, size, &reason);
    ASSERT_NE(face, nullptr) << reason;
    int differ = 0, had = 0;
    for (const uint32_t c : characters) {
      had += GlyphFaceHas(face, c);
      EXPECT_EQ(GlyphFaceHas(face, c), TTF_GlyphIsProvided32(font, c) != 0)
          << "U+" << std::hex << c;
      GlyphMask got;
      ASSERT_EQ(GlyphRasterise(face, &c, 1, &got), nullptr) << "U+" << std::hex << c;
      if (!(FromGlyphs(got) == ReferenceMask(font, Utf8(c))) && ++differ <= 5) {
        ADD_FAILURE() << "U+" << std::hex << c << " draws otherwise than in SDL_ttf";
      }
      std::free(got.ink);
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(had, 7000) << "the face has code page 932's characters";
    GlyphFaceClose(face);
    TTF_CloseFont(font);
  }
  TTF_Quit();
}

TEST(Glyphs, ASizeTheFaceCannotTakeKeepsTheOldOne) {
  const std::vector<unsigned char> file = ReadFile(kFontFile);
  const char* reason = nullptr;
  GlyphFace* face = GlyphFaceOpen(file.data(), file.size(), 0, 16, &reason);
  ASSERT_NE(face, nullptr) << reason;
  EXPECT_FALSE(GlyphFaceSize(face, 0, &reason));
  const uint32_t a = 'a';
  GlyphMask mask;
  ASSERT_EQ(GlyphRasterise(face, &a, 1, &mask), nullptr);
  EXPECT_EQ(mask.height, 16) << "still 16 pixels: ascent minus descent";
  std::free(mask.ink);
  GlyphFaceClose(face);
  EXPECT_EQ(GlyphFaceOpen(file.data(), 100, 0, 16, &reason), nullptr) << "a cut font";
  EXPECT_NE(reason, nullptr);
}

// A face read through a function reads a small part of the file for the
// programs' labels (what FreeType copies into its own memory), and the
// same again, no more, when they are drawn a second time; and a read that
// fails is told, when opening and when drawing, never drawn as ink.
TEST(Glyphs, AFaceReadThroughAFunctionReadsWhatItDrawsAndSaysWhenAReadFails) {
  const std::vector<unsigned char> file = ReadFile(kFontFile);
  ASSERT_GT(file.size(), 1000000u) << kFontFile;
  const std::vector<uint32_t> label = CodePoints("F1を押した時の選択肢1 選択肢2");
  const char* reason = nullptr;
  ReadSource source;
  GlyphFace* face = OpenFace(Opening::kRead, file, &source, 16, &reason);
  ASSERT_NE(face, nullptr) << reason;
  const size_t opening = source.bytesRead;
  const long openingReads = source.reads;
  GlyphMask first, second;
  ASSERT_EQ(GlyphRasterise(face, label.data(), label.size(), &first), nullptr);
  const size_t drawing = source.bytesRead - opening;
  ASSERT_EQ(GlyphRasterise(face, label.data(), label.size(), &second), nullptr);
  EXPECT_EQ(source.bytesRead - opening - drawing, drawing) << "each drawing reads its glyphs";
  EXPECT_GT(drawing, 0u);
  EXPECT_LT(source.bytesRead, file.size() / 8)
      << "read " << source.bytesRead << " of the file's " << file.size() << " bytes";
  EXPECT_EQ(FromGlyphs(first), FromGlyphs(second));
  std::free(first.ink);
  std::free(second.ink);

  // The file gone bad once the face is open: drawing says so.
  source.readsThatWork = source.reads;
  GlyphMask failed;
  EXPECT_NE(GlyphRasterise(face, label.data(), label.size(), &failed), nullptr);
  EXPECT_EQ(failed.ink, nullptr);
  GlyphFaceClose(face);

  // The file gone bad at each of the reads opening makes: the header and
  // the table directory are needed, so the first reads failing leave no
  // face; later ones may fall on a table the face can do without (then it
  // opens and draws). Either way it is told, and nothing is read past a
  // failure as if it had worked (the sanitizer build runs this too).
  ASSERT_GT(openingReads, 3);
  int opened = 0;
  for (long works = 0; works < openingReads; ++works) {
    SCOPED_TRACE(testing::Message() << "reads fail after " << works);
    ReadSource bad{&file, works};
    reason = nullptr;
    GlyphFace* partly = GlyphFaceOpenRead(&bad, file.size(), ReadSourceBytes, 0, 16, &reason);
    if (works < 2) {
      EXPECT_EQ(partly, nullptr);
    }
    if (!partly) {
      EXPECT_NE(reason, nullptr);
      continue;
    }
    ++opened;
    GlyphMask mask;
    if (GlyphRasterise(partly, label.data(), label.size(), &mask) == nullptr) std::free(mask.ink);
    GlyphFaceClose(partly);
  }
  EXPECT_LT(opened, openingReads) << "some failed reads leave no face";
  // A file said to be shorter than its tables reach.
  ReadSource cut{&file};
  reason = nullptr;
  EXPECT_EQ(GlyphFaceOpenRead(&cut, 100, ReadSourceBytes, 0, 16, &reason), nullptr);
  EXPECT_NE(reason, nullptr);
}

// ---- What the Linux kit draws ----

// A text as the kit is given it (code page 932) and as a reader reads it.
struct Text {
  const char* bytes;
  const char* reading;
};

// Every label the programs draw, and ASCII and Japanese texts.
std::vector<Text> TextsThatMatter() {
  std::vector<Text> texts;
  for (const LabelSet& set : kLabelSets) {
    texts.push_back({set.label1.bytes, set.label1.reading});
    texts.push_back({set.label2.bytes, set.label2.reading});
  }
  for (const LabelText& label : kFixedLabels) texts.push_back({label.bytes, label.reading});
  texts.push_back({"F1 F2 Esc 0123456789 Wg|_Q,.;", "F1 F2 Esc 0123456789 Wg|_Q,.;"});
  texts.push_back({"\x82\xA0\x83\x41\x8A\xBF\x8E\x9A\x81\x41\x81\x42", "あア漢字、。"});
  return texts;
}

constexpr int kSizes[] = {12, 16, 24};
constexpr int kX = 30, kY = 100;  // where each text is drawn
constexpr int kMargin = 20;       // around it, where nothing may be drawn

// The ink the kit's screen has in a box: anything but the black it was
// cleared to.
Mask InkOnScreen(int x0, int y0, int w, int h) {
  std::vector<uint32_t> screen(800 * 600);
  Mask m{w, h, {}};
  if (TestReadPixels(0, 0, 800, 600, screen.data()) != 0) return Mask{};
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < 800 && y < 600;
      m.ink.push_back(inside && (screen[size_t(y) * 800 + size_t(x)] & 0xFFFFFF) != 0);
    }
  }
  return m;
}

// Draws the text alone in white at (kX, kY) on a cleared screen and
// compares it with the reference's mask: the same pixels in its box and
// none around it. Empty when they agree; what differs otherwise.
std::string DrawAndCompare(const char* bytes, const Mask& want) {
  if (want.Count() == 0) return "the reference drew nothing";
  if (ClearDrawTarget() != 0) return "ClearDrawTarget failed";
  if (DrawString(kX, kY, bytes, MakeColor(255, 255, 255), 0) != 0) return "DrawString failed";
  const Mask box = InkOnScreen(kX, kY, want.w, want.h);
  const Mask around =
      InkOnScreen(kX - kMargin, kY - kMargin, want.w + 2 * kMargin, want.h + 2 * kMargin);
  FlipScreen();
  if (!(box == want)) {
    long differ = 0;
    for (size_t i = 0; i < want.ink.size() && i < box.ink.size(); ++i) {
      differ += box.ink[i] != want.ink[i];
    }
    return std::to_string(differ) + " of " + std::to_string(want.w) + " x " +
           std::to_string(want.h) + " pixels differ";
  }
  if (around.Count() != want.Count()) return "ink outside the text's box";
  return "";
}

// The Linux kit's text on the headless backend.
class LinuxKitText : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    TestSetPacing(false);
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
  }
  void TearDown() override {
    TTF_Quit();
    EndKit();
  }
};

TEST_F(LinuxKitText, TheLabelsAndTextsAtEverySizeAreSdlTtfsPixels) {
  ASSERT_NE(TestFontName(), nullptr);
  const std::string file = TestFontName();
  for (const int size : kSizes) {
    ASSERT_EQ(SetFontSize(size), 0);
    TTF_Font* font = OpenReference(file, size);
    ASSERT_NE(font, nullptr) << TTF_GetError();
    EXPECT_STREQ(TTF_FontFaceFamilyName(font), "IPAGothic") << file;
    for (const Text& text : TextsThatMatter()) {
      EXPECT_EQ(DrawAndCompare(text.bytes, ReferenceMask(font, text.reading)), "")
          << "'" << text.reading << "' at " << size;
    }
    TTF_CloseFont(font);
  }
}

// ---- The kit under another fontconfig configuration ----

// In a child process (font_child.h), with SDL_ttf started for the reference.
void StartKitAndReferenceWithFontConfig(const std::string& config) {
  StartKitWithFontConfig(config);
  CHILD_CHECK(TTF_Init() == 0, "TTF_Init: %s", TTF_GetError());
}

void EndKitInChild() {
  TTF_Quit();
  CHILD_CHECK(EndKit() == 0, "EndKit");
}

// With only a Latin font, Japanese has no glyph in any font: the kit draws
// the face's empty box for it, as SDL_ttf does, with the line said once.
int DrawWithOnlyALatinFont(const std::string& config) {
  StartKitAndReferenceWithFontConfig(config);
  CHILD_CHECK(TestFontName() != nullptr, "no font");
  const std::string file = TestFontName();
  const Text texts[] = {{"F1", "F1"}, {"\x82\xA0", "あ"}, {"F1\x82\xA0\x91\x49", "F1あ選"}};
  for (const int size : kSizes) {
    CHILD_CHECK(SetFontSize(size) == 0, "SetFontSize(%d)", size);
    TTF_Font* font = OpenReference(file, size);
    CHILD_CHECK(font != nullptr, "SDL_ttf cannot open %s", file.c_str());
    for (const Text& text : texts) {
      const std::string differ = DrawAndCompare(text.bytes, ReferenceMask(font, text.reading));
      CHILD_CHECK(differ.empty(), "'%s' at %d: %s", text.reading, size, differ.c_str());
    }
    TTF_CloseFont(font);
  }
  EndKitInChild();
  return 0;
}

TEST(LinuxKitFallback, ACharacterNoFontHasIsTheFacesEmptyBoxAsInSdlTtf) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string config = WriteFontSelection(dir, kOnlyALatinFont);
  EXPECT_EXIT(std::_Exit(DrawWithOnlyALatinFont(config)), testing::ExitedWithCode(0),
              "^kit: [^\n]*U\\+3042[^\n]*DejaVuSansMono\\.ttf[^\n]*\n$");
}

// The face fontconfig sorts first for the kit's pattern among those that
// have the character: what font.h says draws a character the default face
// lacks. Its file and index in the collection.
bool FirstFaceWith(uint32_t c, std::string* file, int* index) {
  FcPattern* wanted =
      FcNameParse(reinterpret_cast<const FcChar8*>("MS Gothic:lang=ja:spacing=mono"));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, wanted, FcFalse, nullptr, &result);
  FcPatternDestroy(wanted);
  bool found = false;
  for (int i = 0; set && i < set->nfont && !found; ++i) {
    FcCharSet* chars = nullptr;
    FcChar8* path = nullptr;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
        !FcCharSetHasChar(chars, c) ||
        FcPatternGetString(set->fonts[i], FC_FILE, 0, &path) != FcResultMatch) {
      continue;
    }
    *file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, index) != FcResultMatch) *index = 0;
    found = true;
  }
  if (set) FcFontSetDestroy(set);
  return found;
}

// The reference for a text drawn from two faces: each character in the
// default face when it has it, else in the other; SDL_ttf's mask of each
// run of characters in its face, side by side, each placed its face's
// ascent below the line's top, where the line's ascent is the greatest of
// its runs' faces'.
Mask JoinedReference(TTF_Font* first, TTF_Font* second, const std::string& reading) {
  std::vector<std::pair<TTF_Font*, std::string>> runs;
  int ascent = 0;
  for (const uint32_t c : CodePoints(reading)) {
    TTF_Font* font = TTF_GlyphIsProvided32(first, c) ? first : second;
    if (runs.empty() || runs.back().first != font) runs.push_back({font, ""});
    runs.back().second += Utf8(c);
    ascent = std::max(ascent, TTF_FontAscent(font));
  }
  std::vector<std::pair<Mask, int>> parts;  // each run's mask and its top
  int width = 0, height = 0;
  for (const auto& [font, piece] : runs) {
    const Mask part = ReferenceMask(font, piece);
    const int top = ascent - TTF_FontAscent(font);
    parts.push_back({part, top});
    width += part.w;
    height = std::max(height, top + part.h);
  }
  Mask whole{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
  int x = 0;
  for (const auto& [part, top] : parts) {
    for (int y = 0; y < part.h; ++y) {
      for (int px = 0; px < part.w; ++px) {
        whole.ink[size_t(top + y) * size_t(width) + size_t(x + px)] =
            part.ink[size_t(y) * size_t(part.w) + size_t(px)];
      }
    }
    x += part.w;
  }
  return whole;
}

// With the IPA fonts hidden, the default face (Droid Sans Fallback) has
// Japanese but no Latin letters or digits: those come from the next face
// fontconfig lists that has them, and a label mixing both is each run of
// characters in its face, on one baseline, as SDL_ttf drew them.
int DrawFromTwoFaces(const std::string& config) {
  StartKitAndReferenceWithFontConfig(config);
  CHILD_CHECK(TestFontName() != nullptr, "no font");
  const std::string japaneseFile = TestFontName();
  CHILD_CHECK(japaneseFile.find("ipa") == std::string::npos, "the IPA fonts were not hidden");
  std::string latinFile;
  int latinIndex = 0;
  CHILD_CHECK(FirstFaceWith('F', &latinFile, &latinIndex), "no face has 'F'");
  CHILD_CHECK(latinFile != japaneseFile, "the default face has Latin letters: %s",
              japaneseFile.c_str());
  const Text texts[] = {
      {kLabelSets[0].label1.bytes, kLabelSets[0].label1.reading},
      {kLabelSets[1].label1.bytes, kLabelSets[1].label1.reading},
      {kFixedLabels[0].bytes, kFixedLabels[0].reading},
      {"F1", "F1"},
  };
  for (const int size : kSizes) {
    CHILD_CHECK(SetFontSize(size) == 0, "SetFontSize(%d)", size);
    TTF_Font* japanese = OpenReference(japaneseFile, size);
    TTF_Font* latin = OpenReference(latinFile, size, latinIndex);
    CHILD_CHECK(japanese && latin, "SDL_ttf cannot open the faces");
    for (const Text& text : texts) {
      const std::string differ =
          DrawAndCompare(text.bytes, JoinedReference(japanese, latin, text.reading));
      CHILD_CHECK(differ.empty(), "'%s' at %d: %s", text.reading, size, differ.c_str());
    }
    TTF_CloseFont(japanese);
    TTF_CloseFont(latin);
  }
  EndKitInChild();
  return 0;
}

TEST(LinuxKitFallback, ATextFromTwoFacesIsEachRunInItsFaceAsInSdlTtf) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string config = WriteFontSelection(dir, kWithoutTheIpaFonts);
  // Nothing on stderr at all: every glyph was found.
  EXPECT_EXIT(std::_Exit(DrawFromTwoFaces(config)), testing::ExitedWithCode(0), "^$");
}

}  // namespace
