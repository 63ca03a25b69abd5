// A text laid out and rasterised with FreeType alone, to the pixel as the
// Linux kit draws it with SDL_ttf (TTF_RenderUTF8_Solid, bold style,
// monochrome hinting, shaped by HarfBuzz): the same face at the same size
// gives the same mask. No platform header: the web kit uses it, and a
// native test compares it with SDL_ttf's own pixels.
//
// What SDL_ttf does, and so what this does:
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

// Opens a face from a font file's bytes, which must stay alive while the
// face is open, at `size` pixels. Null when FreeType cannot open it; the
// reason in `*reason`.
GlyphFace* GlyphFaceOpen(const unsigned char* bytes, size_t size, int pixels, const char** reason);
void GlyphFaceClose(GlyphFace* face);
// False, with the reason, when the face cannot take the size; it keeps the
// one it had.
bool GlyphFaceSize(GlyphFace* face, int pixels, const char** reason);
// Whether the face has a glyph for the character.
bool GlyphFaceHas(GlyphFace* face, uint32_t character);

struct GlyphMask {
  unsigned char* ink = nullptr;  // malloc'd, width * height, 1 where ink
  int width = 0;
  int height = 0;
};
// Rasterises the characters (Unicode code points). Null on success (a mask
// of no width is nothing to draw: ink stays null); the reason otherwise.
const char* GlyphRasterise(GlyphFace* face, const uint32_t* characters, size_t count,
                           GlyphMask* mask);
