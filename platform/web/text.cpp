// Text in the browser: the default font, IPAGothic (the face the Linux kit
// finds for its pattern), fetched beside the page and drawn with FreeType
// built to wasm by the Linux kit's own rasteriser (freetype/glyphs.h): to
// the pixel as on Linux. The mask the core colours and caches
// (core/backend.h).
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/backend.h"
#include "core/cp932.h"
#include "core/log.h"
#include "fetch.h"
#include "freetype/glyphs.h"

namespace {

// The font file, installed beside the pages.
constexpr const char* kFontPath = "font/ipag.ttf";

struct Text {
  unsigned char* file = nullptr;  // the font file's bytes, while the face is open
  size_t fileSize = 0;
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

}  // namespace

bool BackendFontStart(int size) {
  text = Text{};
  const char* failed = WebFetch(kFontPath, &text.file, &text.fileSize);
  if (!failed) text.face = GlyphFaceOpen(text.file, text.fileSize, 0, size, &failed);
  if (failed) {
    KitError("cannot open the font '%s': %s", kFontPath, failed);
    BackendFontEnd();
    return false;
  }
  return true;
}

void BackendFontEnd() {
  GlyphFaceClose(text.face);
  std::free(text.file);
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
