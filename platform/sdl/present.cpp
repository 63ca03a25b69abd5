// The back screen and the flip (see present.h).
//
// A frame whose operations equal those of the frame on screen (and that
// starts by clearing, so it does not build on what was there) is neither
// drawn nor presented again: an idle choice screen then costs almost
// nothing. The flip still waits for the next refresh either way, so the
// loop keeps its pace.
//
// Lean path: the back screen is the kit's own canvas of the drawing area's
// size, drawn by the core's compositor, which keeps the frame on screen
// between flips. A frame that differs from it only in some operations
// redraws just the rectangles those operations covered before and cover now
// (core/frame.h), and copies only those into the window's framebuffer (an
// XShm image under X11) and sends them. The first frame, an expose and
// anything that cannot be matched operation for operation are drawn and sent
// whole. A window of another size (a tiling window manager, full screen)
// gets the canvas scaled between black bars, sent whole.
//
// Accelerated path: SDL's renderer with vsync draws every operation of a
// changed frame and presents whole frames; the drawing area is scaled into a
// window of another size through the renderer's viewport and scale.
#include "present.h"

#include <cstdlib>
#include <cstring>

#include "core/compositor.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/pacing.h"
#include "core/view.h"
#include "kit.h"
#include "kit_sdl.h"
#include "texture.h"

namespace {

struct Present {
  SDL_Window* window = nullptr;
  RenderPath path = RenderPath::Accelerated;
  int width = 0;  // the drawing area
  int height = 0;

  // Accelerated: SDL's renderer, and how textures are filtered when drawn
  // (by the drawing area's scale).
  SDL_Renderer* renderer = nullptr;
  SDL_ScaleMode filter = SDL_ScaleModeNearest;

  // Lean: the canvas (0xFFRRGGBB words, the frame on screen between flips)
  // and the same pixels as an SDL surface, to copy into the window.
  Canvas canvas;
  SDL_Surface* canvasSurface = nullptr;
  bool canvasSaid = false;  // a window framebuffer that cannot be had is said once

  // The drawing area fills the window pixel for pixel (not scaled to a
  // larger window), so damaged rectangles can be sent as they are.
  bool oneToOne = true;

  long presents = 0;
  long presentedPixels = 0;  // sent to the window by the last present
};

Present present;

SDL_Rect ToSdl(const Rect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

const Rect WholeArea() { return Rect{0, 0, present.width, present.height}; }

// ---- Accelerated path: SDL's renderer ----

// A texture keeps its blend mode, alpha modulation and filtering from draw
// to draw; they are set only when they change (SDL's software renderer
// re-plans a texture's blit, allocating, on every change).
void SetTextureState(SDL_Texture* texture, SDL_BlendMode mode, Uint8 alpha, SDL_ScaleMode filter) {
  SDL_BlendMode current;
  Uint8 currentAlpha;
  SDL_ScaleMode currentFilter;
  if (SDL_GetTextureBlendMode(texture, &current) != 0 || current != mode) {
    SDL_SetTextureBlendMode(texture, mode);
  }
  if (SDL_GetTextureAlphaMod(texture, &currentAlpha) != 0 || currentAlpha != alpha) {
    SDL_SetTextureAlphaMod(texture, alpha);
  }
  if (SDL_GetTextureScaleMode(texture, &currentFilter) != 0 || currentFilter != filter) {
    SDL_SetTextureScaleMode(texture, filter);
  }
}

// One operation through the renderer. A clear fills the whole window, bars
// included. Blend::Opacity is drawn from a texture without alpha (an opaque
// picture's, or the variant picture.cpp makes), blended at the opacity.
void DrawOne(const DrawOp& op) {
  if (op.blend == Blend::Clear) {
    SDL_RenderClear(present.renderer);
    return;
  }
  if (!op.texture || !op.texture->native) return;
  auto* texture = static_cast<SDL_Texture*>(op.texture->native);
  const bool copy = op.blend == Blend::Copy;
  SetTextureState(texture, copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND, copy ? 255 : op.opacity,
                  present.filter);
  const SDL_Rect source{0, 0, op.texture->width, op.texture->height};
  const SDL_Rect target = ToSdl(op.target);
  SDL_RenderCopy(present.renderer, texture, &source, &target);
}

void DrawPendingAccelerated() {
  const DrawOp* ops = FrameOps();
  for (int i = FrameDrawn(); i < FrameCount(); ++i) DrawOne(ops[i]);
}

void PresentAccelerated() {
  SDL_RenderPresent(present.renderer);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(present.renderer, &width, &height);
  present.presentedPixels = present.oneToOne ? long(present.width) * present.height
                                             : long(width) * height;
}

// Lean: SDL's software renderer and the framebuffer kept out of any GPU
// texture are not used; accelerated: SDL's choice of renderer with vsync,
// else its software renderer.
SDL_Renderer* CreateRenderer(SDL_Window* window) {
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer) SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);  // the clear colour, for the run
  return renderer;
}

