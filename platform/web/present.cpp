// The back screen and how it reaches the window, the page's canvas
// (core/backend.h).
//
// The core's compositor draws into the back screen, a block of 0xFFRRGGBB
// words in the program's memory. A flip uploads what changed into the
// back screen's copy (a WebGL2 texture: texSubImage2D of each damaged
// rectangle; without WebGL2, or once its context is lost (kit_library.js,
// loseGl), a canvas of the drawing area's size, by
// putImageData) and draws that copy over the canvas's drawing buffer,
// where the view places it: nearest pixel at a whole-number device-pixel
// ratio, smoothly otherwise. Either way the colours reach the canvas
// unchanged: no colour management, every pixel opaque.
//
// The flip's wait is the browser's next animation frame: the program's
// loop is suspended there (ASYNCIFY) and the page draws, takes its events
// and goes on.
#include <cstdlib>

#include "core/backend.h"
#include "core/log.h"
#include "core/view.h"
#include "web/web.h"

namespace {

struct Present {
  BackScreen backScreen;
  int kind = 0;  // what kit_screen_start gave: 1 WebGL2, 2 a 2D canvas
};

Present present;

void Upload(const Rect& r) {
  kit_screen_upload(present.backScreen.pixels, present.backScreen.pitch, r.x, r.y, r.w, r.h);
}

}  // namespace

bool BackScreenStart(const KitConfig& config) {
  auto* pixels = static_cast<uint32_t*>(
      std::calloc(size_t(config.width) * size_t(config.height), sizeof(uint32_t)));
  if (!pixels) {
    KitError("cannot make the back screen (%d x %d, 32 bits): no memory", config.width,
             config.height);
    return false;
  }
  present.backScreen = BackScreen{pixels, config.width, config.height, config.width};
  present.kind = kit_screen_start(config.width, config.height);
  if (present.kind == 0) {
    KitError(
        "cannot make the back screen: the page has no canvas 'screen' that draws "
        "(neither WebGL2 nor a 2D canvas)");
    BackScreenEnd();
    return false;
  }
  return true;
}

void BackScreenEnd() {
  if (present.kind) kit_screen_end();
  std::free(present.backScreen.pixels);
  present = Present{};
}

BackScreen BackendBackScreen() {
  return present.backScreen;
}

void BackendWindowSize(int* width, int* height) {
  kit_screen_size(width, height);
}

void BackendPlaced() {
  const DrawingAreaPlace& place = ViewPlace();
  kit_screen_place(place.rect.x, place.rect.y, place.rect.w, place.rect.h, place.whole ? 1 : 0);
}

// The back screen's copy is drawn whole over the canvas at every flip, scaled
// by the GPU or the 2D canvas: rectangles alone reach it at any scale.
bool BackendRectsAtAnyScale() {
  return true;
}

long BackendPresentWhole() {
  Upload(Rect{0, 0, present.backScreen.width, present.backScreen.height});
  kit_screen_show(ViewOneToOne() ? 0 : 1);
  return long(present.backScreen.width) * present.backScreen.height;
}

long BackendPresentRects(const Rect* rects, int count) {
  long pixels = 0;
  for (int i = 0; i < count; ++i) {
    Upload(rects[i]);
    pixels += long(rects[i].w) * rects[i].h;
  }
  kit_screen_show(ViewOneToOne() ? 0 : 1);
  return pixels;
}

// The browser paces its frames to the display; its rate is not told.
int BackendRefreshHz() {
  return 0;
}

// Whatever the core's pacing reckons, the program waits for the browser's
// next frame: only then is what it drew shown, and the page's events
// taken.
void BackendSleep(long long nanoseconds) {
  (void)nanoseconds;
  kit_wait_frame();
}
