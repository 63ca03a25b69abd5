// The software compositor: draws recorded operations into a 32-bit pixel
// buffer, within one clipping rectangle at a time.
//
// Each blend is rounded once, to the nearest level:
//   out = round(src * k / 255^2 + dst * (1 - k / 255^2))
// with k = alpha * opacity (Blend::Alpha) or 255 * opacity (Blend::Opacity).
#pragma once

#include <cstdint>

#include "core/types.h"

// A back screen in memory: 0xFFRRGGBB words (the top byte is written as
// 0xFF and never read), `pitch` words a row.
struct BackScreen {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

// Draws ops[0, count) in order, each clipped to `clip` and to the back
// screen.
// Operations whose texture has no pixels draw nothing. What lies under an
// operation that covers the clip wholly and opaquely is not drawn at all.
void Composite(const BackScreen& backScreen, const DrawOp* ops, int count, const Rect& clip);

// The rectangle an operation may draw in: its target, cut to its texture's
// size. Empty for an operation that draws nothing.
Rect OpArea(const DrawOp& op);
// The first of ops[0, count) whose pixels can show within `clip`: the last
// that covers the clip wholly and opaquely (a clear, or a texture copied at
// full opacity), else 0. Every operation before it is drawn over.
int FirstShown(const DrawOp* ops, int count, const Rect& clip);
