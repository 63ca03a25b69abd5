// Text: code-page-932 bytes converted to UTF-8 and rasterised with SDL_ttf
// into the mask the core colours and caches (core/backend.h). Each
// character is drawn by the face font.h gives for it.

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/backend.h"
#include "core/cp932.h"
#include "font.h"

namespace {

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
// character no face has stays with the default face (an empty box); the
// first of them is told in `missing`.
std::vector<Run> SplitByFace(const char* utf8, uint32_t* missing) {
  std::vector<Run> runs;
  for (size_t at = 0; utf8[at];) {
    const size_t begin = at;
    const uint32_t c = NextCharacter(utf8, at);
    int face = FaceFor(c);
    if (face < 0) {
      if (!*missing) *missing = c;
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

// The glyphs as a mask: not 0 where a glyph's pixel is.
// TTF_RenderUTF8_Solid gives 8-bit pixels where 0 is the background; a
// joined surface of several faces is 32-bit, transparent where no glyph is.
unsigned char* GlyphMask(SDL_Surface* surface) {
  const size_t count = size_t(surface->w) * size_t(surface->h);
  auto* ink = static_cast<unsigned char*>(std::malloc(count));
  if (!ink) return nullptr;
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
      ink[size_t(y) * size_t(surface->w) + size_t(x)] = on ? 1 : 0;
    }
  }
  SDL_UnlockSurface(surface);
  return ink;
}

}  // namespace

bool BackendFontStart(int size) { return FontsStart(size); }
void BackendFontEnd() { FontsEnd(); }
bool BackendFontSize(int size) { return SetFacesSize(size); }
const char* BackendFontName() { return DefaultFaceFile(); }

const char* BackendRasterise(std::string_view bytes, TextMask* mask) {
  std::vector<char> utf8(bytes.size() * kCp932Utf8PerByte + 1);
  Cp932ToUtf8(bytes.data(), bytes.size(), utf8.data(), utf8.size());
  if (!utf8[0]) return nullptr;
  // Any ink is drawn white; the core colours the mask.
  SDL_Surface* surface = RenderRuns(utf8.data(), SplitByFace(utf8.data(), &mask->missing),
                                    SDL_Color{255, 255, 255, 255});
  if (!surface) return SDL_GetError();
  mask->ink = GlyphMask(surface);
  mask->width = surface->w;
  mask->height = surface->h;
  SDL_FreeSurface(surface);
  return mask->ink ? nullptr : "no memory";
}
