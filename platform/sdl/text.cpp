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
  uint32_t version = 0;  // bumped each time the slot takes a new text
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

Text t;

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
// Returns its index in t.faces, or -1 after saying why.
int OpenFace(FcPattern* font) {
  if (t.faceCount == kMaxFaces) return -1;
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  const char* path = reinterpret_cast<const char*>(file);
  TTF_Font* opened = TTF_OpenFontIndex(path, t.size, index);
  if (!opened) {
    KitError("cannot open the font '%s': %s", path, TTF_GetError());
    return -1;
  }
  // Weight 600 is drawn as bold; no anti-aliasing, so hinting for monochrome.
  TTF_SetFontStyle(opened, TTF_STYLE_BOLD);
  TTF_SetFontHinting(opened, TTF_HINTING_MONO);
  Face& face = t.faces[t.faceCount];
  face.font = opened;
  face.file = path;
  face.index = index;
  return t.faceCount++;
}

bool OpenDefaultFont() {
  if (!FcInit()) {
    KitError("cannot start fontconfig: text will not be drawn");
    return false;
  }
  t.candidates = SortedFonts(kFontPattern);
  const int chosen = t.candidates ? ChooseDefault(t.candidates) : -1;
  if (chosen < 0) {
    KitError("no font found: text will not be drawn");
    return false;
  }
  return OpenFace(t.candidates->fonts[chosen]) == 0;
}

void CloseFaces() {
  for (int i = 0; i < t.faceCount; ++i) {
    TTF_CloseFont(t.faces[i].font);
    t.faces[i] = Face{};
  }
  t.faceCount = 0;
  if (t.candidates) FcFontSetDestroy(t.candidates);
  t.candidates = nullptr;
}

bool IsOpen(FcPattern* font) {
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(font, FC_FILE, 0, &file);
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  for (int i = 0; i < t.faceCount; ++i) {
    if (t.faces[i].index == index && t.faces[i].file == reinterpret_cast<const char*>(file)) {
      return true;
    }
  }
  return false;
}

