// The window, the back screen and the flip.
//
// Drawing operations are recorded into a fixed-size list and drawn at the
// flip. A frame whose list equals the one already shown (and that starts by
// clearing, so it does not build on what was there) is neither drawn nor
// presented again: an idle choice screen then costs almost nothing. The flip
// still waits for the next refresh either way, so the loop keeps its pace.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "internal.h"
#include "kit.h"
#include "kit_sdl.h"

namespace {

constexpr int kMaxOps = 256;          // operations a frame can record before drawing at once
constexpr int kDefaultRefreshHz = 60;  // when the display does not say

struct Screen {
  // Requested before InitKit.
  int windowed = 1;
  int width = 800;
  int height = 600;
  int colorBits = 16;

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;

  int blend = kBlendNone;
  int alpha = 255;

  // This frame's operations; ops[0, drawn) are already in the back screen.
  DrawOp ops[kMaxOps];
  int count = 0;
  int drawn = 0;
  bool overflow = false;  // the list filled up and the rest was drawn at once

  // The frame on screen, when it can be compared.
  DrawOp shown[kMaxOps];
  int shownCount = 0;
  bool shownValid = false;
  bool invalid = true;  // exposed, restored or resized since the last present

  // Pacing: when the next flip is due, in performance-counter ticks.
  bool pacing = true;
  uint64_t period = 0;
  uint64_t nextFlip = 0;

  long presents = 0;
};

Screen s;

// The program's own name titles the window, as the kit's default title.
const char* ProgramName() {
#ifdef __GLIBC__
  if (program_invocation_short_name && *program_invocation_short_name) {
    return program_invocation_short_name;
  }
#endif
  return "practice";
}

// SDL falls back to its offscreen or dummy driver when no display can be
// opened; that window is invisible and would run forever unseen. Accept those
// drivers only when the user asked for them by name.
bool DisplayMissing(const char* driver) {
  if (!driver) return true;
  if (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) return false;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return !(asked && std::strstr(asked, driver));
}

uint64_t RefreshPeriod() {
  int hz = 0;
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(s.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
  if (hz <= 0) hz = kDefaultRefreshHz;
  return SDL_GetPerformanceFrequency() / static_cast<uint64_t>(hz);
}

// Fits the drawing area into the window's present size (view.cpp) and
// points the renderer at that place: drawing-area coordinates are scaled
// into it, and clearing still fills the whole window, bars included.
void PlaceDrawingArea() {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(s.renderer, &width, &height) != 0) return;
  ViewResize(width, height, s.width, s.height);
  const SDL_Rect& rect = ViewPlace().rect;
  // The viewport is given in the current scale's units: set it unscaled.
  SDL_RenderSetScale(s.renderer, 1.0f, 1.0f);
  SDL_RenderSetViewport(s.renderer, &rect);
  SDL_RenderSetScale(s.renderer, static_cast<float>(rect.w) / static_cast<float>(s.width),
                     static_cast<float>(rect.h) / static_cast<float>(s.height));
}

void RenderOp(const DrawOp& op) {
  switch (op.kind) {
    case OpKind::Clear:
      SDL_RenderClear(s.renderer);  // in black, set once at InitKit
      break;
    case OpKind::Picture:
      PictureRender(op);
      break;
    case OpKind::Text:
      TextRender(op);
      break;
  }
}

// Draws the recorded operations not yet in the back screen.
void RenderPending() {
  for (; s.drawn < s.count; ++s.drawn) RenderOp(s.ops[s.drawn]);
}

bool SameAsShown() {
  return !s.invalid && !s.overflow && s.shownValid && s.count == s.shownCount &&
         std::memcmp(s.ops, s.shown, sizeof(DrawOp) * static_cast<size_t>(s.count)) == 0;
}

// Waits until the next refresh is due. When the present itself waited for the
// vertical blank, the flip comes late or on time and no sleep is added; when
// it returned early (no vsync, or nothing presented) the rest of the period
// is slept. A late frame restarts the cadence rather than hurrying to catch up.
void Pace() {
  const uint64_t now = SDL_GetPerformanceCounter();
  const uint64_t slack = s.period / 4;
  if (s.nextFlip != 0 && now + slack < s.nextFlip) {
    const double seconds = static_cast<double>(s.nextFlip - now) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    s.nextFlip += s.period;
  } else {
    s.nextFlip = now + s.period;
  }
}

void ResetFrameState() {
  s.blend = kBlendNone;
  s.alpha = 255;
  s.count = s.drawn = s.shownCount = 0;
  s.overflow = s.shownValid = false;
  s.invalid = true;
  s.nextFlip = 0;
  s.presents = 0;
}

}  // namespace

void KitError(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "kit: %s\n", line);
}

SDL_Window* ScreenWindow() { return s.window; }
SDL_Renderer* ScreenRenderer() { return s.renderer; }
bool ScreenReady() { return s.renderer != nullptr; }
int ScreenWidth() { return s.width; }
int ScreenHeight() { return s.height; }
void ScreenInvalidate() { s.invalid = true; }
bool ScreenInvalid() { return s.invalid; }

