// The back screen and how it reaches the window (see present.h).
//
// The back screen is the kit's own canvas of the drawing area's size, drawn
// by the core's compositor on both render paths, so both give the same
// pixels, each blend rounded once. Between flips it holds the frame on
// screen. What of a frame is drawn, whole or as damaged rectangles, or not
// at all, is the core's rule (core/screen.h); the flip still waits for the
// next refresh either way, so the loop keeps its pace.
//
// The canvas then reaches the window one of two ways:
// - lean: copied into the window's framebuffer (an XShm image under X11),
//   only the damaged rectangles where the drawing area fills the window;
//   scaled between black bars, whole, in a window of another size.
// - accelerated: uploaded (the damaged rectangles) into a texture that SDL's
//   renderer draws into the window with vsync, scaled through the renderer's
//   viewport and scale in a window of another size.
#include "present.h"

#include <cstdlib>
#include <cstring>

#include <chrono>
#include <thread>

#include "core/backend.h"
#include "core/compositor.h"
#include "core/config.h"
#include "core/log.h"
#include "core/recorder.h"
#include "core/view.h"
#include "kit_sdl.h"

namespace {

struct Present {
  SDL_Window* window = nullptr;
  int width = 0;  // the drawing area
  int height = 0;

  // The canvas: 0xFFRRGGBB words, the frame on screen between flips, and the
  // same pixels as an SDL surface, to copy into the window.
  Canvas canvas;
  SDL_Surface* canvasSurface = nullptr;

  // Accelerated: SDL's renderer and the texture the canvas is uploaded into.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* canvasTexture = nullptr;

  bool framebufferSaid = false;  // a window framebuffer that cannot be had is said once
};

Present present;

SDL_Rect ToSdl(const Rect& r) {
  return SDL_Rect{r.x, r.y, r.w, r.h};
}

Rect WholeArea() {
  return Rect{0, 0, present.width, present.height};
}

bool MakeCanvas() {
  const size_t count = size_t(present.width) * size_t(present.height);
  auto* pixels = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));  // black
  if (!pixels) {
    SDL_OutOfMemory();
    return false;
  }
  present.canvas = Canvas{pixels, present.width, present.height, present.width};
  present.canvasSurface = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels, present.width, present.height, 32, present.width * 4, SDL_PIXELFORMAT_RGB888);
  if (!present.canvasSurface) return false;
  SDL_SetSurfaceBlendMode(present.canvasSurface, SDL_BLENDMODE_NONE);
  return true;
}

// ---- Accelerated: the canvas as a texture of SDL's renderer ----

// SDL's choice of renderer with vsync, else its software renderer; either
// only copies the canvas.
bool StartRenderer() {
  present.renderer =
      SDL_CreateRenderer(present.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!present.renderer) {
    present.renderer = SDL_CreateRenderer(present.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (!present.renderer) return false;
  SDL_SetRenderDrawColor(present.renderer, 0, 0, 0, 255);  // the bars, for the whole run
  present.canvasTexture =
      SDL_CreateTexture(present.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                        present.width, present.height);
  if (!present.canvasTexture) return false;
  SDL_SetTextureBlendMode(present.canvasTexture, SDL_BLENDMODE_NONE);
  return true;
}

void Upload(const Rect& rect) {
  const SDL_Rect area = ToSdl(rect);
  const uint32_t* from =
      present.canvas.pixels + size_t(rect.y) * size_t(present.canvas.pitch) + size_t(rect.x);
  SDL_UpdateTexture(present.canvasTexture, &area, from, present.canvas.pitch * 4);
}

// The whole window drawn from the canvas texture and presented: one copy
// into the drawing area's place, after a clear where bars show around it.
long PresentTexture() {
  if (!ViewOneToOne()) SDL_RenderClear(present.renderer);
  const SDL_Rect area{0, 0, present.width, present.height};
  SDL_RenderCopy(present.renderer, present.canvasTexture, nullptr, &area);
  SDL_RenderPresent(present.renderer);
  return long(present.width) * present.height;
}

// ---- Lean: the canvas copied into the window's framebuffer ----

// The window's framebuffer; SDL makes it anew after the window's size
// changed. Null (said once) when SDL cannot give one.
SDL_Surface* WindowFramebuffer() {
  SDL_Surface* surface = SDL_GetWindowSurface(present.window);
  if (!surface) {
    KitErrorOnce(present.framebufferSaid, "cannot draw into the window: %s", SDL_GetError());
  }
  return surface;
}

// Copies the whole canvas into the window and sends it: as it is, or scaled
// between black bars. A smooth stretch needs the same four-byte format on
// both sides; otherwise (a 16-bit display) the scaled copy is nearest-pixel.
long SendFramebufferWhole() {
  SDL_Surface* surface = WindowFramebuffer();
  if (!surface) return 0;
  if (ViewOneToOne()) {
    SDL_BlitSurface(present.canvasSurface, nullptr, surface, nullptr);
  } else {
    const DrawingAreaPlace& place = ViewPlace();
    SDL_Rect target = ToSdl(place.rect);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));  // the bars
    if (!place.whole && surface->format->format == present.canvasSurface->format->format) {
      SDL_SoftStretchLinear(present.canvasSurface, nullptr, surface, &target);
    } else {
      SDL_BlitScaled(present.canvasSurface, nullptr, surface, &target);
    }
  }
  SDL_UpdateWindowSurface(present.window);
  return long(surface->w) * surface->h;
}

