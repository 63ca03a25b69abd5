// The window: a wl_surface as an xdg-shell toplevel (see wayland.h).
//
// The window asks for the drawing area's size in the surface's own units,
// as a fixed size (a minimum and a maximum size the same), so that tiling
// compositors float it. A compositor that still gives it another size
// (tiled, maximised, full screen) is obeyed: the drawing area is placed in
// it between bars by the core (core/view.h).
//
// The buffer is drawn at the output's scale rather than handed over small
// for the compositor to stretch with a filter of its own:
// - a whole-number scale (wl_output.scale of the outputs the surface is on,
//   the largest; before it is on any, the largest of all) is the buffer's
//   scale: at 2, an 800 x 600 window is a 1600 x 1200 buffer, every
//   drawing-area pixel a 2 x 2 block;
// - a fractional one, where the compositor offers wp_fractional_scale_v1
//   and wp_viewporter, gives a buffer of the output's own pixels (1200 x 900
//   at 1.5), shown through the viewport at the window's size, so that no
//   pixel is resampled after the kit drew it. The core fills it from the
//   drawing area by its rule for a window of another size (smoothly at 1.5:
//   nearest-pixel would double every other row and column).
//   A compositor without them says a whole number (at 1.5, 2) and scales
//   the buffer down itself.
#include <errno.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/reports.h"
#include "fractional-scale-v1-client-protocol.h"
#include "unix/window_system.h"
#include "viewporter-client-protocol.h"
#include "wayland/decor.h"
#include "wayland/wayland.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
namespace {

constexpr int kMaxOutputs = 16;
// wp_fractional_scale_v1 gives the scale in 120ths.
constexpr int kFractionDenominator = 120;

struct Window {
  KitConfig config;
  OutputInfo outputs[kMaxOutputs];
  uint32_t outputNames[kMaxOutputs] = {};
  bool entered[kMaxOutputs] = {};  // the surface is on this output
  int outputCount = 0;

  wl_surface* surface = nullptr;
  xdg_surface* shellSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  wp_fractional_scale_v1* fractional = nullptr;
  wp_viewport* viewport = nullptr;

  // The configure being received, applied at xdg_surface.configure.
  int pendingWidth = 0;
  int pendingHeight = 0;
  bool pendingActivated = false;
  bool configured = false;  // the first configure came
  bool decorated = false;   // libdecor makes the toplevel and its frame

  int width = 0;  // the surface, in its own units
  int height = 0;
  bool activated = true;
  int wholeScale = 1;           // from the outputs
  int fraction = 0;             // in 120ths; 0: none said
  int bufferWidth = 0;
  int bufferHeight = 0;
  int appliedScale = 1;         // set_buffer_scale last sent
  int viewportWidth = -1;       // the viewport's destination last sent; -1: none
  int viewportHeight = -1;
  bool resized = true;          // since TakeResized
};

Window window;

// The program's own name titles the window and is its app id, which desktop
// shells match with a desktop entry's StartupWMClass; the installed entries
// say the same.
const char* ProgramName() {
#ifdef __GLIBC__
  if (program_invocation_short_name && *program_invocation_short_name) {
    return program_invocation_short_name;
  }
#endif
  return "practice";
}

int FindOutput(const wl_output* output) {
  for (int i = 0; i < window.outputCount; ++i) {
    if (window.outputs[i].output == output) return i;
  }
  return -1;
}

// Whether the fractional scale is in use: said, and shown through the viewport.
bool Fractional() {
  return window.fraction > 0 && window.viewport && window.fraction % kFractionDenominator != 0;
}

int WholeScale() {
  if (window.fraction > 0 && window.fraction % kFractionDenominator == 0) {
    return window.fraction / kFractionDenominator;
  }
  return window.wholeScale;
}

// The buffer's size for the surface's size and the scale; resized when it
// changes.
void SizeBuffer() {
  int width = 0, height = 0;
  if (Fractional()) {
    // The protocol's rounding: half away from zero.
    width = static_cast<int>(std::lround(double(window.width) * window.fraction /
                                         kFractionDenominator));
    height = static_cast<int>(std::lround(double(window.height) * window.fraction /
                                          kFractionDenominator));
  } else {
    width = window.width * WholeScale();
    height = window.height * WholeScale();
  }
  if (width == window.bufferWidth && height == window.bufferHeight) return;
  window.bufferWidth = width;
  window.bufferHeight = height;
  window.resized = true;
  if (window.configured) ReportWindowResized();
}

void ScaleFromOutputs() {
  int scale = 0;
  for (int i = 0; i < window.outputCount; ++i) {
    if (window.entered[i] && window.outputs[i].scale > scale) scale = window.outputs[i].scale;
  }
  if (scale == 0) {
    for (int i = 0; i < window.outputCount; ++i) {
      if (window.outputs[i].scale > scale) scale = window.outputs[i].scale;
    }
  }
  window.wholeScale = scale > 0 ? scale : 1;
  if (window.surface) {
    SizeBuffer();
    InputScaleChanged();
  }
}

// ---- Outputs ----

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}

