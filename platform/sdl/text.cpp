// Text in the default font: code-page-932 bytes, converted and rasterised once
// per distinct text and kept as a texture, so that a steady frame only copies.
// The default face is chosen for what it must draw (ASCII and Japanese); a
// character it lacks is drawn from the next face in fontconfig's list that has
// it, and one no face has is said once.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/blend.h"
#include "core/config.h"
#include "core/cp932.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/text_cache.h"
#include "kit.h"
#include "kit_sdl.h"
#include "text.h"
#include "texture.h"

namespace {

constexpr int kDefaultFontSize = 16;

// The default font: a fixed-pitch gothic face with Japanese glyphs. On Debian
// fontconfig gives IPAGothic (fonts-ipafont-gothic) for this pattern.
constexpr const char* kFontPattern = "MS Gothic:lang=ja:spacing=mono";

// What the default face must draw: all of printable ASCII (key names, digits)
// and Japanese, probed with kana and the kanji of the programs' labels. A face
// with Japanese glyphs only (Droid Sans Fallback has no digits) would draw the
// ASCII as empty boxes.
constexpr FcChar32 kFirstAscii = 0x20, kLastAscii = 0x7E;
constexpr FcChar32 kJapaneseProbes[] = {
    0x3042, 0x3093,  // あ ん
    0x30A2, 0x30F3,  // ア ン
    0x9078, 0x629E, 0x80A2, 0x62BC, 0x6642,  // 選 択 肢 押 時
};

// Faces open at a time: the default one, and those that draw the characters
// it lacks, each the first in fontconfig's sorted list that has the glyph.
constexpr int kMaxFaces = 4;

struct Face {
  TTF_Font* font = nullptr;
  std::string file;
  int index = 0;
};

struct Text {
  Face faces[kMaxFaces];  // faces[0] is the default face
  int faceCount = 0;
  FcFontSet* candidates = nullptr;  // fontconfig's sorted list for the pattern
  bool missingSaid = false;         // a missing glyph is said once
  int size = kDefaultFontSize;
  long rasterised = 0;
};

Text text;

bool Covers(const FcCharSet* chars, bool ascii, bool japanese) {
  if (ascii) {
    for (FcChar32 c = kFirstAscii; c <= kLastAscii; ++c) {
      if (!FcCharSetHasChar(chars, c)) return false;
    }
  }
  if (japanese) {
    for (FcChar32 c : kJapaneseProbes) {
      if (!FcCharSetHasChar(chars, c)) return false;
    }
  }
  return true;
}

// The candidate's charset, or null when it is not an outline font SDL_ttf
// can draw at any size.
const FcCharSet* UsableCharSet(FcPattern* font) {
  FcBool outline = FcTrue;
  FcCharSet* chars = nullptr;
  FcChar8* file = nullptr;
  if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) return nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch) return nullptr;
  return chars;
}

// Fontconfig's list of every font, best match for the pattern first.
FcFontSet* SortedFonts(const char* pattern) {
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!wanted) return nullptr;
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, wanted, FcFalse, nullptr, &result);
  FcPatternDestroy(wanted);
  if (set && set->nfont == 0) {
    FcFontSetDestroy(set);
    return nullptr;
  }
  return set;
}

// The default face: the first candidate that draws both ASCII and Japanese;
// failing that the first with Japanese, then the first with ASCII, then the
// first usable one (the faces after it draw what it lacks). -1 when none.
int ChooseDefault(const FcFontSet* set) {
  const struct {
    bool ascii, japanese;
  } wants[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const auto& want : wants) {
    for (int i = 0; i < set->nfont; ++i) {
      const FcCharSet* chars = UsableCharSet(set->fonts[i]);
      if (chars && Covers(chars, want.ascii, want.japanese)) return i;
    }
  }
  return -1;
}

// Opens the candidate as the next face, in the current size and style.
// Returns its index in text.faces, or -1 after saying why.
int OpenFace(FcPattern* font) {
  if (text.faceCount == kMaxFaces) return -1;
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  const char* path = reinterpret_cast<const char*>(file);
  TTF_Font* opened = TTF_OpenFontIndex(path, text.size, index);
  if (!opened) {
    KitError("cannot open the font '%s': %s", path, TTF_GetError());
    return -1;
  }
  // Weight 600 is drawn as bold; no anti-aliasing, so hinting for monochrome.
  TTF_SetFontStyle(opened, TTF_STYLE_BOLD);
  TTF_SetFontHinting(opened, TTF_HINTING_MONO);
  Face& face = text.faces[text.faceCount];
  face.font = opened;
  face.file = path;
  face.index = index;
  return text.faceCount++;
}

