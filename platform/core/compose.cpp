// The back screen's part of the flip (see compose.h).
#include "core/compose.h"

#include <cstddef>

#include "core/log.h"
#include "core/recorder.h"
#include "core/region_cache.h"
#include "core/texture.h"

namespace {

Rect Whole(const BackScreen& backScreen) {
  return Rect{0, 0, backScreen.width, backScreen.height};
}

// Composites only the ops recorded after RecorderDrawn's mark, over the whole back screen, on top
// of what earlier composites left there.
void CompositePending(const BackScreen& backScreen) {
  const int drawn = RecorderDrawn();
  Composite(backScreen, RecorderOps() + drawn, RecorderCount() - drawn, Whole(backScreen));
}

}  // namespace

Composed ComposeFrame(const BackScreen& backScreen, bool damageReachesWindow) {
  Composed drawn;
  // An unchanged frame returns with `changed` false and no damage, and the back screen is left as
  // it is.
  if (RecorderUnchanged()) return drawn;
  drawn.changed = true;
  const Rect* damage = nullptr;
  int count = 0;
  // Rectangles are worked one by one only when the caller says damage reaches the window and the
  // recorder gives a damage list; otherwise the pending ops are drawn over the whole screen and no
  // damage is returned.
  if (damageReachesWindow && RecorderDamage(&damage, &count)) {
    for (int d = 0; d < count; ++d) {
      // A damaged rectangle the region cache can restore from the shown and current ops is
      // skipped; any other is recomposited from every op of the frame.
      if (RegionCacheRestore(backScreen, RecorderShownOps(), RecorderShownCount(), RecorderOps(),
                             RecorderCount(), damage[d])) {
        continue;
      }
      Composite(backScreen, RecorderOps(), RecorderCount(), damage[d]);
    }
    drawn.damage = damage;
    drawn.count = count;
  } else {
    CompositePending(backScreen);
  }
  return drawn;
}

void FramePresented(bool presented) {
  if (presented) RecorderPresented();
  RecorderNext();
  DestroyReleasedTextures();
}

void ComposeShownAgain(const BackScreen& backScreen) {
  const Rect whole = Whole(backScreen);
  // Clearing first means the repaint does not depend on what the back screen held before the shown
  // frame's ops are drawn over it.
  const DrawOp clear{nullptr, whole, Blend::Clear, 255, {}};
  Composite(backScreen, &clear, 1, whole);
  Composite(backScreen, RecorderShownOps(), RecorderShownCount(), whole);
  RecorderRepainted();
}

int ReadBackScreen(const BackScreen& backScreen, int x, int y, int w, int h, uint32_t* pixels) {
  Rect inside;
  // The rectangle must lie wholly inside the back screen: 10 x 10 at (795, 0) on an 800-wide
  // screen intersects as 5 x 10 and fails.
  if (w <= 0 || h <= 0 || !Intersect(Rect{x, y, w, h}, Whole(backScreen), &inside) ||
      inside.w != w || inside.h != h) {
    KitError("cannot read the back screen: %d x %d at (%d, %d) is not inside it", w, h, x, y);
    return -1;
  }
  // The pending ops are composited first so the read sees everything drawn so far, and the mark
  // then moves so they are not composited again.
  CompositePending(backScreen);
  RecorderDrawnNow();
  for (int row = 0; row < h; ++row) {
    const uint32_t* from =
        backScreen.pixels + std::size_t(y + row) * std::size_t(backScreen.pitch) + std::size_t(x);
    uint32_t* to = pixels + std::size_t(row) * std::size_t(w);
    // Every copied word gets its alpha byte set to 0xFF.
    for (int col = 0; col < w; ++col) to[col] = from[col] | 0xFF000000u;
  }
  return 0;
}
