// Text in the browser: the default font, IPAGothic (the face the Linux kit
// finds for its pattern), fetched beside the page and drawn with FreeType
// built to wasm by the Linux kit's own rasteriser (freetype/glyphs.h): to
// the pixel as on Linux. The mask the core colours and caches
// (core/backend.h).
//
// The font comes in slices (font_slices.h): its base when the kit starts,
// and a slice of outlines the first time a text needs one of its glyphs,
// before that text is rasterised. A slice that cannot be fetched is said
// once; its glyphs then draw empty, at their advances.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/cp932.h"
#include "core/log.h"
#include "freetype/glyphs.h"
#include "web/fetch.h"
#include "web/font_slices.h"

namespace {

// The font's base, installed beside the pages, its slices beside it.
constexpr const char* kFontPath = "font/ipag.base";

struct Text {
  FontSlices font;  // the font file the face reads, as its slices come in
  GlyphFace* face = nullptr;
  std::vector<char> utf8;             // a text's reading, kept between texts
  std::vector<uint32_t> characters;   // its code points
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

// Fetches and lays in a slice; a failure is said, once for the slice.
void FetchSlice(uint16_t number) {
  char name[32];
  FontSliceName(number, name, sizeof name);
  unsigned char* bytes = nullptr;
  size_t size = 0;
  const char* failed = WebFetch(name, &bytes, &size);
  if (!failed) failed = FontSliceLay(bytes, size, &text.font);
  std::free(bytes);
  if (failed) {
    text.font.state[number] = 2;
    KitError("cannot fetch the font's slice '%s': %s; its characters draw empty", name, failed);
  }
}

// Every slice the characters' glyphs are in, fetched before they are drawn.
void FetchSlicesFor(const std::vector<uint32_t>& characters) {
  for (uint32_t c : characters) {
    const uint16_t number = FontSliceOf(text.font, GlyphFaceGlyph(text.face, c));
    if (number != kFontInBase && text.font.state[number] == 0) FetchSlice(number);
  }
}

}  // namespace

bool BackendFontStart(int size) {
  text = Text{};
  unsigned char* bytes = nullptr;
  size_t length = 0;
  const char* failed = WebFetch(kFontPath, &bytes, &length);
  if (!failed) failed = FontBaseRead(bytes, length, &text.font);
  std::free(bytes);
  if (!failed) {
    text.face = GlyphFaceOpen(text.font.file.data(), text.font.file.size(), 0, size, &failed);
  }
  if (failed) {
    KitError("cannot open the font '%s': %s", kFontPath, failed);
    BackendFontEnd();
    return false;
  }
  return true;
}

void BackendFontEnd() {
  GlyphFaceClose(text.face);
  text = Text{};
}

bool BackendFontSize(int size) {
  const char* failed = nullptr;
  if (GlyphFaceSize(text.face, size, &failed)) return true;
  KitError("SetFontSize: %s", failed);
  return false;
}

const char* BackendFontName() { return kFontPath; }

const char* BackendRasterise(std::string_view bytes, TextMask* mask) {
  text.utf8.resize(bytes.size() * kCp932Utf8PerByte + 1);
  Cp932ToUtf8(bytes.data(), bytes.size(), text.utf8.data(), text.utf8.size());
  CodePoints(text.utf8.data(), &text.characters);
  if (text.characters.empty()) return nullptr;
  FetchSlicesFor(text.characters);
  for (uint32_t c : text.characters) {
    if (!GlyphFaceHas(text.face, c)) {
      mask->missing = c;
      break;
    }
  }
  GlyphMask glyphs;
  const char* failed = GlyphRasterise(text.face, text.characters.data(), text.characters.size(),
                                      &glyphs);
  mask->ink = glyphs.ink;
  mask->width = glyphs.width;
  mask->height = glyphs.height;
  return failed;
}
