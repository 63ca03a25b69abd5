// A small Wayland compositor of the tests' own, over libwayland-server, run
// in the test's process: it offers what the kit's Wayland backend binds
// (wl_compositor, wl_shm, wl_seat with a pointer and a keyboard it drives,
// wl_output, xdg_wm_base, xdg-decoration, wp_viewporter and
// wp_fractional_scale_manager_v1), says a preferred scale and a size of its
// choosing, and keeps what the client committed to its window: the buffer's
// size and scale, the viewport's destination, the damage, and the pixels.
//
// What it shows is kept the way a compositor that repaints only what is said
// damaged keeps it: each commit copies only the damaged rectangles of the
// new buffer into the shown picture (all of it black first when the
// buffer's size changed). A change the client did not say damaged is then
// a difference between the shown picture and the buffer, counted.
//
// One compositor at a time; it is driven from the test's thread: nothing
// happens between calls of Dispatch (or of the waits that call it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"
#include "screen_check.h"

namespace testcomp {

using screen_check::Rect;

struct Options {
  std::string runtimeDir;  // where the socket is made
  int preferredScale = 0;  // wp_fractional_scale_v1, in 120ths; 0: never said
  int outputScale = 1;     // wl_output.scale
  int width = 0;           // the toplevel's configure; 0 x 0: the client's own size
  int height = 0;
};

// What one commit of the window's surface carried.
struct Commit {
  bool attached = false;  // a buffer came with it
  int bufferWidth = 0;
  int bufferHeight = 0;
  int bufferScale = 1;
  int destinationWidth = -1;  // the viewport's destination; -1: none
  int destinationHeight = -1;
  std::vector<Rect> damage;   // in buffer pixels
  long damageArea = 0;        // pixels damaged, overlaps counted twice
  long undamagedChanges = 0;  // buffer pixels changed that no damage covered
};

// Starts listening on a socket in options.runtimeDir; its name in *socket.
bool Start(const Options& options, std::string* socket);
void Stop();

// Handles the clients' requests for up to `ms` milliseconds (0: what is
// there) and sends what is waiting; frame callbacks are answered at 60 Hz.
void Dispatch(int ms);
// Dispatches until `done` holds or `ms` passed.
bool WaitUntil(const std::function<bool()>& done, int ms);

// The window's commits so far (the pixels aside), and what it shows now.
const std::vector<Commit>& Commits();
const Image& Shown();
// The window's size in its surface units, as last configured or asked for.
void SurfaceSize(int* width, int* height);
// Whether the window is mapped: configured, acknowledged and a buffer shown.
bool Mapped();
// A protocol error the compositor sent, or "".
std::string Error();

// A new preferred scale (120ths) sent to the window.
void SendPreferredScale(int scale);
// A new size in surface units imposed on the window (a tile).
void Configure(int width, int height);

// Input to the window, which must be mapped: the keyboard's focus, keys by
// evdev code, and the pointer in surface coordinates.
void KeyboardEnter();
void Key(int evdevCode, bool pressed);
void PointerAt(double surfaceX, double surfaceY);

}  // namespace testcomp