void OutputMode(void*, wl_output* output, uint32_t flags, int32_t, int32_t, int32_t refresh) {
  const int i = FindOutput(output);
  if (i >= 0 && (flags & WL_OUTPUT_MODE_CURRENT)) window.outputs[i].refreshMilliHz = refresh;
}

void OutputDone(void*, wl_output*) { ScaleFromOutputs(); }

void OutputScale(void*, wl_output* output, int32_t factor) {
  const int i = FindOutput(output);
  if (i >= 0) window.outputs[i].scale = factor > 0 ? factor : 1;
}

// The name and description (version 4) are not asked for.
constexpr wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone,
                                                OutputScale, nullptr, nullptr};

// ---- The surface ----

void Enter(void*, wl_surface*, wl_output* output) {
  const int i = FindOutput(output);
  if (i >= 0) window.entered[i] = true;
  ScaleFromOutputs();
}

void Leave(void*, wl_surface*, wl_output* output) {
  const int i = FindOutput(output);
  if (i >= 0) window.entered[i] = false;
  ScaleFromOutputs();
}

constexpr wl_surface_listener kSurfaceListener = {Enter, Leave};

void PreferredScale(void*, wp_fractional_scale_v1*, uint32_t scale) {
  window.fraction = static_cast<int>(scale);
  SizeBuffer();
  InputScaleChanged();
}

constexpr wp_fractional_scale_v1_listener kFractionalListener = {PreferredScale};

// ---- The toplevel ----

void ToplevelConfigure(void*, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
  window.pendingWidth = width;
  window.pendingHeight = height;
  window.pendingActivated = false;
  const auto* state = static_cast<const uint32_t*>(states->data);
  for (size_t i = 0; i < states->size / sizeof *state; ++i) {
    if (state[i] == XDG_TOPLEVEL_STATE_ACTIVATED) window.pendingActivated = true;
  }
}

void ToplevelClose(void*, xdg_toplevel*) {
  ReportQuitAsked();
}

// The bounds (version 4) and capabilities (5) are not asked for.
constexpr xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, nullptr,
                                                     nullptr};

// A configure applies once complete: the size given (none: the window's
// own), and the activated state, which pauses the program while it is off.
// The first configure comes before the window is shown, when no window is
// active yet: its state says nothing, and the program starts active.
void ApplyConfigure(int width, int height, bool stated, bool activated) {
  window.width = width > 0 ? width : window.config.width;
  window.height = height > 0 ? height : window.config.height;
  SizeBuffer();
  if (stated && window.configured && activated != window.activated) {
    window.activated = activated;
    ReportFocusChanged(window.activated);
  }
  window.configured = true;
}

void SurfaceConfigure(void*, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  const bool shown = window.configured;
  ApplyConfigure(window.pendingWidth, window.pendingHeight, true, window.pendingActivated);
  if (shown) ConfigureAcknowledged();
}

constexpr xdg_surface_listener kShellSurfaceListener = {SurfaceConfigure};

void DecorationConfigure(void*, zxdg_toplevel_decoration_v1*, uint32_t) {}

constexpr zxdg_toplevel_decoration_v1_listener kDecorationListener = {DecorationConfigure};

void StartToplevel(const KitConfig& config) {
  const Globals& g = Connection();
  window.shellSurface = xdg_wm_base_get_xdg_surface(g.shell, window.surface);
  xdg_surface_add_listener(window.shellSurface, &kShellSurfaceListener, nullptr);
  window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
  xdg_toplevel_add_listener(window.toplevel, &kToplevelListener, nullptr);
  xdg_toplevel_set_title(window.toplevel, ProgramName());
  xdg_toplevel_set_app_id(window.toplevel, ProgramName());
  if (config.windowed) {
    xdg_toplevel_set_min_size(window.toplevel, config.width, config.height);
    xdg_toplevel_set_max_size(window.toplevel, config.width, config.height);
  } else {
    xdg_toplevel_set_fullscreen(window.toplevel, nullptr);
  }
  // The title bar and borders drawn by the compositor where it offers to.
  if (g.decorations) {
    window.decoration =
        zxdg_decoration_manager_v1_get_toplevel_decoration(g.decorations, window.toplevel);
    zxdg_toplevel_decoration_v1_add_listener(window.decoration, &kDecorationListener, nullptr);
    zxdg_toplevel_decoration_v1_set_mode(window.decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
  }
}

}  // namespace

