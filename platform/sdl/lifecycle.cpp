// The SDL backend's start and end (core/backend.h), the one file that starts
// and ends every module of the backend, in order. The kit's operations are
// the core's; this backend fills in the hooks:
//
//   lifecycle.cpp          BackendStart, BackendEnd
//     input.cpp            BackendPump (events to the core), BackendPointer
//   unix/text.cpp          BackendRasterise (freetype/glyphs.cpp) -> unix/font.cpp (BackendFont*)
//   unix/picture.cpp       BackendOpenPicture and the reads, BackendDecodePicture (libspng)
//     present.cpp          back screen, BackendSend*, the render paths
//     window.cpp           video start, window, icon   -> unix/picture.cpp
//     render_path.cpp      which path draws
//     start_watch.cpp      the start-up's waits on the display, watched
//     wayland.cpp          a compositor without a seat, or gone
//     x11.cpp              the Xlib calls
//   unix/process.cpp       descriptors, signals, stderr capture
//   core/                  the kit's operations and rules (no SDL), logging at the bottom
#include <SDL.h>

#include "core/backend.h"
#include "core/config.h"
#include "core/log.h"
#include "input.h"
#include "kit_sdl.h"
#include "present.h"
#include "unix/process.h"
#include "render_path.h"
#include "start_watch.h"
#include "wayland.h"
#include "window.h"
#include "x11.h"

namespace {

constexpr char kCompositorGone[] = "the Wayland compositor has gone";

struct Kit {
  SDL_Window* window = nullptr;
};

Kit kit;

// Undoes a start that failed before the video started.
bool AbandonBeforeVideo() {
  StartWatchEnd();
  WaylandEndProbe();
  X11UnhookDisplayLost();
  ProcessEnd();
  return false;
}

// Undoes a start that failed after the video started. The watch stops
// first: letting go of the display's connections closes them, which it
// would take for a display lost at the far end and say so after the line
// already said.
bool Abandon() {
  StartWatchEnd();
  BackScreenEnd();
  WaylandDetach();
  X11Detach();
  if (kit.window) SDL_DestroyWindow(kit.window);
  kit.window = nullptr;
  StopVideo();
  return AbandonBeforeVideo();
}

}  // namespace

bool BackendStart(const KitConfig& config) {
  // Before anything opens a file: a closed standard descriptor is filled first.
  ProcessPrepare();
  // Before SDL's first request: an X server lost during the start-up ends
  // it through the kit's line, before a library trips over the connection.
  X11HookDisplayLost();
  // From here to the end of the start-up, a wait on a display that has gone
  // or stopped answering ends the process rather than hanging it.
  StartWatchBegin();
  if (WaylandHasNoSeat()) {
    KitError(
        "cannot start video: the Wayland compositor offers no seat (no keyboard, no "
        "pointer), and SDL %d.%d crashes starting without one",
        SDL_MAJOR_VERSION, SDL_MINOR_VERSION);
    return AbandonBeforeVideo();
  }
  StartWatchConnection(WaylandProbeFd(), kCompositorGone);
  if (!StartVideo()) return AbandonBeforeVideo();
  kit.window = OpenWindow(config);
  if (!kit.window) return Abandon();
  X11Attach(kit.window);
  WaylandAttach(kit.window);
  if (X11ConnectionFd() >= 0) {
    StartWatchConnection(X11ConnectionFd(), "the X server has gone");
  } else {
    StartWatchConnection(WaylandConnectionFd(), kCompositorGone);
  }
  WaylandEndProbe();
  SizeForDesktopScale(kit.window, config);
  // A framebuffer the lean path cannot draw to (a 30-bit screen has no
  // format SDL can use there) leaves the accelerated path, which draws
  // through OpenGL; only when neither can be made is it said.
  const RenderPath path = ChooseRenderPath();
  if (!BackScreenStart(kit.window, path, config) &&
      (path != RenderPath::Lean || !BackScreenStart(kit.window, RenderPath::Accelerated, config))) {
    ReportNoRenderer(kit.window);
    return Abandon();
  }
  X11Attach(kit.window);  // an OpenGL renderer may have made the X window anew
  ShowWindow(kit.window, config);
  // Shown when InitKit returns, on Wayland too, where the compositor shows a
  // window only once it has a frame: keys and the focus reach it, and the
  // pointer over it has the kit's image, before the program's first flip, as
  // on X11. The compositor answers the first frame with a configure (the
  // window activated), and gives the focus and the pointer once a frame
  // has answered that.
  if (WaylandConnectionFd() >= 0) {
    for (int frame = 0; frame < 2; ++frame) {
      BackScreenShowBlack();
      WaylandRoundTrip();
    }
  }
  PumpStart(kit.window);
  StartWatchEnd();
  return true;
}

void BackendEnd() {
  PumpEnd();
  BackScreenEnd();
  WaylandDetach();
  X11Detach();
  SDL_DestroyWindow(kit.window);
  kit.window = nullptr;
  ProcessEnd();
  StopVideo();
  X11UnhookDisplayLost();
}

SDL_Window* KitSdlWindow() {
  return kit.window;
}
