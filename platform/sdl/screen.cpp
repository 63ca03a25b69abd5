// The window, the back screen and the flip.
//
// Drawing operations arrive resolved (texture, rectangles, blend) and are
// recorded into a fixed-size list; the flip draws them with one function,
// DrawOne, the only place where the kit copies a texture. A frame whose list
// equals the one already shown (and that starts by clearing, so it does not
// build on what was there) is neither drawn nor presented again: an idle
// choice screen then costs almost nothing. The flip still waits for the next
// refresh either way, so the loop keeps its pace.
//
// On the lean path (render_path.cpp) the back screen is the window's own
// framebuffer, which keeps the frame on screen between flips. A frame that
// differs from it only in some operations redraws just the rectangles those
// operations covered before and cover now, clipped to them, and sends only
// those to the window. The first frame, an expose and anything that cannot be
// matched operation for operation are drawn and sent whole. The accelerated
// path always draws and presents whole frames.
//
// A window of another size than the drawing area (a tiling window manager,
// full screen) shows the drawing area scaled to fit between black bars
// (view.cpp). The accelerated renderer scales each operation through its
// viewport and scale. The lean path then draws into a back screen of the
// drawing area's size, a texture of its own, and scales that into the
// window's framebuffer at each present, sent whole: a rare case, not worth
// mapping damage through a filtered scale. At the window's own size it
// draws straight into the framebuffer as above.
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

constexpr int kMaxOps = 256;           // operations a frame can record before drawing at once
constexpr int kMaxDamage = 8;          // separate damaged rectangles a flip sends
constexpr int kDefaultRefreshHz = 60;  // when the display does not say

// What the configuration calls set before InitKit; EndKit keeps it.
struct ScreenConfig {
  int windowed = 1;
  int width = 800;
  int height = 600;
  int colorBits = 16;
};

struct Screen {
  ScreenConfig config;

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  RenderPath path = RenderPath::Accelerated;
  // The drawing area fills the window pixel for pixel (not scaled to a
  // larger window), so damaged rectangles can be sent as they are.
  bool oneToOne = true;
  // The lean path's back screen while the window has another size (the
  // renderer's target then); null at the window's own size.
  SDL_Texture* area = nullptr;
  // How textures are filtered when drawn: by the drawing area's scale on the
  // accelerated path, nearest (pixel for pixel) on the lean one.
  SDL_ScaleMode filter = SDL_ScaleModeNearest;

  BlendState blend{kBlendNone, 255};

  // This frame's operations; ops[0, drawn) are already in the back screen.
  DrawOp ops[kMaxOps];
  int count = 0;
  int drawn = 0;
  bool drawnEarly = false;  // part of the frame was drawn before the flip (overflow, a
                            // texture released, a read-back): it cannot be matched

  // The frame on screen, when it can be compared.
  DrawOp shown[kMaxOps];
  int shownCount = 0;
  bool shownValid = false;
  bool invalid = true;  // exposed, restored or resized since the last present

  // The lean path's damage for this flip, in drawing-area pixels.
  SDL_Rect damage[kMaxDamage];
  int damageCount = 0;

  // Pacing: when the next flip is due, in performance-counter ticks.
  bool pacing = true;
  uint64_t period = 0;
  uint64_t nextFlip = 0;

  long presents = 0;
  long presentedPixels = 0;  // sent to the window by the last present
};

Screen screen;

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
  int display = SDL_GetWindowDisplayIndex(screen.window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) hz = mode.refresh_rate;
  if (hz <= 0) hz = kDefaultRefreshHz;
  return SDL_GetPerformanceFrequency() / static_cast<uint64_t>(hz);
}

int SoftwareDriverIndex() {
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::strcmp(info.name, "software") == 0) return i;
  }
  return -1;
}

// Lean: SDL's software renderer drawing into the window's framebuffer (an
// XShm image under X11), with the framebuffer kept out of any GPU texture.
// The hint is SDL's default here; a user's SDL_FRAMEBUFFER_ACCELERATION
// still wins. Accelerated: SDL's choice of renderer with vsync.
SDL_Renderer* CreateRenderer(RenderPath path) {
  if (path == RenderPath::Lean) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(screen.window, SoftwareDriverIndex(), SDL_RENDERER_SOFTWARE);
  }
  SDL_Renderer* renderer =
      SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(screen.window, -1, SDL_RENDERER_SOFTWARE);
  return renderer;
}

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

