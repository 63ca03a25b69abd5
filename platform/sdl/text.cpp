// Text in the default font: code-page-932 bytes, converted and rasterised once
// per distinct text and kept as a texture, so that a steady frame only copies.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>

#include "internal.h"
#include "kit.h"
#include "kit_sdl.h"

namespace {

constexpr int kDefaultFontSize = 16;
constexpr int kCacheSlots = 64;  // distinct texts kept; the least recently drawn goes first

// The default font: a fixed-pitch gothic face with Japanese glyphs. On Debian
// fontconfig gives IPAGothic (fonts-ipafont-gothic) for this pattern.
constexpr const char* kFontPattern = "MS Gothic:lang=ja:spacing=mono";
constexpr const char* kFallbackPattern = "monospace";
constexpr FcChar32 kJapaneseProbe = 0x3042;  // HIRAGANA LETTER A

struct CachedText {
  std::string bytes;  // the code-page-932 text as drawn
  int color = 0;
  SDL_Texture* texture = nullptr;  // null when the text has no visible glyphs
  int width = 0;
  int height = 0;
  uint64_t lastUse = 0;
};

struct Text {
  TTF_Font* font = nullptr;
  int size = kDefaultFontSize;
  CachedText cache[kCacheSlots];
  uint64_t useClock = 0;
  long rasterised = 0;
};

Text text;

// Asks fontconfig for a font file matching the pattern; empty when none.
// `japanese` tells whether the font has Japanese glyphs.
std::string MatchFont(const char* pattern, int* index, bool* japanese) {
  std::string path;
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!wanted) return path;
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcPatternDestroy(wanted);
  if (!found) return path;
  FcChar8* file = nullptr;
  FcCharSet* chars = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    path = reinterpret_cast<const char*>(file);
  }
  if (FcPatternGetInteger(found, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
  *japanese = FcPatternGetCharSet(found, FC_CHARSET, 0, &chars) == FcResultMatch &&
              FcCharSetHasChar(chars, kJapaneseProbe);
  FcPatternDestroy(found);
  return path;
}

TTF_Font* OpenDefaultFont() {
  if (!FcInit()) {
    KitError("cannot start fontconfig: text will not be drawn");
    return nullptr;
  }
  int index = 0;
  bool japanese = false;
  std::string path = MatchFont(kFontPattern, &index, &japanese);
  if (path.empty() || !japanese) {
    KitError("no Japanese font found (install fonts-ipafont-gothic); using a monospace font");
    path = MatchFont(kFallbackPattern, &index, &japanese);
  }
  if (path.empty()) {
    KitError("no font found: text will not be drawn");
    return nullptr;
  }
  TTF_Font* font = TTF_OpenFontIndex(path.c_str(), text.size, index);
  if (!font) {
    KitError("cannot open the font '%s': %s", path.c_str(), TTF_GetError());
    return nullptr;
  }
  // Weight 600 is drawn as bold; no anti-aliasing, so hinting for monochrome.
  TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  TTF_SetFontHinting(font, TTF_HINTING_MONO);
  return font;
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
    SDL_Surface* surface = TTF_RenderUTF8_Solid(text.font, utf8, ScreenDecodeColor(color));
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
  if (TTF_Init() != 0) {
    KitError("cannot start font rendering: %s", TTF_GetError());
    return false;
  }
  text.font = OpenDefaultFont();
  return text.font != nullptr;
}

void TextEnd() {
  DropCache();
  if (text.font) TTF_CloseFont(text.font);
  text.font = nullptr;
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
  if (text.font) {
    if (TTF_SetFontSize(text.font, size) != 0) {
      KitError("SetFontSize: %s", TTF_GetError());
      return -1;
    }
    DropCache();  // every cached text has the old size
  }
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
  if (!text.font) return -1;  // InitKit said that no font could be opened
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
