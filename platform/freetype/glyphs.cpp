// Texts rasterised with FreeType as SDL_ttf does (see glyphs.h).
#include "freetype/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Hinted for monochrome output, as the renderer draws it.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO;
// Bold widens each glyph by the pixel size over this.
constexpr int kBoldDivisor = 10;

int Floor26(long value) { return int((value & -64) / 64); }
int Ceil26(long value) { return Floor26(value + 63); }

}  // namespace

struct GlyphFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_StreamRec stream{};  // the file FreeType reads, when opened on a read function
  GlyphFileRead read = nullptr;
  void* file = nullptr;  // what `read` reads
  int ascent = 0;    // pixels above the baseline, rounded up
  int height = 0;    // ascent minus descent, rounded up
  int overhang = 0;  // bold's widening, in pixels
};

namespace {

// FreeType's own words for an error, from its table of errors (Debian's
// FreeType is built without FT_Error_String's strings).
const char* FreeTypeWords(FT_Error error) {
  switch (FT_ERROR_BASE(error)) {
#undef FTERRORS_H_
#define FT_ERRORDEF(name, value, words) \
  case value:                           \
    return words;
#define FT_ERROR_START_LIST
#define FT_ERROR_END_LIST
#include FT_ERRORS_H
  }
  return "FreeType cannot use it";
}

// How SDL_ttf ranks a character map: 0 for UCS-4 Unicode (Windows
// platform, encoding 10), 1 for the other Unicode maps and the Windows
// symbol map, 2 for the rest.
int CharMapRank(const FT_CharMap map) {
  const int platform = map->platform_id, encoding = map->encoding_id;
  if (platform == 3 && encoding == 10) return 0;
  if ((platform == 3 && (encoding == 1 || encoding == 0)) || (platform == 2 && encoding == 1) ||
      platform == 0) {
    return 1;
  }
  return 2;
}

// The face reads characters through the first map of the best rank, as in
// SDL_ttf; FreeType's own choice stays when no map ranks (or it cannot be
// set).
void ChooseCharMap(FT_Face f) {
  FT_CharMap chosen = nullptr;
  for (int i = 0; i < f->num_charmaps; ++i) {
    if (CharMapRank(f->charmaps[i]) < (chosen ? CharMapRank(chosen) : 2)) chosen = f->charmaps[i];
  }
  if (chosen) FT_Set_Charmap(f, chosen);
}

// The face's vertical metrics at its present size, in whole pixels.
void TakeMetrics(GlyphFace* face) {
  const FT_Face f = face->face;
  const FT_Fixed scale = f->size->metrics.y_scale;
  face->ascent = Ceil26(FT_MulFix(f->ascender, scale));
  face->height = Ceil26(FT_MulFix(f->ascender - f->descender, scale));
  face->overhang = f->size->metrics.y_ppem / kBoldDivisor;
}

// A glyph's place on the line: the pen's position (26.6) and the glyph.
struct Placed {
  FT_UInt index;
  long penX;
};

// Draws a glyph's monochrome bitmap, widened for bold, into the mask with
// its top-left at (x, y), clipped to the mask.
void Stamp(const FT_Bitmap& bitmap, int overhang, int x, int y, GlyphMask* mask) {
  const int width = int(bitmap.width) + overhang;
  for (int row = 0; row < int(bitmap.rows); ++row) {
    const int my = y + row;
    if (my < 0 || my >= mask->height) continue;
    const unsigned char* bits = bitmap.buffer + long(row) * bitmap.pitch;
    // Each ink pixel inks itself and `overhang` pixels to its right.
    int inkUntil = -1;  // the last column inked by a pixel already seen
    for (int col = 0; col < width; ++col) {
      if (col < int(bitmap.width) && (bits[col >> 3] & (0x80 >> (col & 7)))) {
        inkUntil = col + overhang;
      }
      const int mx = x + col;
      if (col <= inkUntil && mx >= 0 && mx < mask->width) {
        mask->ink[size_t(my) * size_t(mask->width) + size_t(mx)] = 1;
      }
    }
  }
}

// FreeType's read of a stream: `count` bytes at `offset` into `buffer`,
// the number read; a count of 0 is a seek, 0 when the offset is in the file.
unsigned long StreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                         unsigned long count) {
  auto* face = static_cast<GlyphFace*>(stream->descriptor.pointer);
  if (count == 0) return offset <= stream->size ? 0 : 1;
  return face->read(face->file, offset, buffer, count);
}

// Opens the face FreeType finds through `args` and sets it up as SDL_ttf
// does (its character map, the size). Null with the reason; the face is
// closed then.
GlyphFace* OpenWith(GlyphFace* face, const FT_Open_Args& args, long index, int pixels,
                    const char** reason) {
  FT_Error error = FT_Init_FreeType(&face->library);
  if (!error) error = FT_Open_Face(face->library, &args, FT_Long(index), &face->face);
  if (!error && !FT_IS_SCALABLE(face->face)) error = FT_Err_Invalid_File_Format;
  if (!error) ChooseCharMap(face->face);
  if (error) {
    *reason = FreeTypeWords(error);
    GlyphFaceClose(face);
    return nullptr;
  }
  if (!GlyphFaceSize(face, pixels, reason)) {
    GlyphFaceClose(face);
    return nullptr;
  }
  return face;
}

}  // namespace

