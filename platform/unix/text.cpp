// Text: code-page-932 bytes converted to UTF-8 and rasterised with FreeType
// (freetype/glyphs.h, the web kit's rasteriser too) into the mask the core
// colours and caches (core/backend.h). Each character is drawn by the face
// font.h gives for it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/backend.h"
#include "core/cp932.h"
#include "freetype/glyphs.h"
#include "unix/font.h"

namespace {

// A stretch of the text drawn by one face: characters [begin, end).
struct Run {
  size_t begin = 0;
  size_t end = 0;
  int face = 0;
};

// A text's reading and its runs, kept between texts.
struct Text {
  std::vector<char> utf8;
  std::vector<uint32_t> characters;  // its code points
  std::vector<Run> runs;
  std::vector<GlyphMask> parts;  // each run's mask, while the runs are joined
};

Text text;

// Decodes valid UTF-8 (as Cp932ToUtf8 writes it) into code points.
void CodePoints(const char* utf8, std::vector<uint32_t>* out) {
  out->clear();
  for (size_t at = 0; utf8[at];) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra && utf8[at]; ++i) c = (c << 6) | (utf8[at++] & 0x3F);
    out->push_back(c);
  }
}

// Splits the characters into runs by the face that draws each. A character
// no face has stays with the default face (an empty box); the first of
// them is told in `missing`.
void SplitByFace(const std::vector<uint32_t>& characters, std::vector<Run>* runs,
                 uint32_t* missing) {
  runs->clear();
  for (size_t i = 0; i < characters.size(); ++i) {
    int face = FaceFor(characters[i]);
    if (face < 0) {
      if (!*missing) *missing = characters[i];
      face = 0;
    }
    if (!runs->empty() && runs->back().face == face) {
      runs->back().end = i + 1;
    } else {
      runs->push_back(Run{i, i + 1, face});
    }
  }
}

// Rasterises each run in its own face and joins them side by side in one
// mask, on one baseline: each run's mask is placed its face's ascent below
// the line's top, the line's ascent being the greatest of its runs' faces'.
// Null on success; the reason otherwise.
const char* JoinRuns(TextMask* mask) {
  const char* failed = nullptr;
  int width = 0, height = 0, ascent = 0;
  for (const Run& run : text.runs) ascent = std::max(ascent, GlyphFaceAscent(FaceGlyphs(run.face)));
  text.parts.clear();
  for (const Run& run : text.runs) {
    GlyphFace* face = FaceGlyphs(run.face);
    GlyphMask part;
    failed = GlyphRasterise(face, text.characters.data() + run.begin, run.end - run.begin, &part);
    if (failed) break;
    text.parts.push_back(part);
    width += part.width;
    height = std::max(height, ascent - GlyphFaceAscent(face) + part.height);
  }
  if (!failed) {
    mask->ink = static_cast<unsigned char*>(std::calloc(size_t(width) * size_t(height), 1));
    if (!mask->ink) failed = "no memory";
  }
  if (!failed) {
    mask->width = width;
    mask->height = height;
    int x = 0;
    for (size_t i = 0; i < text.parts.size(); ++i) {
      const GlyphMask& part = text.parts[i];
      const int y = ascent - GlyphFaceAscent(FaceGlyphs(text.runs[i].face));
      for (int row = 0; row < part.height; ++row) {
        std::memcpy(mask->ink + size_t(y + row) * size_t(width) + size_t(x),
                    part.ink + size_t(row) * size_t(part.width), size_t(part.width));
      }
      x += part.width;
    }
  }
  for (GlyphMask& part : text.parts) std::free(part.ink);
  text.parts.clear();
  return failed;
}

}  // namespace

bool BackendFontStart(int size) { return FontsStart(size); }
void BackendFontEnd() {
  FontsEnd();
  text = Text{};
}
bool BackendFontSize(int size) { return SetFacesSize(size); }
const char* BackendFontName() { return DefaultFaceFile(); }

const char* BackendRasterise(std::string_view bytes, TextMask* mask) {
  text.utf8.resize(bytes.size() * kCp932Utf8PerByte + 1);
  Cp932ToUtf8(bytes.data(), bytes.size(), text.utf8.data(), text.utf8.size());
  CodePoints(text.utf8.data(), &text.characters);
  if (text.characters.empty()) return nullptr;
  SplitByFace(text.characters, &text.runs, &mask->missing);
  if (text.runs.size() > 1) return JoinRuns(mask);
  GlyphMask glyphs;
  const char* failed = GlyphRasterise(FaceGlyphs(text.runs[0].face), text.characters.data(),
                                      text.characters.size(), &glyphs);
  mask->ink = glyphs.ink;
  mask->width = glyphs.width;
  mask->height = glyphs.height;
  return failed;
}
