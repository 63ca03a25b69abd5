// A text laid out and rasterised with FreeType alone, to the pixel as
// SDL_ttf draws it (TTF_RenderUTF8_Solid, bold style, monochrome hinting,
// shaped by HarfBuzz): the same face at the same size gives the same mask.
// The one rasteriser of the Linux kit (platform/unix/text.cpp, over the
// faces fontconfig chooses) and the web kit (platform/web/text.cpp, over
// the font fetched beside the page). No platform header, no file system:
// a face is opened from bytes the backend holds, or read through a function
// of the backend's. A native test compares it with SDL_ttf's own pixels
// (tests/freetype).
//
// What SDL_ttf does, and so what this does:
// - the face reads characters through its UCS-4 Unicode character map
//   where it has one, else the first Unicode (or Windows symbol) one;
// - the face is sized as a point size at 72 dpi (pixels), hinted for
//   monochrome output and rasterised by FreeType's monochrome renderer;
// - each glyph advances by its hinted advance (what HarfBuzz reads from
//   FreeType with the same load flags: whole pixels), and is placed on the
//   baseline at the face's ascent, rounded up to a pixel;
// - bold is drawn by widening every glyph's bitmap by a tenth of the
//   pixel size (one pixel at 16): each ink pixel also inks the one to its
//   right; the advances stay as they are;
// - the mask is the union of the glyph boxes and the pen's end, at least
//   the face's height (ascent minus descent) tall; ink where any glyph's
//   bitmap is set.
#pragma once

#include <cstddef>
#include <cstdint>

struct GlyphFace;

// Opens face `index` of a font file's bytes (0 but in a collection), which
// must stay alive while the face is open, at `pixels` pixels. Null when
// FreeType cannot open it; the reason in `*reason`.
GlyphFace* GlyphFaceOpen(const unsigned char* bytes, size_t size, long index, int pixels,
                         const char** reason);
// Reads up to `count` bytes at `offset` of a font file into `buffer`;
// the bytes read (fewer only at the file's end or on an error).
using GlyphFileRead = size_t (*)(void* file, size_t offset, unsigned char* buffer, size_t count);
// Opens face `index` of a font file of `size` bytes that is read through
// `read` (its `file` passed back, and alive while the face is open), not
// held in memory: FreeType copies into memory of its own only what it
// reads, the tables it keeps and each glyph's data while the glyph is
// loaded. Null with the reason, as GlyphFaceOpen.
GlyphFace* GlyphFaceOpenRead(void* file, size_t size, GlyphFileRead read, long index, int pixels,
                             const char** reason);
void GlyphFaceClose(GlyphFace* face);
// False, with the reason, when the face cannot take the size; it keeps the
// one it had.
bool GlyphFaceSize(GlyphFace* face, int pixels, const char** reason);
// Whether the face has a glyph for the character.
bool GlyphFaceHas(GlyphFace* face, uint32_t character);
// The face's glyph for the character, as the rasteriser takes it: 0 (the
// box of a missing character) when it has none.
uint32_t GlyphFaceGlyph(GlyphFace* face, uint32_t character);
// The face's ascent at its size: pixels above the baseline, rounded up
// (where a mask's baseline is, when no glyph reaches above the face's
// ascent).
int GlyphFaceAscent(const GlyphFace* face);

struct GlyphMask {
  unsigned char* ink = nullptr;  // malloc'd, width * height, 1 where ink
  int width = 0;
  int height = 0;
};
// Rasterises the characters (Unicode code points). Null on success; the
// reason otherwise, and a text of no width is one, as in SDL_ttf ("Text
// has zero width").
const char* GlyphRasterise(GlyphFace* face, const uint32_t* characters, size_t count,
                           GlyphMask* mask);
