// The Wayland backend's modules and what they share (the hooks themselves
// are declared in unix/window_system.h, namespace wayland):
//
//   connection.cpp   the display, the globals, the waits on the socket, the
//                    compositor lost; Start and End in order, Pump
//   window.cpp       the surface and its xdg-shell toplevel, decorations,
//                    configure sizes, the output's scale (whole or
//                    fractional, through the viewport)
//   present.cpp      the back screen and two wl_shm buffers, damage, frame
//                    callbacks for the pacing
//   input.cpp        the seat: keys by evdev code, the pointer, its image
//                    from the cursor theme
//
// Events that only the backend needs (pings, buffers released, frame
// callbacks) go to a queue of their own, so that the flip's wait can take
// them without handling input: the reports of core/reports.h are made only
// from Pump.
#pragma once

#include <wayland-client.h>

#include "core/config.h"

struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;

namespace wayland {

// The connection and the globals the compositor offers (connection.cpp).
struct Globals {
  wl_display* display = nullptr;
  wl_event_queue* backendQueue = nullptr;  // pings, releases, frame callbacks
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* shell = nullptr;
  wl_seat* seat = nullptr;
  zxdg_decoration_manager_v1* decorations = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale = nullptr;
  wp_viewporter* viewporter = nullptr;
  int compositorVersion = 0;
  int seatVersion = 0;
};
const Globals& Connection();

// Checks a libwayland call's result: below 0, the connection is broken.
// Then the compositor has gone (or broke the connection off): said with
// the kit's line and the process ends at once, with 255 during the
// start-up and 1 once the program runs. Returns the result otherwise.
int Checked(int result);
// Waits up to `nanoseconds` (below 0: without end) for the socket to bring
// something, then reads it; events of the backend's own queue are handled,
// the others kept for Pump. True when something was read.
bool WaitBackendQueue(long long nanoseconds);
// During the start-up: waits, handling events, until a handler sets `flag`;
// false, said, when a quit signal came and the compositor kept the wait on.
bool StartWaitFor(const bool& flag);
// Sends what is waiting to be sent.
void Flush();

// The outputs: their scale and refresh rate (window.cpp).
struct OutputInfo {
  wl_output* output = nullptr;
  int scale = 1;
  int refreshMilliHz = 0;
};
void AddOutput(uint32_t name, int version);
bool RemoveOutput(uint32_t name);

// The window (window.cpp). Start makes the surface and its toplevel and
// waits for the first configure; the size in buffer pixels and in the
// surface's own units follow it.
bool WindowStart(const KitConfig& config);
void WindowEnd();
wl_surface* Surface();
// The window in buffer pixels, and in surface units.
void BufferSize(int* width, int* height);
void SurfaceSize(int* width, int* height);
// After a configure of the shown window was acknowledged: committed.
void ConfigureAcknowledged();
// Whether the buffer's size or scale changed since the last ask; the
// buffers are made anew then.
bool TakeResized();
// The buffer's scale set on the surface for the next commit, when it is a
// whole number; a fractional one goes through the viewport.
void ApplyScale();
int OutputRefreshHz();

// The buffers (present.cpp).
bool PresentStart(const KitConfig& config);
void PresentEnd();

// The seat (input.cpp), listened to as soon as it is bound.
void InputStart();
void InputEnd();
// The pointer's image follows the output's scale.
void InputScaleChanged();

}  // namespace wayland
