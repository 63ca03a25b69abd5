// The text cache (see text_cache.h).
#include "core/text_cache.h"

#include <cstdint>
#include <string>

#include "core/texture.h"

namespace {

// A slot is free while lastUse is 0; the clock is incremented before each stamp, so every filled
// slot holds at least 1.
struct CachedText {
  std::string bytes;  // the code-page-932 text as drawn
  int color = 0;
  Texture* texture = nullptr;
  uint64_t lastUse = 0;  // 0: the slot is free
};

struct TextCache {
  CachedText slots[kTextCacheSlots];
  uint64_t clock = 0;
};

TextCache cache;

}  // namespace

bool TextCacheFind(std::string_view bytes, int color, Texture** texture) {
  for (CachedText& slot : cache.slots) {
    // Free slots are skipped by lastUse, so a stored null texture is still a hit.
    if (slot.lastUse != 0 && slot.color == color && slot.bytes == bytes) {
      slot.lastUse = ++cache.clock;
      *texture = slot.texture;
      return true;
    }
  }
  return false;
}

void TextCacheStore(std::string_view bytes, int color, Texture* texture) {
  CachedText* oldest = &cache.slots[0];
  for (CachedText& slot : cache.slots) {
    // The smallest stamp wins: a free slot's 0 beats any filled one, and ties keep the earliest,
    // so an empty cache fills from slot 0.
    if (slot.lastUse < oldest->lastUse) oldest = &slot;
  }
  ReleaseTexture(oldest->texture);
  oldest->bytes.assign(bytes);
  oldest->color = color;
  oldest->texture = texture;
  oldest->lastUse = ++cache.clock;
}

void TextCacheEmpty() {
  for (CachedText& slot : cache.slots) ReleaseTexture(slot.texture);
  cache = TextCache{};
}
