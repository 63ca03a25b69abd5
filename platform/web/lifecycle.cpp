// The web backend's start and end (core/backend.h), the one file that
// starts and ends every module of the backend, in order. The kit's
// operations are the core's; this backend fills in the hooks:
//
//   lifecycle.cpp     BackendStart, BackendEnd
//     present.cpp     back screen, BackendPresent* (WebGL2, or a 2D canvas), the flip's wait
//     input.cpp       BackendPump (the page's events to the core), BackendPointer
//     text.cpp        BackendFont*, BackendRasterise (freetype/glyphs.cpp, as on Linux)
//     picture.cpp     BackendOpenPicture and the reads as the file arrives (fetch.cpp,
//                     fetch_library.js), BackendDecodePicture (libspng)
//     kit_library.js  the page's side: canvas, events, pointer
//   core/             the kit's operations and rules, logging at the bottom
#include "core/backend.h"
#include "web/web.h"

bool BackendStart(const KitConfig& config) {
  if (!BackScreenStart(config)) return false;
  kit_events_start();
  return true;
}

void BackendEnd() {
  kit_events_end();
  BackScreenEnd();
}