// ---- Lean path: the compositor and the window's framebuffer ----

// The window's framebuffer; SDL makes it anew after the window's size
// changed. Null (said once) when SDL cannot give one.
SDL_Surface* WindowFramebuffer() {
  SDL_Surface* surface = SDL_GetWindowSurface(present.window);
  if (!surface) {
    KitErrorOnce(present.canvasSaid, "cannot draw into the window: %s", SDL_GetError());
  }
  return surface;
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

// Copies the whole canvas into the window and sends it: as it is, or scaled
// between black bars. A smooth stretch needs the same four-byte format on
// both sides; otherwise (a 16-bit display) the scaled copy is nearest-pixel.
void SendCanvasWhole() {
  SDL_Surface* surface = WindowFramebuffer();
  if (!surface) return;
  if (present.oneToOne) {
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
  present.presentedPixels = long(surface->w) * surface->h;
}

void CompositePending() {
  const int drawn = FrameDrawn();
  Composite(present.canvas, FrameOps() + drawn, FrameCount() - drawn, WholeArea());
}

// Redraws only the damaged rectangles, every operation clipped to each, and
// sends only those to the window.
void SendDamage(const Rect* damage, int count) {
  SDL_Surface* surface = WindowFramebuffer();
  if (!surface) return;
  SDL_Rect rects[8];
  long pixels = 0;
  for (int d = 0; d < count && d < 8; ++d) {
    Composite(present.canvas, FrameOps(), FrameCount(), damage[d]);
    rects[d] = ToSdl(damage[d]);
    SDL_Rect target = rects[d];
    SDL_BlitSurface(present.canvasSurface, &rects[d], surface, &target);
    pixels += long(damage[d].w) * damage[d].h;
  }
  SDL_UpdateWindowSurfaceRects(present.window, rects, count);
  present.presentedPixels = pixels;
}

// Fits the drawing area into the window's present size (core/view.h).
// Accelerated: the renderer's viewport and scale put drawing-area
// coordinates into that place, and a clear still fills the whole window,
// bars included. Lean: the framebuffer's size decides.
void PlaceDrawingArea() {
  int width = 0, height = 0;
  if (present.renderer) {
    SDL_GetRendererOutputSize(present.renderer, &width, &height);
  } else if (SDL_Surface* surface = WindowFramebuffer()) {
    width = surface->w;
    height = surface->h;
  }
  ViewResize(width, height, present.width, present.height);
  present.oneToOne = ViewOneToOne();
  if (!present.renderer) return;
  const DrawingAreaPlace& place = ViewPlace();
  present.filter = place.whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
  const SDL_Rect rect = ToSdl(place.rect);
  // The viewport is given in the current scale's units: set it unscaled.
  SDL_RenderSetScale(present.renderer, 1.0f, 1.0f);
  SDL_RenderSetViewport(present.renderer, &rect);
  SDL_RenderSetScale(present.renderer, float(rect.w) / float(present.width),
                     float(rect.h) / float(present.height));
}

}  // namespace

bool PresentStart(SDL_Window* window, RenderPath path, const KitConfig& config) {
  present.window = window;
  present.path = path;
  present.width = config.width;
  present.height = config.height;
  if (path == RenderPath::Accelerated) {
    present.renderer = CreateRenderer(window);
    if (!present.renderer) return false;
  } else {
    // The framebuffer kept out of any GPU texture (an XShm image under X11);
    // a user's SDL_FRAMEBUFFER_ACCELERATION still wins.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!SDL_GetWindowSurface(window) || !MakeCanvas()) {
      PresentEnd();
      return false;
    }
  }
  // Full screen, or a window manager that imposes another size: the drawing
  // area is scaled into the window (core/view.h).
  PlaceDrawingArea();
  return true;
}

void PresentEnd() {
  if (present.renderer) SDL_DestroyRenderer(present.renderer);
  if (present.canvasSurface) SDL_FreeSurface(present.canvasSurface);
  std::free(present.canvas.pixels);
  ViewEnd();
  present = Present{};
}

