// SetBlendMode and the state it sets (see blend.h).
#include "core/blend.h"

#include "core/log.h"
#include "kit.h"

namespace {

BlendState blend;

}  // namespace

BlendState CurrentBlend() {
  return blend;
}
void BlendReset() {
  blend = BlendState{};
}

// The picture's own alpha is honoured only when it has alpha to honour; otherwise any opacity
// below 255 blends its colours, and full opacity copies.
Blend PictureBlend(int transparent, bool opaque) {
  const bool partOpacity = blend.alpha < 255;
  if (transparent && !opaque) return Blend::Alpha;
  return partOpacity ? Blend::Opacity : Blend::Copy;
}

int SetBlendMode(int mode, int param) {
  if (mode != kBlendNone && mode != kBlendAlpha) {
    KitError("SetBlendMode: unknown mode %d", mode);
    // An unknown mode leaves the current state unchanged.
    return -1;
  }
  blend.mode = mode;
  // kBlendNone forces 255 whatever `param` is; kBlendAlpha clamps it, so 300 gives 255 and -5
  // gives 0.
  blend.alpha = mode == kBlendNone ? 255 : param < 0 ? 0 : param > 255 ? 255 : param;
  return 0;
}
