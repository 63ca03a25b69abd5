// Text in the default font (see text.h).
#include "core/text.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/backend.h"
#include "core/blend.h"
#include "core/colour.h"
#include "core/config.h"
#include "core/log.h"
#include "core/recorder.h"
#include "core/text_cache.h"
#include "core/texture.h"
#include "kit.h"
#include "kit_test.h"

namespace {

struct Text {
  int size = kDefaultFontSize;
  bool fontOpen = false;
  bool missingSaid = false;  // a character the font lacks is said once
  long rasterised = 0;
};

Text text;

// The mask coloured: the colour where a glyph's pixel is, transparent
// elsewhere. Null when there is no memory (the mask is freed either way).
Texture* Colour(TextMask& mask, int color) {
  const size_t count = size_t(mask.width) * size_t(mask.height);
  auto* words = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
  if (words) {
    const Rgb colour = DecodeColor(color);
    const uint32_t ink =
        0xFF000000u | (uint32_t{colour.r} << 16) | (uint32_t{colour.g} << 8) | colour.b;
    for (size_t i = 0; i < count; ++i) words[i] = mask.ink[i] ? ink : 0;
  }
  std::free(mask.ink);
  mask.ink = nullptr;
  return words ? MakeTexture(words, mask.width, mask.height, PixelLayout::Argb) : nullptr;
}

// Rasterises a text in a colour. Null for a text with no visible glyph or
// one that failed (said: it is cached as nothing, so said once).
Texture* Rasterise(std::string_view bytes, int color) {
  ++text.rasterised;
  TextMask mask;
  const char* failed = BackendRasterise(bytes, &mask);
  if (mask.missing) {
    KitErrorOnce(text.missingSaid,
                 "DrawString: no font has a glyph for U+%04X; the font '%s' draws an empty box",
                 static_cast<unsigned>(mask.missing), BackendFontName());
  }
  if (failed) {
    std::free(mask.ink);
    KitError("DrawString: cannot rasterise text: %s", failed);
    return nullptr;
  }
  if (!mask.ink || mask.width <= 0 || mask.height <= 0) {
    std::free(mask.ink);
    return nullptr;
  }
  Texture* texture = Colour(mask, color);
  if (!texture) KitError("DrawString: cannot rasterise text: no memory");
  return texture;
}

// Recorded at (x, y): blended by its own alpha at the current opacity.
void RecordText(const Texture& texture, int x, int y) {
  DrawOp op;
  op.texture = &texture;
  op.blend = Blend::Alpha;
  op.opacity = static_cast<uint8_t>(CurrentBlend().alpha);
  op.target = Rect{x, y, texture.width, texture.height};
  RecordOp(op);
}

}  // namespace

void TextStart() {
  text.fontOpen = BackendFontStart(text.size);
  text.missingSaid = false;
  text.rasterised = 0;
}

void TextEnd() {
  TextCacheEmpty();
  if (text.fontOpen) BackendFontEnd();
  text = Text{};
}

int SetFontSize(int size) {
  if (size <= 0) {
    KitError("SetFontSize: %d is not a size", size);
    return -1;
  }
  if (size == text.size) return 0;
  // Before InitKit, or without a font: taken when the font opens.
  if (text.fontOpen && !BackendFontSize(size)) return -1;
  text.size = size;
  TextCacheEmpty();  // every cached text has the old size
  return 0;
}

int DrawString(int x, int y, const char* string, int color, int edgeColor) {
  (void)edgeColor;  // the default font has no edge
  if (KitRefuse("DrawString")) return -1;
  if (!string) {
    KitError("DrawString: no text given");
    return -1;
  }
  if (!*string) return 0;          // nothing to draw, no failure
  if (!text.fontOpen) return -1;   // InitKit said that no font could be opened
  const std::string_view bytes(string);
  Texture* texture = nullptr;
  if (!TextCacheFind(bytes, color, &texture)) {
    texture = Rasterise(bytes, color);
    TextCacheStore(bytes, color, texture);
  }
  if (texture) RecordText(*texture, x, y);
  return 0;
}

long TestTextRasterCount() {
  return text.rasterised;
}
const char* TestFontName() {
  return text.fontOpen ? BackendFontName() : nullptr;
}