SDL_Renderer* PresentRenderer() { return present.renderer; }

int DisplayRefreshHz() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(present.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) return mode.refresh_rate;
  return 0;
}

void ScreenInvalidate() { FrameInvalidate(); }

void ScreenResized() {
  FrameInvalidate();
  if (present.window) PlaceDrawingArea();
}

// While the loop is paused no frame is drawn, but the window must not keep
// another client's pixels (or black, after an unmap and map) until the
// focus comes back: the frame on screen is drawn again, whole, from its
// recorded operations and presented. Its textures are all alive: a texture
// released while a recorded frame names it waits (texture.h). Before the
// first flip the window is shown black.
void ScreenRepaint() {
  if (!KitRunning()) return;
  const Rect whole = WholeArea();
  const DrawOp clear{nullptr, whole, Blend::Clear, 255, {}};
  if (present.renderer) {
    DrawOne(clear);
    for (int i = 0; i < FrameShownCount(); ++i) DrawOne(FrameShownOps()[i]);
    PresentAccelerated();
  } else {
    Composite(present.canvas, &clear, 1, whole);
    Composite(present.canvas, FrameShownOps(), FrameShownCount(), whole);
    SendCanvasWhole();
  }
  ++present.presents;
  FrameRepainted();
}

int FlipScreen() {
  if (KitRefuse("FlipScreen")) return -1;
  if (!FrameUnchanged()) {
    const Rect* damage = nullptr;
    int count = 0;
    if (present.renderer) {
      DrawPendingAccelerated();
      PresentAccelerated();
    } else if (present.oneToOne && FrameDamage(&damage, &count)) {
      SendDamage(damage, count);
    } else {
      CompositePending();
      SendCanvasWhole();
    }
    ++present.presents;
    FramePresented();
  }
  FrameNext();
  DestroyReleasedTextures();
  PaceFlip();
  return 0;
}

void KitSetPacing(bool on) { SetPacing(on); }
long KitPresentCount() { return present.presents; }
long KitLastPresentPixels() { return present.presentedPixels; }

const char* KitRenderPath() {
  if (!KitRunning()) return "none";
  return present.path == RenderPath::Lean ? "lean" : "accelerated";
}

const char* KitRendererName() {
  if (!KitRunning()) return "none";
  SDL_RendererInfo info;
  if (!present.renderer) return "compositor";
  return SDL_GetRendererInfo(present.renderer, &info) == 0 ? info.name : "unknown";
}

int KitReadPixels(int x, int y, int w, int h, uint32_t* pixels) {
  if (KitRefuse("KitReadPixels")) return -1;
  // What is pending is drawn now; the frame is then presented whole.
  if (present.renderer) {
    DrawPendingAccelerated();
    FrameDrawnNow();
    const SDL_Rect rect{x, y, w, h};
    if (SDL_RenderReadPixels(present.renderer, &rect, SDL_PIXELFORMAT_ARGB8888, pixels, w * 4) !=
        0) {
      KitError("cannot read the back screen: %s", SDL_GetError());
      return -1;
    }
    return 0;
  }
  CompositePending();
  FrameDrawnNow();
  Rect inside;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || !Intersect(Rect{x, y, w, h}, WholeArea(), &inside) ||
      inside.w != w || inside.h != h) {
    KitError("cannot read the back screen: %d x %d at (%d, %d) is not inside it", w, h, x, y);
    return -1;
  }
  for (int row = 0; row < h; ++row) {
    const uint32_t* from = present.canvas.pixels + size_t(y + row) * size_t(present.canvas.pitch) + x;
    for (int col = 0; col < w; ++col) pixels[size_t(row) * size_t(w) + col] = from[col] | 0xFF000000u;
  }
  return 0;
}

// The window's own pixels, as sent to it: the framebuffer on the lean path,
// the renderer's output on the accelerated one (with the window its target).
int KitReadWindowPixels(uint32_t* pixels, int* width, int* height) {
  if (KitRefuse("KitReadWindowPixels")) return -1;
  if (present.renderer) {
    SDL_GetRendererOutputSize(present.renderer, width, height);
    if (!pixels) return 0;
    return SDL_RenderReadPixels(present.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels,
                                *width * 4);
  }
  SDL_Surface* surface = WindowFramebuffer();
  if (!surface) return -1;
  *width = surface->w;
  *height = surface->h;
  if (!pixels) return 0;
  return SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                           surface->pitch, SDL_PIXELFORMAT_ARGB8888, pixels, surface->w * 4);
}