bool OpenDefaultFont() {
  if (!FcInit()) {
    KitError("cannot start fontconfig: text will not be drawn");
    return false;
  }
  text.candidates = SortedFonts(kFontPattern);
  const int chosen = text.candidates ? ChooseDefault(text.candidates) : -1;
  if (chosen < 0) {
    KitError("no font found: text will not be drawn");
    return false;
  }
  return OpenFace(text.candidates->fonts[chosen]) == 0;
}

void CloseFaces() {
  for (int i = 0; i < text.faceCount; ++i) {
    TTF_CloseFont(text.faces[i].font);
    text.faces[i] = Face{};
  }
  text.faceCount = 0;
  if (text.candidates) FcFontSetDestroy(text.candidates);
  text.candidates = nullptr;
}

bool IsOpen(FcPattern* font) {
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  for (int i = 0; i < text.faceCount; ++i) {
    if (text.faces[i].index == index && text.faces[i].file == reinterpret_cast<const char*>(file)) {
      return true;
    }
  }
  return false;
}

// The face that draws the character: the first open face with its glyph,
// else the first candidate that has it, opened now (while there is room).
// -1 when no font has it.
int FaceFor(uint32_t c) {
  for (int i = 0; i < text.faceCount; ++i) {
    if (TTF_GlyphIsProvided32(text.faces[i].font, c)) return i;
  }
  if (!text.candidates || text.faceCount == kMaxFaces) return -1;
  for (int i = 0; i < text.candidates->nfont; ++i) {
    FcPattern* font = text.candidates->fonts[i];
    const FcCharSet* chars = UsableCharSet(font);
    if (!chars || !FcCharSetHasChar(chars, c) || IsOpen(font)) continue;
    const int face = OpenFace(font);
    if (face < 0) return -1;
    if (TTF_GlyphIsProvided32(text.faces[face].font, c)) return face;
    // Fontconfig listed a glyph the face does not give; keep it open (it is
    // counted) and look no further.
    return -1;
  }
  return -1;
}

// Decodes one character of valid UTF-8 (as iconv writes it) at `at`.
uint32_t NextCharacter(const char* utf8, size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
  ++at;
  for (int i = 0; i < extra && utf8[at]; ++i, ++at) {
    c = (c << 6) | (static_cast<unsigned char>(utf8[at]) & 0x3F);
  }
  return c;
}

// A stretch of the text drawn by one face.
struct Run {
  size_t begin = 0;
  size_t end = 0;
  int face = 0;
};

// Splits the text into runs by the face that draws each character. A
// character no face has stays with the default face (an empty box) and is
// said once.
std::vector<Run> SplitByFace(const char* utf8) {
  std::vector<Run> runs;
  for (size_t at = 0; utf8[at];) {
    const size_t begin = at;
    const uint32_t c = NextCharacter(utf8, at);
    int face = FaceFor(c);
    if (face < 0) {
      if (!text.missingSaid) {
        text.missingSaid = true;
        KitError("DrawString: no font has a glyph for U+%04X; the font '%s' draws an empty box",
                 static_cast<unsigned>(c), text.faces[0].file.c_str());
      }
      face = 0;
    }
    if (!runs.empty() && runs.back().face == face) {
      runs.back().end = at;
    } else {
      runs.push_back(Run{begin, at, face});
    }
  }
  return runs;
}

// Rasterises the text, each run in its own face, onto one surface with the
// runs' baselines aligned. Null after setting SDL's error.
SDL_Surface* RenderRuns(const char* utf8, const std::vector<Run>& runs, SDL_Color colour) {
  if (runs.size() == 1) return TTF_RenderUTF8_Solid(text.faces[runs[0].face].font, utf8, colour);
  std::vector<SDL_Surface*> parts;
  int width = 0, height = 0, ascent = 0;
  for (const Run& run : runs) ascent = std::max(ascent, TTF_FontAscent(text.faces[run.face].font));
  bool ok = true;
  for (const Run& run : runs) {
    const std::string piece(utf8 + run.begin, run.end - run.begin);
    SDL_Surface* part = TTF_RenderUTF8_Solid(text.faces[run.face].font, piece.c_str(), colour);
    parts.push_back(part);
    if (!part) {
      ok = false;
      break;
    }
    width += part->w;
    height = std::max(height, ascent - TTF_FontAscent(text.faces[run.face].font) + part->h);
  }
  SDL_Surface* whole =
      ok ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
  if (whole) {
    SDL_FillRect(whole, nullptr, 0);  // transparent
    int x = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      SDL_Rect at{x, ascent - TTF_FontAscent(text.faces[runs[i].face].font), 0, 0};
      SDL_SetSurfaceBlendMode(parts[i], SDL_BLENDMODE_NONE);
      SDL_BlitSurface(parts[i], nullptr, whole, &at);
      x += parts[i]->w;
    }
  }
  for (SDL_Surface* part : parts) SDL_FreeSurface(part);
  return whole;
}