GlyphFace* GlyphFaceOpen(const unsigned char* bytes, size_t size, long index, int pixels,
                         const char** reason) {
  auto* face = new (std::nothrow) GlyphFace;
  if (!face) {
    *reason = "no memory";
    return nullptr;
  }
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY;
  args.memory_base = bytes;
  args.memory_size = FT_Long(size);
  return OpenWith(face, args, index, pixels, reason);
}

GlyphFace* GlyphFaceOpenRead(void* file, size_t size, GlyphFileRead read, long index, int pixels,
                             const char** reason) {
  auto* face = new (std::nothrow) GlyphFace;
  if (!face) {
    *reason = "no memory";
    return nullptr;
  }
  // The stream lives in the GlyphFace, which is freed only after
  // FT_Done_Face is done with it. No base: FreeType reads every frame
  // into memory of its own through StreamRead.
  face->read = read;
  face->file = file;
  face->stream.size = static_cast<unsigned long>(size);
  face->stream.descriptor.pointer = face;
  face->stream.read = StreamRead;
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &face->stream;
  return OpenWith(face, args, index, pixels, reason);
}

void GlyphFaceClose(GlyphFace* face) {
  if (!face) return;
  if (face->face) FT_Done_Face(face->face);
  if (face->library) FT_Done_FreeType(face->library);
  delete face;
}

// A size in points at 72 dpi, as SDL_ttf asks FreeType for it.
bool GlyphFaceSize(GlyphFace* face, int pixels, const char** reason) {
  if (pixels <= 0 || pixels > INT_MAX / 64) {
    *reason = "Couldn't set font size";
    return false;
  }
  const FT_Error error = FT_Set_Char_Size(face->face, 0, FT_F26Dot6(pixels) * 64, 0, 0);
  if (error) {
    *reason = FreeTypeWords(error);
    // Back at the size it had, which FreeType took before.
    if (face->face->size->metrics.y_ppem > 0) {
      FT_Set_Char_Size(face->face, 0, FT_F26Dot6(face->face->size->metrics.y_ppem) * 64, 0, 0);
    }
    return false;
  }
  TakeMetrics(face);
  return true;
}

bool GlyphFaceHas(GlyphFace* face, uint32_t character) {
  return FT_Get_Char_Index(face->face, character) != 0;
}

uint32_t GlyphFaceGlyph(GlyphFace* face, uint32_t character) {
  return FT_Get_Char_Index(face->face, character);
}

int GlyphFaceAscent(const GlyphFace* face) { return face->ascent; }

const char* GlyphRasterise(GlyphFace* face, const uint32_t* characters, size_t count,
                           GlyphMask* mask) {
  *mask = GlyphMask{};
  const FT_Face f = face->face;
  Placed* placed = static_cast<Placed*>(std::malloc(std::max<size_t>(count, 1) * sizeof(Placed)));
  if (!placed) return "no memory";
  // Bounds of the line, in pixels from the pen's start and the line's top.
  int minX = 0, maxX = 0, minY = 0, maxY = face->height;
  long pen = 0;  // 26.6
  const char* failed = nullptr;
  for (size_t i = 0; i < count && !failed; ++i) {
    const FT_UInt index = FT_Get_Char_Index(f, characters[i]);
    const FT_Error error = FT_Load_Glyph(f, index, kLoadFlags);
    if (error) {
      failed = FreeTypeWords(error);
      break;
    }
    const FT_GlyphSlot slot = f->glyph;
    // The outline's box once rendered: FreeType's own numbers after the
    // render (the slot's bitmap is not made yet).
    FT_Error rendered = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    if (rendered) {
      failed = FreeTypeWords(rendered);
      break;
    }
    placed[i] = Placed{index, pen};
    const int left = Floor26(pen) + slot->bitmap_left;
    const int top = face->ascent - slot->bitmap_top;
    const int width = int(slot->bitmap.width) + face->overhang;
    minX = std::min(minX, left);
    maxX = std::max(maxX, left + width);
    minY = std::min(minY, top);
    maxY = std::max(maxY, top + int(slot->bitmap.rows));
    pen += slot->advance.x;
  }
  if (failed) {
    std::free(placed);
    return failed;
  }
  maxX = std::max(maxX, Floor26(pen));
  mask->width = maxX - minX;
  mask->height = maxY - minY;
  if (mask->width <= 0) {
    std::free(placed);
    *mask = GlyphMask{};
    return "Text has zero width";
  }
  mask->ink = static_cast<unsigned char*>(std::calloc(size_t(mask->width) * size_t(mask->height), 1));
  if (!mask->ink) {
    std::free(placed);
    *mask = GlyphMask{};
    return "no memory";
  }
  // The line starts where no glyph reaches left of it or above it.
  const int startX = -minX, startY = -minY;
  for (size_t i = 0; i < count; ++i) {
    const FT_Error error = FT_Load_Glyph(f, placed[i].index, kLoadFlags);
    if (error || FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO)) continue;
    const FT_GlyphSlot slot = f->glyph;
    if (slot->bitmap.width == 0) continue;
    Stamp(slot->bitmap, face->overhang, startX + Floor26(placed[i].penX) + slot->bitmap_left,
          startY + face->ascent - slot->bitmap_top, mask);
  }
  std::free(placed);
  return nullptr;
}