// The lean path's own back screen, in the window framebuffer's format (so
// that the scaled copy is a plain stretch, filtered when smooth). Made once
// when the window takes another size, kept until it has its own again.
bool MakeAreaBackScreen() {
  if (screen.area) return true;
  const Uint32 format = SDL_GetWindowPixelFormat(screen.window);
  screen.area = SDL_CreateTexture(screen.renderer, format, SDL_TEXTUREACCESS_TARGET,
                                  screen.config.width, screen.config.height);
  if (!screen.area) {
    KitError("cannot scale the drawing area into a %d x %d window: %s", ViewPlace().rect.w,
             ViewPlace().rect.h, SDL_GetError());
    return false;
  }
  SDL_SetTextureBlendMode(screen.area, SDL_BLENDMODE_NONE);
  return true;
}

// Fits the drawing area into the window's present size (view.cpp).
// Accelerated: the renderer's viewport and scale put drawing-area
// coordinates into that place, and a clear still fills the whole window,
// bars included. Lean: the back screen is the window's framebuffer at the
// window's own size, else a texture of the drawing area's size that the
// present scales into the window.
void PlaceDrawingArea() {
  SDL_Renderer* renderer = screen.renderer;
  if (screen.area) SDL_SetRenderTarget(renderer, nullptr);  // the window's size, not the area's
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  ViewResize(width, height, screen.config.width, screen.config.height);
  screen.oneToOne = ViewOneToOne();
  const DrawingAreaPlace& place = ViewPlace();
  if (screen.path == RenderPath::Accelerated) {
    screen.filter = place.whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    const SDL_Rect& rect = place.rect;
    // The viewport is given in the current scale's units: set it unscaled.
    SDL_RenderSetScale(renderer, 1.0f, 1.0f);
    SDL_RenderSetViewport(renderer, &rect);
    SDL_RenderSetScale(renderer, static_cast<float>(rect.w) / float(screen.config.width),
                       static_cast<float>(rect.h) / float(screen.config.height));
    return;
  }
  if (screen.oneToOne || !MakeAreaBackScreen()) {
    // At its own size (or with no memory for the scaled copy: the drawing
    // area then sits in the top-left corner as it is).
    if (screen.area) SDL_DestroyTexture(screen.area);
    screen.area = nullptr;
    return;
  }
  // A smooth stretch needs four bytes a pixel; on a 16-bit display the
  // scaled copy is nearest-pixel.
  const bool smooth =
      !place.whole && SDL_BYTESPERPIXEL(SDL_GetWindowPixelFormat(screen.window)) == 4;
  SDL_SetTextureScaleMode(screen.area, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_SetRenderTarget(renderer, screen.area);
}

// Sends the back screen to the window whole: as it is, or (the lean path in
// a window of another size) scaled between black bars.
void PresentBackScreen() {
  SDL_Renderer* renderer = screen.renderer;
  if (!screen.area) {
    SDL_RenderPresent(renderer);
    screen.presentedPixels = long(screen.config.width) * screen.config.height;
    return;
  }
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_RenderClear(renderer);  // the bars
  SDL_RenderCopy(renderer, screen.area, nullptr, &ViewPlace().rect);
  SDL_RenderPresent(renderer);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  screen.presentedPixels = long(width) * height;
  SDL_SetRenderTarget(renderer, screen.area);
}

// Draws one operation into the back screen. `clip` is the damaged rectangle
// being redrawn (null: the whole back screen): SDL_RenderClear ignores the
// renderer's clip, so a clear inside one fills just that rectangle.
void DrawOne(const DrawOp& op, const SDL_Rect* clip) {
  if (!op.texture) {
    if (clip) {
      SDL_RenderFillRect(screen.renderer, clip);  // black, no blending: set at InitKit
    } else {
      SDL_RenderClear(screen.renderer);
    }
    return;
  }
  SetTextureState(op.texture, static_cast<SDL_BlendMode>(op.blend), op.alpha, screen.filter);
  SDL_RenderCopy(screen.renderer, op.texture, &op.source, &op.target);
}

// Draws the recorded operations not yet in the back screen.
void DrawPending() {
  for (; screen.drawn < screen.count; ++screen.drawn) DrawOne(screen.ops[screen.drawn], nullptr);
}

bool SameOp(const DrawOp& a, const DrawOp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool SameAsShown() {
  return !screen.invalid && !screen.drawnEarly && screen.shownValid &&
         screen.count == screen.shownCount &&
         std::memcmp(screen.ops, screen.shown, sizeof(DrawOp) * size_t(screen.count)) == 0;
}

// Adds a rectangle to the damage, clipped to the drawing area. Rectangles
// that touch or overlap are merged, so no pixel is redrawn twice; past
// kMaxDamage everything merges into one bounding rectangle.
void AddDamage(SDL_Rect rect) {
  const SDL_Rect area{0, 0, screen.config.width, screen.config.height};
  if (!SDL_IntersectRect(&rect, &area, &rect)) return;
  for (int i = 0; i < screen.damageCount;) {
    const SDL_Rect& d = screen.damage[i];
    const bool touch = rect.x <= d.x + d.w && d.x <= rect.x + rect.w && rect.y <= d.y + d.h &&
                       d.y <= rect.y + rect.h;
    if (!touch) {
      ++i;
      continue;
    }
    SDL_UnionRect(&rect, &d, &rect);
    screen.damage[i] = screen.damage[--screen.damageCount];
    i = 0;  // the grown rectangle may touch one already passed
  }
  if (screen.damageCount == kMaxDamage) {
    for (int i = 0; i < screen.damageCount; ++i) SDL_UnionRect(&rect, &screen.damage[i], &rect);
    screen.damageCount = 0;
  }
  screen.damage[screen.damageCount++] = rect;
}

// Whether this frame can be drawn as damage over the frame on screen: the
// lean path, nothing drawn yet, and the same number of operations as the
// shown frame, which started from a clear (so did this one: the clear is an
// operation like any other, and a moved clear damages everything).
bool CanDrawDamage() {
  return screen.path == RenderPath::Lean && screen.oneToOne && !screen.invalid &&
         screen.shownValid && !screen.drawnEarly && screen.drawn == 0 &&
         screen.count == screen.shownCount;
}

// Redraws the rectangles where this frame's operations differ from the shown
// frame's (where each was and where each is), every operation clipped to
// each rectangle, and sends only those rectangles to the window.
void PresentDamage() {
  screen.damageCount = 0;
  for (int i = 0; i < screen.count; ++i) {
    if (SameOp(screen.ops[i], screen.shown[i])) continue;
    AddDamage(screen.shown[i].target);
    AddDamage(screen.ops[i].target);
  }
  long pixels = 0;
  for (int d = 0; d < screen.damageCount; ++d) {
    const SDL_Rect& clip = screen.damage[d];
    SDL_RenderSetClipRect(screen.renderer, &clip);
    for (int i = 0; i < screen.count; ++i) {
      if (SDL_HasIntersection(&screen.ops[i].target, &clip)) DrawOne(screen.ops[i], &clip);
    }
    pixels += long(clip.w) * clip.h;
  }
  SDL_RenderSetClipRect(screen.renderer, nullptr);
  screen.drawn = screen.count;
  SDL_RenderFlush(screen.renderer);
  SDL_UpdateWindowSurfaceRects(screen.window, screen.damage, screen.damageCount);
  screen.presentedPixels = pixels;
}

// Draws what is still pending and presents the whole back screen.
void PresentWhole() {
  DrawPending();
  PresentBackScreen();
}

// Waits until the next refresh is due. When the present itself waited for the
// vertical blank, the flip comes late or on time and no sleep is added; when
// it returned early (no vsync, or nothing presented) the rest of the period
// is slept. A late frame restarts the cadence rather than hurrying to catch up.
void Pace() {
  const uint64_t now = SDL_GetPerformanceCounter();
  const uint64_t slack = screen.period / 4;
  if (screen.nextFlip != 0 && now + slack < screen.nextFlip) {
    const double seconds = static_cast<double>(screen.nextFlip - now) /
                           static_cast<double>(SDL_GetPerformanceFrequency());
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    screen.nextFlip += screen.period;
  } else {
    screen.nextFlip = now + screen.period;
  }
}

bool Refuse(const char* operation) {
  if (ScreenReady()) return false;
  KitError("%s: the kit is not initialised", operation);
  return true;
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

SDL_Window* ScreenWindow() { return screen.window; }
SDL_Renderer* ScreenRenderer() { return screen.renderer; }
bool ScreenReady() { return screen.renderer != nullptr; }
int ScreenWidth() { return screen.config.width; }
int ScreenHeight() { return screen.config.height; }
BlendState ScreenBlend() { return screen.blend; }
void ScreenInvalidate() { screen.invalid = true; }

void ScreenResized() {
  screen.invalid = true;
  if (ScreenReady()) PlaceDrawingArea();
}
bool ScreenInvalid() { return screen.invalid; }

void ScreenRecord(const DrawOp& op) {
  if (screen.count == kMaxOps) {
    // The list is full: the rest of the frame is drawn at once.
    DrawPending();
    screen.drawnEarly = true;
    DrawOne(op, nullptr);
    return;
  }
  screen.ops[screen.count++] = op;
}

void ScreenReleaseTexture(SDL_Texture* texture) {
  for (int i = screen.drawn; i < screen.count; ++i) {
    if (screen.ops[i].texture == texture) {
      DrawPending();
      screen.drawnEarly = true;
      break;
    }
  }
  for (int i = 0; i < screen.shownCount && screen.shownValid; ++i) {
    if (screen.shown[i].texture == texture) screen.shownValid = false;
  }
}

// While the loop is paused no frame is drawn, but the window must not keep
// another client's pixels (or black, after an unmap and map) until the
// focus comes back: the frame on screen is drawn again, whole, from its
// recorded operations and presented. The back buffer cannot be presented as
// it is: after a present its content is undefined on the accelerated
// renderer, and on the lean path this frame may have started drawing into
// it. A frame that did not start from a clear (or overflowed the list)
// cannot be drawn again; the back screen is presented as it stands then.
void ScreenRepaint() {
  if (!ScreenReady()) return;
  if (screen.shownValid) {
    for (int i = 0; i < screen.shownCount; ++i) DrawOne(screen.shown[i], nullptr);
  }
  PresentBackScreen();
  ++screen.presents;
  screen.invalid = false;
  // The frame being recorded, if any, is drawn again from its start at the
  // flip; the back screen holds the shown frame again, so damage holds too.
  screen.drawn = 0;
}

int ChangeWindowMode(int windowed) {
  if (screen.window) {
    KitError("ChangeWindowMode: must be called before InitKit");
    return -1;
  }
  screen.config.windowed = windowed ? 1 : 0;
  return 0;
}

int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  if (screen.window) {
    KitError("SetScreenMode: must be called before InitKit");
    return -1;
  }
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
      (colorBits != 16 && colorBits != 32)) {
    KitError("SetScreenMode: %d x %d at %d bits is not supported", width, height, colorBits);
    return -1;
  }
  screen.config.width = width;
  screen.config.height = height;
  screen.config.colorBits = colorBits;
  (void)refreshRate;  // full screen keeps the desktop's mode; flips follow the display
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
  } else if (SDL_GetWindowPixelFormat(screen.window) == SDL_PIXELFORMAT_UNKNOWN) {
    KitError("cannot create a renderer: the display's pixel format is not one SDL can draw to (%s)",
             SDL_GetError());
  } else if (*SDL_GetError()) {
    KitError("cannot create a renderer: %s", SDL_GetError());
  } else {
    // SDL gives no reason when the renderer asked for needs a window
    // framebuffer the video driver lacks (software drawing on Wayland).
    const char* renderDriver = SDL_getenv("SDL_RENDER_DRIVER");
    const char* framebuffer = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    KitError("cannot create a renderer: the '%s' video driver offers none for "
             "SDL_RENDER_DRIVER=%s, SDL_FRAMEBUFFER_ACCELERATION=%s",
             driver ? driver : "none", renderDriver ? renderDriver : "(unset)",
             framebuffer ? framebuffer : "(unset)");
  }
}