// The glyphs as 0xAARRGGBB words: the colour where a glyph is, transparent
// elsewhere. TTF_RenderUTF8_Solid gives 8-bit pixels where 0 is the
// background; a joined surface of several faces is already 32-bit.
uint32_t* GlyphWords(SDL_Surface* surface, Rgb colour) {
  const size_t count = size_t(surface->w) * size_t(surface->h);
  auto* words = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
  if (!words) {
    SDL_OutOfMemory();
    return nullptr;
  }
  const uint32_t ink = 0xFF000000u | (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
    for (int x = 0; x < surface->w; ++x) {
      bool on = false;
      if (surface->format->BytesPerPixel == 1) {
        on = row[x] != 0;
      } else {
        uint32_t pixel;
        std::memcpy(&pixel, row + size_t(x) * 4, sizeof pixel);
        on = (pixel >> 24) != 0;
      }
      words[size_t(y) * size_t(surface->w) + size_t(x)] = on ? ink : 0;
    }
  }
  SDL_UnlockSurface(surface);
  return words;
}

// Converts and rasterises a text. Null for a text with no visible glyph or
// one that failed (said: it is cached as nothing, so said once).
Texture* Rasterise(std::string_view bytes, int color) {
  ++text.rasterised;
  std::vector<char> utf8(bytes.size() * kCp932Utf8PerByte + 1);
  Cp932ToUtf8(bytes.data(), bytes.size(), utf8.data(), utf8.size());
  if (!utf8[0]) return nullptr;
  const Rgb colour = DecodeColor(color);
  SDL_Surface* surface = RenderRuns(utf8.data(), SplitByFace(utf8.data()),
                                    SDL_Color{colour.r, colour.g, colour.b, 255});
  Texture* texture = nullptr;
  if (surface) {
    if (uint32_t* words = GlyphWords(surface, colour)) {
      texture = MakeTexture(words, surface->w, surface->h, PixelLayout::Argb);
    }
    SDL_FreeSurface(surface);
  }
  if (!texture) KitError("DrawString: cannot rasterise text: %s", SDL_GetError());
  return texture;
}

void DropCache() {
  while (Texture* texture = TextCacheDropOne()) ReleaseTexture(texture);
  TextCacheClear();
}

}  // namespace

bool TextStart() {
  text.rasterised = 0;
  text.missingSaid = false;
  if (TTF_Init() != 0) {
    KitError("cannot start font rendering: %s", TTF_GetError());
    return false;
  }
  if (OpenDefaultFont()) return true;
  CloseFaces();
  return false;
}

void TextEnd() {
  DropCache();
  CloseFaces();
  if (TTF_WasInit()) TTF_Quit();
  text.size = kDefaultFontSize;
}

int SetFontSize(int size) {
  if (size <= 0) {
    KitError("SetFontSize: %d is not a size", size);
    return -1;
  }
  if (size == text.size) return 0;
  text.size = size;
  for (int i = 0; i < text.faceCount; ++i) {
    if (TTF_SetFontSize(text.faces[i].font, size) != 0) {
      KitError("SetFontSize: %s", TTF_GetError());
      return -1;
    }
  }
  DropCache();  // every cached text has the old size
  return 0;
}

int DrawString(int x, int y, const char* string, int color, int edgeColor) {
  (void)edgeColor;  // the default font has no edge
  if (KitRefuse("DrawString")) return -1;
  if (!string) {
    KitError("DrawString: no text given");
    return -1;
  }
  if (!*string) return 0;
  if (text.faceCount == 0) return -1;  // InitKit said that no font could be opened
  const std::string_view bytes(string);
  Texture* texture = nullptr;
  if (!TextCacheFind(bytes, color, &texture)) {
    texture = Rasterise(bytes, color);
    ReleaseTexture(TextCacheStore(bytes, color, texture));
  }
  if (!texture) return 0;
  // Glyphs are blended by their own alpha, at the current opacity.
  DrawOp op;
  op.texture = texture;
  op.blend = Blend::Alpha;
  op.opacity = static_cast<uint8_t>(CurrentBlend().alpha);
  op.target = Rect{x, y, texture->width, texture->height};
  FrameRecord(op);
  return 0;
}

long KitTextRasterCount() { return text.rasterised; }

const char* KitFontFile() { return text.faceCount > 0 ? text.faces[0].file.c_str() : nullptr; }