// While the loop is paused no frame is drawn, but the window must not keep
// another client's pixels (or black, after an unmap and map) until the
// focus comes back: the frame on screen is drawn again from its recorded
// operations and presented. The back buffer cannot be presented as it is:
// after a present its content is undefined on the accelerated renderer.
// A frame that did not start from a clear (or overflowed the list) cannot be
// drawn again; the back screen is presented as it stands then.
void ScreenRepaint() {
  if (!ScreenReady()) return;
  if (s.shownValid) {
    for (int i = 0; i < s.shownCount; ++i) RenderOp(s.shown[i]);
  }
  SDL_RenderPresent(s.renderer);
  ++s.presents;
  s.invalid = false;
  // The frame being recorded, if any, is drawn again from its start at the flip.
  s.drawn = 0;
}

// A texture is filtered as the drawing area is scaled: nearest pixel at a
// whole-number scale (crisp), linear at a fractional one (view.cpp). Set
// only when it changes.
void ScreenPrepareTexture(SDL_Texture* texture) {
  const SDL_ScaleMode wanted = ViewPlace().whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
  SDL_ScaleMode mode;
  if (SDL_GetTextureScaleMode(texture, &mode) != 0 || mode != wanted) {
    SDL_SetTextureScaleMode(texture, wanted);
  }
}

void ScreenResized() {
  s.invalid = true;
  if (ScreenReady()) PlaceDrawingArea();
}

void ScreenDrawPending() {
  RenderPending();
  s.overflow = true;
}

void ScreenRecord(DrawOp op) {
  if (op.kind != OpKind::Clear) {
    op.blend = static_cast<uint8_t>(s.blend);
    op.alpha = static_cast<uint8_t>(s.alpha);
  }
  if (s.overflow) {
    RenderOp(op);
    return;
  }
  if (s.count == kMaxOps) {
    RenderPending();
    s.overflow = true;
    RenderOp(op);
    return;
  }
  s.ops[s.count++] = op;
}

int ChangeWindowMode(int windowed) {
  if (s.window) {
    KitError("ChangeWindowMode: must be called before InitKit");
    return -1;
  }
  s.windowed = windowed ? 1 : 0;
  return 0;
}

int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  if (s.window) {
    KitError("SetScreenMode: must be called before InitKit");
    return -1;
  }
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
      (colorBits != 16 && colorBits != 32)) {
    KitError("SetScreenMode: %d x %d at %d bits is not supported", width, height, colorBits);
    return -1;
  }
  s.width = width;
  s.height = height;
  s.colorBits = colorBits;
  (void)refreshRate;  // full screen takes the desktop's mode, so the rate is not used
  return 0;
}

// SDL fell back to a headless driver: say why there is no display. When
// DISPLAY names one that refused us, Xlib's own reason (e.g. "Authorization
// required, but no authorization protocol specified") is the first line
// caught on standard error during SDL_Init: SDL tries X11 first. When no X
// server answers, Xlib says nothing, and what comes first is libwayland's
// complaint from SDL's next try, which is not the reason.
void ReportNoDisplay(const char* driver, const char* said) {
  if (said && std::strstr(said, "XDG_RUNTIME_DIR")) said = nullptr;
  const char* display = SDL_getenv("DISPLAY");
  if (!display || !*display) {
    KitError("no display: DISPLAY is not set, and SDL could only use its '%s' video driver",
             driver ? driver : "none");
  } else if (said && *said) {
    KitError("no display: cannot open '%s': %s", display, said);
  } else {
    KitError("no display: cannot open '%s' (no X server answers there); SDL could only use its "
             "'%s' video driver",
             display, driver ? driver : "none");
  }
}

// No renderer at all. SDL finds no pixel format it can draw to on a screen of
// fewer than 15 bits a pixel (an 8-bit PseudoColor X screen): say that,
// rather than SDL's "Couldn't find matching render driver".
void ReportNoRenderer(const char* driver) {
  const bool x11 = driver && std::strcmp(driver, "x11") == 0;
  const int depth = x11 ? DisplayDepth() : 0;
  if (depth > 0 && depth < 15) {
    KitError("cannot create a renderer: the display has %d bits a pixel; the kit needs 16 or 24",
             depth);
  } else if (SDL_GetWindowPixelFormat(s.window) == SDL_PIXELFORMAT_UNKNOWN) {
    KitError("cannot create a renderer: the display's pixel format is not one SDL can draw to (%s)",
             SDL_GetError());
  } else {
    KitError("cannot create a renderer: %s", SDL_GetError());
  }
}

