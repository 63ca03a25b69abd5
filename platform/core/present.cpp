// The flip and the window's content (see present.h).
#include "core/present.h"

#include "core/backend.h"
#include "core/compose.h"
#include "core/config.h"
#include "core/log.h"
#include "core/pacing.h"
#include "core/recorder.h"
#include "core/reports.h"
#include "core/view.h"
#include "kit.h"
#include "kit_test.h"

namespace {

struct Present {
  bool placed = false;       // the window is there to place the drawing area in
  long presents = 0;         // frames sent since InitKit
  long presentedPixels = 0;  // pixels the last present sent
};

Present present;

// Fits the drawing area into the window's present size (core/view.h), and
// lets the backend scale for it.
void PlaceDrawingArea() {
  int width = 0, height = 0;
  BackendWindowSize(&width, &height);
  ViewResize(width, height, Config().width, Config().height);
  BackendPlaced();
}

// Rectangles alone are sent where each reaches the window as the whole
// would: pixel for pixel, scaled by a whole number (nearest pixel), or
// through a backend that scales whatever it is given. A smooth scale
// blends each pixel with its neighbours, so the whole is sent then.
bool DamageReachesWindow() {
  return ViewOneToOne() || ViewPlace().whole || BackendRectsAtAnyScale();
}

void PresentWhole() {
  present.presentedPixels = BackendPresentWhole();
  ++present.presents;
}

}  // namespace

void PresentStart() {
  present = Present{};
  present.placed = true;
  PlaceDrawingArea();
  PacingStart(BackendRefreshHz());
}

void PresentEnd() {
  ViewEnd();
  present = Present{};
}

void ReportContentLost() {
  RecorderInvalidate();
}

void ReportWindowResized() {
  RecorderInvalidate();
  if (present.placed) PlaceDrawingArea();
}

void PresentShownAgain() {
  if (!KitRunning()) return;
  ComposeShownAgain(BackendBackScreen());
  PresentWhole();
}

int FlipScreen() {
  if (KitRefuse("FlipScreen")) return -1;
  const Composed drawn = ComposeFrame(BackendBackScreen(), DamageReachesWindow());
  if (drawn.changed) {
    if (drawn.damage) {
      present.presentedPixels = BackendPresentRects(drawn.damage, drawn.count);
      ++present.presents;
    } else {
      PresentWhole();
    }
  }
  FramePresented(drawn.changed);
  // The present may or may not have waited for the display's refresh: the
  // rest of the period is slept, so the loop never spins a core. The
  // backend hears of every flip's wait, none included: where the frame is
  // shown only once the program hands control back (the browser), it waits
  // for that even when the flip is due now.
  BackendSleep(PaceFlipWaitNs());
  return 0;
}

void TestSetPacing(bool on) {
  SetPacing(on);
}
long TestPresentCount() {
  return present.presents;
}
long TestLastPresentPixels() {
  return present.presentedPixels;
}

int TestReadPixels(int x, int y, int w, int h, uint32_t* pixels) {
  if (KitRefuse("TestReadPixels")) return -1;
  return ReadBackScreen(BackendBackScreen(), x, y, w, h, pixels);
}