int InitKit() {
  // Before anything opens a file: a closed standard descriptor is filled first.
  ProcessPrepare();
  if (screen.window) {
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
  const ScreenConfig& config = screen.config;
  // Hidden until the renderer exists: an OpenGL renderer makes SDL replace
  // the window, which would otherwise flash up and be swapped at start-up.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!config.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  screen.window = SDL_CreateWindow(ProgramName(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   config.width, config.height, flags);
  if (!screen.window) {
    KitError("cannot create the window: %s", SDL_GetError());
    SDL_Quit();
    return -1;
  }
  screen.path = ChooseRenderPath(screen.window);
  screen.renderer = CreateRenderer(screen.path);
  if (!screen.renderer) {
    ReportNoRenderer(driver);
    SDL_DestroyWindow(screen.window);
    screen.window = nullptr;
    SDL_Quit();
    return -1;
  }
  SetWindowIcon(screen.window);
  SDL_ShowWindow(screen.window);
  if (config.windowed) {
    // A fixed size, said the way each protocol understands (X11 size hints,
    // xdg-shell's minimum and maximum size), so that window managers float
    // the window rather than tile it. SDL 2.26 sends no xdg-shell sizes for
    // a window that is not resizable until asked, and sway decides whether
    // to float when the window first shows a frame, which comes later.
    SDL_SetWindowMinimumSize(screen.window, config.width, config.height);
    SDL_SetWindowMaximumSize(screen.window, config.width, config.height);
  }
  // Full screen, or a window manager that imposes another size: the drawing
  // area is scaled into the window (view.cpp).
  PlaceDrawingArea();
  SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);  // the clear colour, for the whole run
  IMG_Init(IMG_INIT_PNG);
  screen.period = RefreshPeriod();
  InputInit();
  TextInit();
  ProcessHook(driver, screen.window);
  return 0;
}