int InitKit() {
  // Before anything opens a file: a closed standard descriptor is filled first.
  ProcessPrepare();
  if (s.window) {
    KitError("InitKit: already initialised");
    return -1;
  }
  if (WaylandHasNoSeat()) {
    KitError("cannot start video: the Wayland compositor offers no seat (no keyboard, no "
             "pointer), and SDL %d.%d crashes starting without one",
             SDL_MAJOR_VERSION, SDL_MINOR_VERSION);
    return -1;
  }
  SetWindowClass(ProgramName());
  StderrCapture capture = BeginStderrCapture();
  const int started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  char said[256];
  EndStderrCapture(capture, said, sizeof said);
  if (started != 0) {
    KitError("cannot start video: %s", SDL_GetError());
    return -1;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (DisplayMissing(driver)) {
    ReportNoDisplay(driver, said);
    SDL_Quit();
    return -1;
  }
  // Hidden until the renderer exists: an OpenGL renderer makes SDL replace
  // the window, which would otherwise flash up and be swapped at start-up.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!s.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  s.window = SDL_CreateWindow(ProgramName(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              s.width, s.height, flags);
  if (!s.window) {
    KitError("cannot create the window: %s", SDL_GetError());
    SDL_Quit();
    return -1;
  }
  s.renderer =
      SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  if (!s.renderer) {
    ReportNoRenderer(driver);
    SDL_DestroyWindow(s.window);
    s.window = nullptr;
    SDL_Quit();
    return -1;
  }
  SetWindowIcon(s.window);
  SDL_ShowWindow(s.window);
  if (s.windowed) {
    // A fixed size, said the way each protocol understands (X11 size hints,
    // xdg-shell's minimum and maximum size), so that window managers float
    // the window rather than tile it. SDL 2.26 sends no xdg-shell sizes for
    // a window that is not resizable until asked, and sway decides whether
    // to float when the window first shows a frame, which comes later.
    SDL_SetWindowMinimumSize(s.window, s.width, s.height);
    SDL_SetWindowMaximumSize(s.window, s.width, s.height);
  }
  // Full screen, or a window manager that imposes another size: the drawing
  // area is scaled into the window (view.cpp).
  PlaceDrawingArea();
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);  // the clear colour, for the whole run
  IMG_Init(IMG_INIT_PNG);
  ResetFrameState();
  s.period = RefreshPeriod();
  InputInit();
  TextInit();
  ProcessHook(driver);
  return 0;
}

int EndKit() {
  if (!s.window) {
    KitError("EndKit: the kit is not initialised");
    return -1;
  }
  PicturesEnd();
  TextEnd();
  InputEnd();
  SDL_DestroyRenderer(s.renderer);
  SDL_DestroyWindow(s.window);
  s.renderer = nullptr;
  s.window = nullptr;
  IMG_Quit();
  ProcessEnd();
  SDL_Quit();
  ViewEnd();
  ResetFrameState();
  return 0;
}

int SetDrawTarget(int target) {
  if (target != kBackScreen) {
    KitError("SetDrawTarget: only the back screen (%d) can be drawn to, not %d", kBackScreen,
             target);
    return -1;
  }
  return 0;
}

int ClearDrawTarget() {
  if (!ScreenReady()) return -1;
  ScreenRecord(DrawOp{});
  return 0;
}

int SetBlendMode(int mode, int param) {
  if (mode != kBlendNone && mode != kBlendAlpha) {
    KitError("SetBlendMode: unknown mode %d", mode);
    return -1;
  }
  s.blend = mode;
  s.alpha = mode == kBlendNone ? 255 : SDL_clamp(param, 0, 255);
  return 0;
}

int FlipScreen() {
  if (!ScreenReady()) {
    KitError("FlipScreen: the kit is not initialised");
    return -1;
  }
  if (!SameAsShown()) {
    RenderPending();
    SDL_RenderPresent(s.renderer);
    ++s.presents;
    // Only a frame that starts from a cleared screen can be compared with the next.
    s.shownValid = !s.overflow && s.count > 0 && s.ops[0].kind == OpKind::Clear;
    s.shownCount = s.count;
    std::memcpy(s.shown, s.ops, sizeof(DrawOp) * static_cast<size_t>(s.count));
    s.invalid = false;
  }
  s.count = s.drawn = 0;
  s.overflow = false;
  if (s.pacing) Pace();
  return 0;
}

int MakeColor(int red, int green, int blue) {
  const int r = SDL_clamp(red, 0, 255);
  const int g = SDL_clamp(green, 0, 255);
  const int b = SDL_clamp(blue, 0, 255);
  if (s.colorBits == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return (r << 16) | (g << 8) | b;
}

SDL_Color ScreenDecodeColor(int value) {
  if (s.colorBits == 16) {
    const int r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    return SDL_Color{static_cast<Uint8>((r << 3) | (r >> 2)),
                     static_cast<Uint8>((g << 2) | (g >> 4)),
                     static_cast<Uint8>((b << 3) | (b >> 2)), 255};
  }
  return SDL_Color{static_cast<Uint8>(value >> 16), static_cast<Uint8>(value >> 8),
                   static_cast<Uint8>(value), 255};
}

void KitSetPacing(bool on) { s.pacing = on; }
long KitPresentCount() { return s.presents; }

int KitReadPixels(int x, int y, int w, int h, uint32_t* pixels) {
  if (!ScreenReady()) return -1;
  RenderPending();
  const SDL_Rect rect{x, y, w, h};
  if (SDL_RenderReadPixels(s.renderer, &rect, SDL_PIXELFORMAT_ARGB8888, pixels, w * 4) != 0) {
    KitError("cannot read the back screen: %s", SDL_GetError());
    return -1;
  }
  return 0;
}
