// Textures, made from pixels for whichever way the kit draws: kept in memory
// for the compositor (lean path), or uploaded to SDL's renderer
// (accelerated path). A texture released while a recorded frame still names
// it is destroyed after a later flip, once none does.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/types.h"

// `renderer`: the accelerated path's; null where the compositor draws.
void TexturesStart(SDL_Renderer* renderer);
// Destroys every texture released; the recorded frames must be forgotten first.
void TexturesEnd();
bool TexturesOnGpu();

// How the words handed to MakeTexture hold their pixels.
enum class PixelLayout {
  Rgba,  // R G B A bytes in memory order, as decoded
  Argb,  // 0xAARRGGBB words
  Rgb,   // 0x00RRGGBB words: opaque, no alpha
};

// A texture of the pixels, which it takes over (a malloc'd block of
// width * height words, freed here or kept). Null, with SDL's error set,
// when it cannot be made.
Texture* MakeTexture(uint32_t* pixels, int width, int height, PixelLayout layout);
void ReleaseTexture(Texture* texture);
// Destroys the textures released that no recorded frame names any more.
void DestroyReleasedTextures();
