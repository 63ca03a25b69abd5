// The back screen's part of the flip (see screen.h).
#include "core/screen.h"

#include <cstddef>

#include "core/log.h"
#include "core/recorder.h"
#include "core/region_cache.h"
#include "core/texture.h"

namespace {

// Draws the recorded frame into the canvas at the flip. A frame equal to the one on screen is
// skipped. Otherwise each damaged rectangle is either restored from the region cache or composited
// anew, or the operations not yet drawn are composited whole. FlipEnd follows FlipDraw and makes
// the frame the one on screen. ReadCanvas draws pending operations early and marks them drawn, so
// the flip does not draw them twice.
Rect Whole(const Canvas& canvas) { return Rect{0, 0, canvas.width, canvas.height}; }

void CompositePending(const Canvas& canvas) {
  // The first `drawn` operations are already in the back screen from a read-back, so only the rest
  // are composited.
  const int drawn = RecorderDrawn();
  Composite(canvas, RecorderOps() + drawn, RecorderCount() - drawn, Whole(canvas));
}

}  // namespace

FlipDrawn FlipDraw(const Canvas& canvas, bool damageReachesWindow) {
  FlipDrawn drawn;
  if (RecorderUnchanged()) return drawn;
  drawn.changed = true;
  const Rect* damage = nullptr;
  int count = 0;
  if (damageReachesWindow && RecorderDamage(&damage, &count)) {
    for (int d = 0; d < count; ++d) {
      // The restore runs before the rectangle is composited, while the back screen still holds the
      // shown state it may keep.
      if (RegionCacheRestore(canvas, RecorderShownOps(), RecorderShownCount(), RecorderOps(),
                             RecorderCount(), damage[d])) {
        continue;
      }
      Composite(canvas, RecorderOps(), RecorderCount(), damage[d]);
    }
    drawn.damage = damage;
    drawn.count = count;
  } else {
    CompositePending(canvas);
  }
  return drawn;
}

void FlipEnd(bool presented) {
  if (presented) RecorderPresented();
  RecorderNext();
  DestroyReleasedTextures();
}

void RedrawShown(const Canvas& canvas) {
  const Rect whole = Whole(canvas);
  // Clearing first keeps the shown operations from building on pixels drawn since that frame.
  const DrawOp clear{nullptr, whole, Blend::Clear, 255, {}};
  Composite(canvas, &clear, 1, whole);
  Composite(canvas, RecorderShownOps(), RecorderShownCount(), whole);
  RecorderRepainted();
}

int ReadCanvas(const Canvas& canvas, int x, int y, int w, int h, uint32_t* pixels) {
  Rect inside;
  if (w <= 0 || h <= 0 || !Intersect(Rect{x, y, w, h}, Whole(canvas), &inside) || inside.w != w ||
      inside.h != h) {
    KitError("cannot read the back screen: %d x %d at (%d, %d) is not inside it", w, h, x, y);
    return -1;
  }
  CompositePending(canvas);
  RecorderDrawnNow();
  for (int row = 0; row < h; ++row) {
    const uint32_t* from = canvas.pixels + std::size_t(y + row) * std::size_t(canvas.pitch) + std::size_t(x);
    uint32_t* to = pixels + std::size_t(row) * std::size_t(w);
    // Alpha is forced to 255, so every word read back is opaque 0xFFRRGGBB.
    for (int col = 0; col < w; ++col) to[col] = from[col] | 0xFF000000u;
  }
  return 0;
}
