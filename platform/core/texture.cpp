// Textures (see texture.h).
#include "core/texture.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "core/recorder.h"
#include "core/region_cache.h"

namespace {

struct Textures {
  std::vector<Texture*> released;  // waiting until no recorded frame names them
};

// Never destroyed, as the picture table (core/pictures.cpp): textures
// waiting here stay reachable when exit() ends the process.
Textures& textures = *new Textures;

void Destroy(Texture* texture) {
  RegionCacheForget(texture);
  std::free(texture->pixels);
  delete texture;
}

}  // namespace

// Destroyed without asking the recorder, hence the rule in texture.h that recorded frames are
// forgotten first.
void TexturesEnd() {
  for (Texture* texture : textures.released) Destroy(texture);
  textures.released.clear();
}

Texture* MakeTexture(uint32_t* pixels, int width, int height, PixelLayout layout) {
  Texture* texture = new (std::nothrow) Texture;
  if (!texture) {
    // The pixels were handed over, so they are freed here too.
    std::free(pixels);
    return nullptr;
  }
  if (layout == PixelLayout::Rgba) {
    const size_t count = size_t(width) * size_t(height);
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    for (size_t i = 0; i < count; ++i, bytes += 4) {
      // Each word's four bytes are read before that word is overwritten, so the rewrite works in
      // place; bytes 11 22 33 44 (R G B A) become 0x44112233.
      pixels[i] = (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[0]} << 16) |
                  (uint32_t{bytes[1]} << 8) | bytes[2];
    }
  }
  texture->width = width;
  texture->height = height;
  texture->pixels = pixels;
  return texture;
}

void ReleaseTexture(Texture* texture) {
  if (!texture) return;
  // Not named by any recorded frame: destroyed at once, else kept until DestroyReleasedTextures
  // finds it unnamed.
  if (!RecorderUses(texture)) {
    Destroy(texture);
    return;
  }
  textures.released.push_back(texture);
}

void DestroyReleasedTextures() {
  auto& released = textures.released;
  for (size_t i = 0; i < released.size();) {
    if (RecorderUses(released[i])) {
      ++i;
      continue;
    }
    Destroy(released[i]);
    // The last entry moves into slot i and i is not advanced, so the moved one is checked next;
    // order is not kept.
    released[i] = released.back();
    released.pop_back();
  }
}