void DecorClosed() {
  ReportQuitAsked();
}

// A configure acknowledged takes effect with the surface's next commit,
// which compositors wait for (sway up to 200 ms) before they show the
// window's new state, its focus included: it is committed at once, with
// the buffer it has; a new size's buffer follows with the next frame.
void ConfigureAcknowledged() { wl_surface_commit(window.surface); }

void AddOutput(uint32_t name, int version) {
  if (window.outputCount == kMaxOutputs) return;
  const int i = window.outputCount++;
  window.outputs[i] = OutputInfo{};
  window.outputNames[i] = name;
  window.entered[i] = false;
  window.outputs[i].output = static_cast<wl_output*>(
      wl_registry_bind(Connection().registry, name, &wl_output_interface, version));
  wl_output_add_listener(window.outputs[i].output, &kOutputListener, nullptr);
}

bool RemoveOutput(uint32_t name) {
  for (int i = 0; i < window.outputCount; ++i) {
    if (window.outputNames[i] != name) continue;
    wl_output_destroy(window.outputs[i].output);
    --window.outputCount;
    window.outputs[i] = window.outputs[window.outputCount];
    window.outputNames[i] = window.outputNames[window.outputCount];
    window.entered[i] = window.entered[window.outputCount];
    ScaleFromOutputs();
    return true;
  }
  return false;
}

bool WindowStart(const KitConfig& config) {
  const Globals& g = Connection();
  window.config = config;
  window.width = config.width;
  window.height = config.height;
  window.surface = wl_compositor_create_surface(g.compositor);
  wl_surface_add_listener(window.surface, &kSurfaceListener, nullptr);
  if (g.fractionalScale && g.viewporter) {
    window.fractional =
        wp_fractional_scale_manager_v1_get_fractional_scale(g.fractionalScale, window.surface);
    wp_fractional_scale_v1_add_listener(window.fractional, &kFractionalListener, nullptr);
    window.viewport = wp_viewporter_get_viewport(g.viewporter, window.surface);
  }
  // Where the compositor draws no frame, libdecor draws it, and makes the
  // toplevel; without libdecor the window shows with no frame.
  window.decorated = !g.decorations && DecorStart(config, ProgramName(), ApplyConfigure);
  if (!window.decorated) StartToplevel(config);
  ScaleFromOutputs();
  // The first configure says the size and state before any buffer is sent.
  if (!window.decorated) wl_surface_commit(window.surface);
  return StartWaitFor(window.configured);
}

void WindowEnd() {
  if (window.decorated) DecorEnd();
  if (window.decoration) zxdg_toplevel_decoration_v1_destroy(window.decoration);
  if (window.toplevel) xdg_toplevel_destroy(window.toplevel);
  if (window.shellSurface) xdg_surface_destroy(window.shellSurface);
  if (window.viewport) wp_viewport_destroy(window.viewport);
  if (window.fractional) wp_fractional_scale_v1_destroy(window.fractional);
  if (window.surface) wl_surface_destroy(window.surface);
  for (int i = 0; i < window.outputCount; ++i) wl_output_destroy(window.outputs[i].output);
  window = Window{};
}

wl_surface* Surface() { return window.surface; }

void BufferSize(int* width, int* height) {
  *width = window.bufferWidth;
  *height = window.bufferHeight;
}

void SurfaceSize(int* width, int* height) {
  *width = window.width;
  *height = window.height;
}

bool TakeResized() {
  const bool resized = window.resized;
  window.resized = false;
  return resized;
}

void ApplyScale() {
  const int scale = Fractional() ? 1 : WholeScale();
  if (scale != window.appliedScale) {
    wl_surface_set_buffer_scale(window.surface, scale);
    window.appliedScale = scale;
  }
  if (!window.viewport) return;
  const int width = Fractional() ? window.width : -1;
  const int height = Fractional() ? window.height : -1;
  if (width != window.viewportWidth || height != window.viewportHeight) {
    wp_viewport_set_destination(window.viewport, width, height);
    window.viewportWidth = width;
    window.viewportHeight = height;
  }
}

int OutputRefreshHz() {
  int milliHz = 0;
  for (int i = 0; i < window.outputCount; ++i) {
    if (window.entered[i] || milliHz == 0) milliHz = window.outputs[i].refreshMilliHz;
    if (window.entered[i]) break;
  }
  return (milliHz + 500) / 1000;
}

void WindowSize(int* width, int* height) { BufferSize(width, height); }

}  // namespace wayland
