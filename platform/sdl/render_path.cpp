// Which way the kit's frames reach the window: through SDL's renderer on a
// GPU, or copied into the window's own framebuffer. Both draw the frame with
// the core's compositor first.
//
// Where OpenGL is only a software rasteriser (Mesa's llvmpipe) the GPU road
// costs more than it saves: loading llvmpipe alone takes 55 MB (libLLVM) and
// tens of milliseconds, and each frame costs more CPU than copying the
// damaged rectangles into the window's shared-memory image. So the kit
// takes the GPU road only where it finds signs of a real GPU, and it finds
// them without loading any GL driver (asking OpenGL for its renderer's name
// would load llvmpipe, the very cost to avoid).
//
// The decision, first row that applies:
//
//   PRACTICE_RENDER_PATH=lean|accelerated    that path (tests, benchmarks)
//   SDL_RENDER_DRIVER set, not "software"    accelerated: SDL makes that renderer
//   SDL_FRAMEBUFFER_ACCELERATION set         lean if 0/false/software, else accelerated
//   SDL_RENDER_DRIVER=software               lean
//   video driver dummy or offscreen          lean (no GPU there)
//   x11, the X server local (Unix socket)
//     and offering DRI3, DRI2 or NV-GLX      accelerated (Mesa on a GPU, Xwayland
//                                            with glamor, NVIDIA's own driver)
//   x11 otherwise                            lean (Xvfb, Xvnc, Xephyr, ssh -X: a
//                                            forwarded connection is TCP, and
//                                            DRI needs a local client)
//   wayland                                  accelerated: SDL 2.26 has no window
//                                            framebuffer of its own there (its
//                                            window surface is a GL texture, and
//                                            with framebuffer acceleration off
//                                            there is none: no renderer at all)
//   any other video driver (kmsdrm...)       accelerated, as SDL would choose
//
// Lean: the frame copied into the window's framebuffer (framebuffer
// acceleration off), paced by the kit, only the damaged rectangles sent.
// Accelerated: the frame uploaded into a texture that SDL's renderer shows
// with vsync, whole.
#include "render_path.h"

#include <SDL.h>

#include <cstring>

#include "core/log.h"
#include "x11.h"

namespace {

bool IsFalse(const char* value) {
  return std::strcmp(value, "0") == 0 || SDL_strcasecmp(value, "false") == 0 ||
         SDL_strcasecmp(value, "software") == 0;
}

bool Set(const char* value) {
  return value && *value;
}

}  // namespace

RenderPath ChooseRenderPath() {
  const char* forced = SDL_getenv("PRACTICE_RENDER_PATH");
  if (Set(forced)) {
    if (std::strcmp(forced, "lean") == 0) return RenderPath::Lean;
    if (std::strcmp(forced, "accelerated") == 0) return RenderPath::Accelerated;
    KitError("PRACTICE_RENDER_PATH: '%s' is neither lean nor accelerated; choosing by the display",
             forced);
  }
  const char* renderDriver = SDL_getenv("SDL_RENDER_DRIVER");
  const char* framebuffer = SDL_getenv("SDL_FRAMEBUFFER_ACCELERATION");
  if (Set(renderDriver) && SDL_strcasecmp(renderDriver, "software") != 0) {
    return RenderPath::Accelerated;
  }
  if (Set(framebuffer)) return IsFalse(framebuffer) ? RenderPath::Lean : RenderPath::Accelerated;
  if (Set(renderDriver)) return RenderPath::Lean;

  const char* video = SDL_GetCurrentVideoDriver();
  if (!video || std::strcmp(video, "dummy") == 0 || std::strcmp(video, "offscreen") == 0) {
    return RenderPath::Lean;
  }
  if (std::strcmp(video, "x11") == 0) {
    return X11ServerHasGpu() ? RenderPath::Accelerated : RenderPath::Lean;
  }
  return RenderPath::Accelerated;
}
