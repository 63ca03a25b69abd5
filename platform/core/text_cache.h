// Rendered texts, kept so that a steady frame rasterises nothing: keyed by
// the text's code-page-932 bytes and its colour value, the least recently
// drawn going first when every slot is taken.
#pragma once

#include <string_view>

#include "core/types.h"

inline constexpr int kTextCacheSlots = 64;

// Whether the text in this colour is cached (it is then the most recently
// drawn); `texture` is what was stored, null for a text with no visible
// glyph or one that failed to rasterise (said once, then drawn as nothing).
bool TextCacheFind(std::string_view bytes, int color, Texture** texture);
// Stores a text in a free slot or the least recently drawn one; the
// texture that slot held is released (core/texture.h).
void TextCacheStore(std::string_view bytes, int color, Texture* texture);
// Releases every cached texture and empties the cache (a new font size,
// EndKit).
void TextCacheEmpty();

