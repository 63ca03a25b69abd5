// Text in the default font: code-page-932 bytes, converted and rasterised once
// per distinct text and kept as a texture, so that a steady frame only copies.
// The default face is chosen for what it must draw (ASCII and Japanese); a
// character it lacks is drawn from the next face in fontconfig's list that has
// it, and one no face has is said once.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "kit.h"
#include "kit_sdl.h"

namespace {

constexpr int kDefaultFontSize = 16;
constexpr int kCacheSlots = 64;  // distinct texts kept; the least recently drawn goes first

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

struct CachedText {
  std::string bytes;  // the code-page-932 text as drawn
  int color = 0;
  SDL_Texture* texture = nullptr;  // null when the text has no visible glyphs
  int width = 0;
  int height = 0;
  uint64_t lastUse = 0;
};

struct Text {
  Face faces[kMaxFaces];  // faces[0] is the default face
  int faceCount = 0;
  FcFontSet* candidates = nullptr;  // fontconfig's sorted list for the pattern
  bool missingSaid = false;         // a missing glyph is said once
  int size = kDefaultFontSize;
  CachedText cache[kCacheSlots];
  uint64_t useClock = 0;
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

void DropSlot(CachedText& slot) {
  if (slot.texture) {
    ScreenReleaseTexture(slot.texture);  // drawn first if this frame still needs it
    SDL_DestroyTexture(slot.texture);
  }
  slot.texture = nullptr;
  slot.bytes.clear();
  slot.lastUse = 0;
}

void DropCache() {
  for (CachedText& slot : text.cache) DropSlot(slot);
}

int FindCached(std::string_view bytes, int color) {
  for (int i = 0; i < kCacheSlots; ++i) {
    const CachedText& slot = text.cache[i];
    if (slot.lastUse != 0 && slot.color == color && slot.bytes == bytes) return i;
  }
  return -1;
}

int LeastRecentSlot() {
  int oldest = 0;
  for (int i = 1; i < kCacheSlots; ++i) {
    if (text.cache[i].lastUse < text.cache[oldest].lastUse) oldest = i;
  }
  return oldest;
}

// Converts and rasterises a text into a free (or the least recently used)
// slot. Returns the slot, or -1 after saying why.
int Rasterise(std::string_view bytes, int color) {
  char* utf8 = SDL_iconv_string("UTF-8", "CP932", bytes.data(), bytes.size() + 1);
  if (!utf8) {
    KitError("DrawString: cannot convert text from code page 932: %s", SDL_GetError());
    return -1;
  }
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
  if (*utf8) {
    SDL_Surface* surface = RenderRuns(utf8, SplitByFace(utf8), ScreenDecodeColor(color));
    if (surface) {
      texture = SDL_CreateTextureFromSurface(ScreenRenderer(), surface);
      width = surface->w;
      height = surface->h;
      SDL_FreeSurface(surface);
    }
    if (!texture) {
      KitError("DrawString: cannot rasterise text: %s", SDL_GetError());
      SDL_free(utf8);
      return -1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  SDL_free(utf8);
  ++text.rasterised;
  const int index = LeastRecentSlot();
  CachedText& slot = text.cache[index];
  DropSlot(slot);
  slot.bytes.assign(bytes);
  slot.color = color;
  slot.texture = texture;
  slot.width = width;
  slot.height = height;
  return index;
}

}  // namespace

bool TextInit() {
  text.rasterised = 0;
  text.useClock = 0;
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
  if (!ScreenReady()) {
    KitError("DrawString: the kit is not initialised");
    return -1;
  }
  if (!string) {
    KitError("DrawString: no text given");
    return -1;
  }
  if (!*string) return 0;
  if (text.faceCount == 0) return -1;  // InitKit said that no font could be opened
  const std::string_view bytes(string);
  int slot = FindCached(bytes, color);
  if (slot < 0) slot = Rasterise(bytes, color);
  if (slot < 0) return -1;
  CachedText& cached = text.cache[slot];
  cached.lastUse = ++text.useClock;
  if (!cached.texture) return 0;
  // Glyphs are blended by their own alpha, at the current opacity.
  DrawOp op;
  op.texture = cached.texture;
  op.blend = SDL_BLENDMODE_BLEND;
  op.alpha = static_cast<uint8_t>(ScreenBlend().alpha);
  op.source = SDL_Rect{0, 0, cached.width, cached.height};
  op.target = SDL_Rect{x, y, cached.width, cached.height};
  ScreenRecord(op);
  return 0;
}

long KitTextRasterCount() { return text.rasterised; }

const char* KitFontFile() { return text.faceCount > 0 ? text.faces[0].file.c_str() : nullptr; }
