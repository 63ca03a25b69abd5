// Text: code-page-932 bytes, converted and rasterised once per distinct text
// and colour (the core's text cache keeps it), so that a steady frame only
// copies. Each character is drawn by the face font.h gives for it; one no
// face has is said once.
#include "text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/cp932.h"
#include "core/log.h"
#include "core/text_cache.h"
#include "core/texture.h"
#include "font.h"
#include "kit.h"
#include "kit_sdl.h"

namespace {

struct Text {
  bool missingSaid = false;  // a missing glyph is said once
  long rasterised = 0;
};

Text text;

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
      KitErrorOnce(text.missingSaid,
                   "DrawString: no font has a glyph for U+%04X; the font '%s' draws an empty box",
                   static_cast<unsigned>(c), DefaultFaceFile());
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
  if (runs.size() == 1) return TTF_RenderUTF8_Solid(FaceFont(runs[0].face), utf8, colour);
  std::vector<SDL_Surface*> parts;
  int width = 0, height = 0, ascent = 0;
  for (const Run& run : runs) ascent = std::max(ascent, TTF_FontAscent(FaceFont(run.face)));
  bool ok = true;
  for (const Run& run : runs) {
    const std::string piece(utf8 + run.begin, run.end - run.begin);
    SDL_Surface* part = TTF_RenderUTF8_Solid(FaceFont(run.face), piece.c_str(), colour);
    parts.push_back(part);
    if (!part) {
      ok = false;
      break;
    }
    width += part->w;
    height = std::max(height, ascent - TTF_FontAscent(FaceFont(run.face)) + part->h);
  }
  SDL_Surface* whole =
      ok ? SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
  if (whole) {
    SDL_FillRect(whole, nullptr, 0);  // transparent
    int x = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
      SDL_Rect at{x, ascent - TTF_FontAscent(FaceFont(runs[i].face)), 0, 0};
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
  const uint32_t ink =
      0xFF000000u | (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y) {
    const auto* row =
        static_cast<const uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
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
      if (!texture) SDL_OutOfMemory();
    }
    SDL_FreeSurface(surface);
  }
  if (!texture) KitError("DrawString: cannot rasterise text: %s", SDL_GetError());
  return texture;
}

}  // namespace

bool TextStart() {
  text = Text{};
  return FontsStart();
}

void TextEnd() {
  TextCacheEmpty();
  FontsEnd();
}

int SetFontSize(int size) {
  if (size <= 0) {
    KitError("SetFontSize: %d is not a size", size);
    return -1;
  }
  if (size == FontSize()) return 0;
  if (!SetFacesSize(size)) return -1;
  TextCacheEmpty();  // every cached text has the old size
  return 0;
}

int DrawString(int x, int y, const char* string, int color, int edgeColor) {
  (void)edgeColor;  // the default font has no edge
  const int may = TextMayDraw(string);
  if (may <= 0) return may;
  if (!FontsOpen()) return -1;  // InitKit said that no font could be opened
  const std::string_view bytes(string);
  Texture* texture = nullptr;
  if (!TextCacheFind(bytes, color, &texture)) {
    texture = Rasterise(bytes, color);
    TextCacheStore(bytes, color, texture);
  }
  if (texture) RecordText(*texture, x, y);
  return 0;
}

long KitTextRasterCount() {
  return text.rasterised;
}