// Everything goes back to its default but the configuration made before
// InitKit (window mode, screen mode), which the next InitKit uses again.
int EndKit() {
  if (!screen.window) {
    KitError("EndKit: the kit is not initialised");
    return -1;
  }
  PicturesEnd();
  TextEnd();
  InputEnd();
  // The scaled drawing area goes first, with the window made the target
  // again: SDL's software renderer, destroyed with a texture as its target,
  // makes the window a new framebuffer on the way out and loses it.
  if (screen.area) {
    SDL_SetRenderTarget(screen.renderer, nullptr);
    SDL_DestroyTexture(screen.area);
    screen.area = nullptr;
  }
  SDL_DestroyRenderer(screen.renderer);
  SDL_DestroyWindow(screen.window);
  IMG_Quit();
  ProcessEnd();
  SDL_Quit();
  ViewEnd();
  const ScreenConfig config = screen.config;
  screen = Screen{};
  screen.config = config;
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
  if (Refuse("ClearDrawTarget")) return -1;
  DrawOp clear;  // no texture: black over the whole back screen
  clear.target = SDL_Rect{0, 0, screen.config.width, screen.config.height};
  ScreenRecord(clear);
  return 0;
}

int SetBlendMode(int mode, int param) {
  if (mode != kBlendNone && mode != kBlendAlpha) {
    KitError("SetBlendMode: unknown mode %d", mode);
    return -1;
  }
  screen.blend.mode = mode;
  screen.blend.alpha = mode == kBlendNone ? 255 : SDL_clamp(param, 0, 255);
  return 0;
}