// Accelerated: the renderer's viewport and scale put drawing-area
// coordinates into the view's place, filtered nearest at a whole-number
// scale and smoothly otherwise; a clear still fills the whole window, bars
// included.
void PlaceTexture() {
  if (!present.renderer) return;
  const DrawingAreaPlace& place = ViewPlace();
  SDL_SetTextureScaleMode(present.canvasTexture,
                          place.whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  const SDL_Rect rect = ToSdl(place.rect);
  // The viewport is given in the current scale's units: set it unscaled.
  SDL_RenderSetScale(present.renderer, 1.0f, 1.0f);
  SDL_RenderSetViewport(present.renderer, &rect);
  SDL_RenderSetScale(present.renderer, float(rect.w) / float(present.width),
                     float(rect.h) / float(present.height));
}

}  // namespace

bool BackScreenStart(SDL_Window* window, RenderPath path, const KitConfig& config) {
  present.window = window;
  present.width = config.width;
  present.height = config.height;
  bool ready = MakeCanvas();
  if (ready && path == RenderPath::Accelerated) {
    ready = StartRenderer();
  } else if (ready) {
    // The framebuffer kept out of any GPU texture (an XShm image under X11);
    // a user's SDL_FRAMEBUFFER_ACCELERATION still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ready = SDL_GetWindowSurface(window) != nullptr;
  }
  if (!ready) BackScreenEnd();
  return ready;
}

void BackScreenShowBlack() {
  if (present.renderer) {
    SDL_RenderClear(present.renderer);  // black, the bars' colour
    SDL_RenderPresent(present.renderer);
  } else if (SDL_Surface* surface = WindowFramebuffer()) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(present.window);
  }
}

void BackScreenEnd() {
  if (present.canvasTexture) SDL_DestroyTexture(present.canvasTexture);
  if (present.renderer) SDL_DestroyRenderer(present.renderer);
  if (present.canvasSurface) SDL_FreeSurface(present.canvasSurface);
  std::free(present.canvas.pixels);
  present = Present{};
}

Canvas BackendCanvas() { return present.canvas; }

// The renderer's output, or the framebuffer, whose size SDL makes anew
// after the window's size changed.
void BackendWindowSize(int* width, int* height) {
  *width = *height = 0;
  if (present.renderer) {
    SDL_GetRendererOutputSize(present.renderer, width, height);
  } else if (SDL_Surface* surface = WindowFramebuffer()) {
    *width = surface->w;
    *height = surface->h;
  }
}

void BackendPlaced() { PlaceTexture(); }

// The renderer scales whatever rectangles it is given.
bool BackendRectsAtAnyScale() { return present.renderer != nullptr; }

long BackendSendWhole() {
  if (present.renderer) {
    Upload(WholeArea());
    return PresentTexture();
  }
  return SendFramebufferWhole();
}

// The accelerated path uploads just the rectangles and presents the whole
// window, scaled by the renderer; the lean one copies just those into the
// framebuffer, each scaled by the view's whole number (nearest-pixel, so a
// rectangle's pixels are exactly those the whole canvas scaled would give),
// and sends just those.
long BackendSendRects(const Rect* damage, int count) {
  if (present.renderer) {
    for (int d = 0; d < count; ++d) Upload(damage[d]);
    return PresentTexture();
  }
  SDL_Surface* surface = WindowFramebuffer();
  if (!surface) return 0;
  const Rect& place = ViewPlace().rect;
  const int scale = place.w / present.width;
  SDL_Rect rects[kMaxDamageRects];
  long pixels = 0;
  for (int d = 0; d < count; ++d) {
    const SDL_Rect from = ToSdl(damage[d]);
    rects[d] = SDL_Rect{place.x + from.x * scale, place.y + from.y * scale, from.w * scale,
                        from.h * scale};
    SDL_Rect target = rects[d];
    if (scale == 1) {
      SDL_BlitSurface(present.canvasSurface, &from, surface, &target);
    } else {
      SDL_BlitScaled(present.canvasSurface, &from, surface, &target);
    }
    pixels += long(rects[d].w) * rects[d].h;
  }
  SDL_UpdateWindowSurfaceRects(present.window, rects, count);
  return pixels;
}

void BackendSleep(long long nanoseconds) {
  if (nanoseconds <= 0) return;  // due now: nothing to wait for
  std::this_thread::sleep_for(std::chrono::nanoseconds(nanoseconds));
}

int BackendRefreshHz() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(present.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) return mode.refresh_rate;
  return 0;
}

const char* KitRenderPath() {
  if (!KitRunning()) return "none";
  return present.renderer ? "accelerated" : "lean";
}

const char* KitRendererName() {
  if (!KitRunning()) return "none";
  SDL_RendererInfo info;
  if (!present.renderer) return "framebuffer";
  return SDL_GetRendererInfo(present.renderer, &info) == 0 ? info.name : "unknown";
}

// The window's own pixels, as sent to it: the framebuffer on the lean path,
// the renderer's output on the accelerated one.
int KitReadWindowPixels(uint32_t* pixels, int* width, int* height) {
  if (KitRefuse("KitReadWindowPixels")) return -1;
  if (present.renderer) {
    SDL_GetRendererOutputSize(present.renderer, width, height);
    if (!pixels) return 0;
    // The whole output, not the drawing area's place: read unscaled, then
    // placed again.
    SDL_RenderSetScale(present.renderer, 1.0f, 1.0f);
    SDL_RenderSetViewport(present.renderer, nullptr);
    const int read = SDL_RenderReadPixels(present.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                          pixels, *width * 4);
    PlaceTexture();
    return read;
  }
  SDL_Surface* surface = WindowFramebuffer();
  if (!surface) return -1;
  *width = surface->w;
  *height = surface->h;
  if (!pixels) return 0;
  return SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                           surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels, surface->w * 4);
}
