// The blend mode SetBlendMode sets, in force until the next call, and how a
// draw resolves against it.
#pragma once

#include "core/types.h"

struct BlendState {
  int mode = 0;     // kBlendNone or kBlendAlpha
  int alpha = 255;  // the opacity, 0..255; 255 under kBlendNone
};

BlendState CurrentBlend();
void BlendReset();  // kBlendNone, as at start

// How a picture drawn now puts its pixels: `transparent` honours its own
// alpha; part opacity blends its colours (alpha ignored) when it does not.
// A picture with no alpha to honour (`opaque`) is copied at full opacity.
Blend PictureBlend(int transparent, bool opaque);
