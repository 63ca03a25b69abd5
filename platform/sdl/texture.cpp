// Textures (see texture.h).
#include "texture.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/frame.h"
#include "core/text_cache.h"

namespace {

struct Textures {
  SDL_Renderer* renderer = nullptr;
  std::vector<Texture*> released;  // waiting until no recorded frame names them
};

Textures textures;

// SDL's OpenGL renderers create and fill a texture without asking OpenGL
// whether that worked (SDL checks only in a debug context): a texture the
// driver could not allocate (GL_OUT_OF_MEMORY) came back as a texture that
// draws nothing. Asks OpenGL here. Returns true, with SDL's error set, when
// the last texture calls failed; `drain` clears errors left over before them.
using GlGetErrorFn = unsigned (*)();

GlGetErrorFn GlGetError() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(textures.renderer, &info) != 0 ||
      std::strncmp(info.name, "opengl", 6) != 0) {
    return nullptr;
  }
  return reinterpret_cast<GlGetErrorFn>(SDL_GL_GetProcAddress("glGetError"));
}

bool GlFailed(GlGetErrorFn getError, bool drain) {
  if (!getError) return false;
  constexpr unsigned kNoError = 0, kOutOfMemory = 0x0505;
  unsigned first = kNoError;
  for (int i = 0; i < 16; ++i) {  // a lost context may report for ever
    const unsigned error = getError();
    if (error == kNoError) break;
    if (first == kNoError) first = error;
  }
  if (drain || first == kNoError) return false;
  if (first == kOutOfMemory) {
    SDL_SetError("the graphics driver is out of memory (GL_OUT_OF_MEMORY)");
  } else {
    SDL_SetError("the graphics driver reported OpenGL error 0x%04X", first);
  }
  return true;
}

// A static texture of the renderer holding the pixels; null, with SDL's
// error set, when it could not be made.
SDL_Texture* Upload(const uint32_t* pixels, int width, int height, PixelLayout layout) {
  const Uint32 format = layout == PixelLayout::Rgba   ? SDL_PIXELFORMAT_RGBA32
                        : layout == PixelLayout::Argb ? SDL_PIXELFORMAT_ARGB8888
                                                      : SDL_PIXELFORMAT_RGB888;
  const GlGetErrorFn getError = GlGetError();
  GlFailed(getError, true);
  SDL_Texture* texture =
      SDL_CreateTexture(textures.renderer, format, SDL_TEXTUREACCESS_STATIC, width, height);
  if (!texture) return nullptr;
  if (SDL_UpdateTexture(texture, nullptr, pixels, width * 4) != 0 || GlFailed(getError, false)) {
    SDL_DestroyTexture(texture);
    return nullptr;
  }
  // Blending and opacity are set per draw; blended by default (text, translucent pictures).
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return texture;
}

// The compositor's words, 0xAARRGGBB, rewritten in place.
void ToArgbWords(uint32_t* pixels, size_t count, PixelLayout layout) {
  if (layout == PixelLayout::Argb) return;
  if (layout == PixelLayout::Rgb) {
    for (size_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    return;
  }
  auto* bytes = reinterpret_cast<unsigned char*>(pixels);
  for (size_t i = 0; i < count; ++i, bytes += 4) {
    pixels[i] = (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[0]} << 16) |
                (uint32_t{bytes[1]} << 8) | bytes[2];
  }
}

void Destroy(Texture* texture) {
  if (texture->native) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture->native));
  std::free(texture->pixels);
  delete texture;
}

}  // namespace

void TexturesStart(SDL_Renderer* renderer) {
  textures.renderer = renderer;
  textures.released.reserve(kTextCacheSlots);
}

void TexturesEnd() {
  for (Texture* texture : textures.released) Destroy(texture);
  textures = Textures{};
}

bool TexturesOnGpu() { return textures.renderer != nullptr; }

Texture* MakeTexture(uint32_t* pixels, int width, int height, PixelLayout layout) {
  Texture* texture = new (std::nothrow) Texture;
  if (!texture) {
    std::free(pixels);
    SDL_OutOfMemory();
    return nullptr;
  }
  texture->width = width;
  texture->height = height;
  if (!textures.renderer) {
    ToArgbWords(pixels, static_cast<size_t>(width) * static_cast<size_t>(height), layout);
    texture->pixels = pixels;
    return texture;
  }
  texture->native = Upload(pixels, width, height, layout);
  std::free(pixels);
  if (!texture->native) {
    delete texture;
    return nullptr;
  }
  return texture;
}

void ReleaseTexture(Texture* texture) {
  if (!texture) return;
  if (FrameNames(texture)) {
    textures.released.push_back(texture);
  } else {
    Destroy(texture);
  }
}

void DestroyReleasedTextures() {
  auto& released = textures.released;
  for (size_t i = 0; i < released.size();) {
    if (FrameNames(released[i])) {
      ++i;
      continue;
    }
    Destroy(released[i]);
    released[i] = released.back();
    released.pop_back();
  }
}
