// Textures: pictures and rendered texts as the compositor reads them, kept
// in memory. A texture released while a recorded frame still names it is
// destroyed after a later flip, once none does.
#pragma once

#include <cstdint>

#include "core/types.h"

// Destroys every texture released; the recorded frames must be forgotten first.
void TexturesEnd();

// How the words handed to MakeTexture hold their pixels.
enum class PixelLayout {
  Rgba,  // R G B A bytes in memory order, as decoded
  Argb,  // 0xAARRGGBB words
};

// A texture of the pixels, which it takes over (a malloc'd block of
// width * height words, rewritten in place as 0xAARRGGBB words and kept).
// Null when there is no memory for it (the pixels are freed).
Texture* MakeTexture(uint32_t* pixels, int width, int height, PixelLayout layout);
void ReleaseTexture(Texture* texture);
// Destroys the textures released that no recorded frame names any more.
void DestroyReleasedTextures();