// The face that draws the character: the first open face with its glyph,
// else the first candidate that has it, opened now (while there is room).
// -1 when no font has it.
int FaceFor(uint32_t c) {
  for (int i = 0; i < t.faceCount; ++i) {
    if (TTF_GlyphIsProvided32(t.faces[i].font, c)) return i;
  }
  if (!t.candidates || t.faceCount == kMaxFaces) return -1;
  for (int i = 0; i < t.candidates->nfont; ++i) {
    FcPattern* font = t.candidates->fonts[i];
    const FcCharSet* chars = UsableCharSet(font);
    if (!chars || !FcCharSetHasChar(chars, c) || IsOpen(font)) continue;
    const int face = OpenFace(font);
    if (face < 0) return -1;
    if (TTF_GlyphIsProvided32(t.faces[face].font, c)) return face;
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
      if (!t.missingSaid) {
        t.missingSaid = true;
        KitError("DrawString: no font has a glyph for U+%04X; the font '%s' draws an empty box",
                 static_cast<unsigned>(c), t.faces[0].file.c_str());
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
  if (runs.size() == 1) return TTF_RenderUTF8_Solid(t.faces[runs[0].face].font, utf8, colour);
  std::vector<SDL_Surface*> parts;
  int width = 0, height = 0, ascent = 0;
  for (const Run& run : runs) ascent = std::max(ascent, TTF_FontAscent(t.faces[run.face].font));
  bool ok = true;
  for (const Run& run : runs) {
    const std::string piece(utf8 + run.begin, run.end - run.begin);
    SDL_Surface* part = TTF_RenderUTF8_Solid(t.faces[run.face].font, piece.c_str(), colour);
    parts.push_back(part);
    if (!part) {
      ok = false;
      break;
    }
    width += part->w;
    height = std::max(height, ascent - TTF_FontAscent(t.faces[run.face].font) + part->h);
  }
  SDL_Surface* whole =
      ok ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
  if (whole) {
    SDL_FillRect(whole, nullptr, 0);  // transparent
    int x = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      SDL_Rect at{x, ascent - TTF_FontAscent(t.faces[runs[i].face].font), 0, 0};
      SDL_SetSurfaceBlendMode(parts[i], SDL_BLENDMODE_NONE);
      SDL_BlitSurface(parts[i], nullptr, whole, &at);
      x += parts[i]->w;
    }
  }
  for (SDL_Surface* part : parts) SDL_FreeSurface(part);
  return whole;
}

void DropSlot(CachedText& slot) {
  if (slot.texture) SDL_DestroyTexture(slot.texture);
  slot.texture = nullptr;
  slot.bytes.clear();
  slot.lastUse = 0;
}

void DropCache() {
  for (CachedText& slot : t.cache) DropSlot(slot);
}

int FindCached(std::string_view bytes, int color) {
  for (int i = 0; i < kCacheSlots; ++i) {
    const CachedText& slot = t.cache[i];
    if (slot.lastUse != 0 && slot.color == color && slot.bytes == bytes) return i;
  }
  return -1;
}

int LeastRecentSlot() {
  int oldest = 0;
  for (int i = 1; i < kCacheSlots; ++i) {
    if (t.cache[i].lastUse < t.cache[oldest].lastUse) oldest = i;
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
  ++t.rasterised;
  const int index = LeastRecentSlot();
  CachedText& slot = t.cache[index];
  // The slot's text may be recorded in this frame and not drawn yet: draw
  // what is recorded before the slot takes the new text.
  if (slot.lastUse != 0) ScreenDrawPending();
  DropSlot(slot);
  slot.bytes.assign(bytes);
  slot.color = color;
  slot.texture = texture;
  slot.width = width;
  slot.height = height;
  ++slot.version;
  return index;
}

}  // namespace

bool TextInit() {
  t.rasterised = 0;
  t.useClock = 0;
  t.missingSaid = false;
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
  t.size = kDefaultFontSize;
}

int SetFontSize(int size) {
  if (size <= 0) {
    KitError("SetFontSize: %d is not a size", size);
    return -1;
  }
  if (size == t.size) return 0;
  t.size = size;
  for (int i = 0; i < t.faceCount; ++i) {
    if (TTF_SetFontSize(t.faces[i].font, size) != 0) {
      KitError("SetFontSize: %s", TTF_GetError());
      return -1;
    }
  }
  DropCache();  // every cached text has the old size
  return 0;
}

int DrawString(int x, int y, const char* text, int color, int edgeColor) {
  (void)edgeColor;  // the default font has no edge
  if (!ScreenReady()) return -1;
  if (!text) {
    KitError("DrawString: no text given");
    return -1;
  }
  if (!*text) return 0;
  if (t.faceCount == 0) return -1;  // said once when the font failed
  const std::string_view bytes(text);
  int slot = FindCached(bytes, color);
  if (slot < 0) slot = Rasterise(bytes, color);
  if (slot < 0) return -1;
  CachedText& cached = t.cache[slot];
  cached.lastUse = ++t.useClock;
  if (!cached.texture) return 0;
  DrawOp op;
  op.kind = OpKind::Text;
  op.x = x;
  op.y = y;
  op.id = slot;
  op.version = cached.version;
  ScreenRecord(op);
  return 0;
}

void TextRender(const DrawOp& op) {
  const CachedText& cached = t.cache[op.id];
  // A slot reused since the text was recorded is not drawn. Rasterise draws
  // the recorded operations before reusing a slot, so this is only a guard.
  if (!cached.texture || cached.version != op.version) return;
  Uint8 alpha = 255;
  if (SDL_GetTextureAlphaMod(cached.texture, &alpha) != 0 || alpha != op.alpha) {
    SDL_SetTextureAlphaMod(cached.texture, op.alpha);
  }
  const SDL_Rect where{op.x, op.y, cached.width, cached.height};
  ScreenPrepareTexture(cached.texture);
  SDL_RenderCopy(ScreenRenderer(), cached.texture, nullptr, &where);
}

long KitTextRasterCount() { return t.rasterised; }

const char* KitFontFile() { return t.faceCount > 0 ? t.faces[0].file.c_str() : nullptr; }