int FlipScreen() {
  if (Refuse("FlipScreen")) return -1;
  if (!SameAsShown()) {
    if (CanDrawDamage()) {
      PresentDamage();
    } else {
      PresentWhole();
    }
    ++screen.presents;
    // Only a frame that starts from a cleared screen can be compared with the next.
    screen.shownValid =
        !screen.drawnEarly && screen.count > 0 && screen.ops[0].texture == nullptr;
    screen.shownCount = screen.count;
    std::memcpy(screen.shown, screen.ops, sizeof(DrawOp) * size_t(screen.count));
    screen.invalid = false;
  }
  screen.count = screen.drawn = 0;
  screen.drawnEarly = false;
  if (screen.pacing) Pace();
  return 0;
}

int MakeColor(int red, int green, int blue) {
  const int r = SDL_clamp(red, 0, 255);
  const int g = SDL_clamp(green, 0, 255);
  const int b = SDL_clamp(blue, 0, 255);
  if (screen.config.colorBits == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  return (r << 16) | (g << 8) | b;
}

SDL_Color ScreenDecodeColor(int value) {
  if (screen.config.colorBits == 16) {
    const int r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
    return SDL_Color{static_cast<Uint8>((r << 3) | (r >> 2)),
                     static_cast<Uint8>((g << 2) | (g >> 4)),
                     static_cast<Uint8>((b << 3) | (b >> 2)), 255};
  }
  return SDL_Color{static_cast<Uint8>(value >> 16), static_cast<Uint8>(value >> 8),
                   static_cast<Uint8>(value), 255};
}

void KitSetPacing(bool on) { screen.pacing = on; }
long KitPresentCount() { return screen.presents; }
long KitLastPresentPixels() { return screen.presentedPixels; }

const char* KitRenderPath() {
  if (!ScreenReady()) return "none";
  return screen.path == RenderPath::Lean ? "lean" : "accelerated";
}

int KitReadPixels(int x, int y, int w, int h, uint32_t* pixels) {
  if (Refuse("KitReadPixels")) return -1;
  DrawPending();  // the frame is then presented whole: see CanDrawDamage
  const SDL_Rect rect{x, y, w, h};
  if (SDL_RenderReadPixels(screen.renderer, &rect, SDL_PIXELFORMAT_ARGB8888, pixels, w * 4) != 0) {
    KitError("cannot read the back screen: %s", SDL_GetError());
    return -1;
  }
  return 0;
}
