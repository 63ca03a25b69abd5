// Drives a real program's window in an X display (Xvfb) for end-to-end
// tests: find and focus its window, type keys and move the pointer with
// XTest, read the window's pixels back and close it politely. The program
// itself is started, signalled and waited for with child_process.h.
//
// There is no window manager under plain Xvfb (unless a test starts one):
// windows are children of the root, nobody gives them focus, and "close"
// means a WM_DELETE_WINDOW client message sent by us. Every wait below takes
// a timeout in milliseconds; use generous ones (seconds), since the tests
// run on slow, shared machines, and prefer waiting for the screen to show
// something over fixed sleeps.
//
// Typical use:
//
//   Display* display = xdriver::OpenDisplay();           // from $DISPLAY
//   child::Program program;
//   child::Launch(executable, workDir, stderrPath, &program);
//   Window window = xdriver::FindWindow(display, program.pid, "practice", 5000);
//   xdriver::Focus(display, window);
//   xdriver::PressKeyUntil(display, window, XK_F1, showsPanel, 5000);
//   xdriver::MovePointer(display, window, 400, 225);
//   xdriver::WaitForPixels(display, window, boxOneOpaque, 5000, &image);
//   xdriver::CloseWindow(display, window);
//   int status = child::WaitForExit(&program, 5000);     // 0 after a normal end
//   xdriver::CloseDisplay(display);                     // at the end of the run
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "image.h"

namespace xdriver {

// Display.

// Opens $DISPLAY and installs an X error handler that records errors instead
// of ending the process (a window may vanish under us when the program
// exits). Retries for up to `timeoutMs`: an X server resets itself when its
// last client leaves and refuses connections meanwhile. So keep one
// connection open for a whole run of tests, which also keeps the server from
// resetting between them. Returns nullptr when no display can be opened.
Display* OpenDisplay(int timeoutMs = 5000);
void CloseDisplay(Display* display);
// Whether a window manager has announced itself: the root's
// _NET_SUPPORTING_WM_CHECK names a window that names itself the same way.
bool WindowManagerAnnounced(Display* display);
// Whether the window has the property, with a value of any type.
bool HasProperty(Display* display, Window on, Atom property);
// Waits up to `timeoutMs` until the window manager announced, if any, has
// answered a request; true at once where none is announced. openbox
// announces itself before the end of its start-up and reads the events that
// come meanwhile into a queue of its own; once in its loop it waits for the
// connection alone, so a map request caught in that queue is handled only
// when some later event arrives, and a program started then waits for its
// window to map while nothing maps it. Once openbox has answered a request
// it is in its loop. The request: the frame extents of a window of ours,
// not mapped (_NET_REQUEST_FRAME_EXTENTS, answered by setting
// _NET_FRAME_EXTENTS on it), asked again at each poll, since one caught in
// that queue waits there too.
bool WindowManagerAnswers(Display* display, int timeoutMs);
// The last X error code recorded since the previous call (0 when none), and
// clears it. Syncs first, so errors of requests already sent are counted.
int TakeXError(Display* display);

// X servers.

// An X server of the test's own (Xvfb), on a display number it picks itself.
struct XServer {
  child::Program program;
  std::string display;  // ":N"
};
// Starts Xvfb with `options` added to its command line (e.g. {"-screen",
// "0", "1024x768x24"}), without TCP and without resetting when its last
// client leaves, and waits up to `timeoutMs` until it accepts clients.
// Returns false, with nothing left running, when it did not get there. End
// it with child::Stop(&server->program, ...).
bool StartXServer(const std::vector<std::string>& options, XServer* server, int timeoutMs);

// Windows.

// Waits up to `timeoutMs` for a mapped top-level window (inside a window
// manager's frame, if one runs) whose _NET_WM_PID is
// `pid` (skipped when pid <= 0) and whose WM_NAME is `name` (skipped when
// null), and that stays the match for `settleMs`: SDL shows a first window
// and at once replaces it by a new one when its OpenGL renderer needs an
// OpenGL window, so a window seen only briefly is not the one the program
// draws in. Returns None when there is none by then (or the latest match if
// it has not settled by the timeout).
Window FindWindow(Display* display, pid_t pid, const char* name, int timeoutMs, int settleMs = 300);
// True while the window exists and is mapped.
bool IsShown(Display* display, Window window);
// Gives the window the input focus (there is no window manager to do it).
bool Focus(Display* display, Window window);
// Whether the window has the input focus.
bool HasFocus(Display* display, Window window);
// Root coordinates of the window's top-left corner.
bool WindowOrigin(Display* display, Window window, int* rootX, int* rootY);
// The borders a window manager's frame adds around the window
// (_NET_FRAME_EXTENTS, which the manager sets on the window); all 0 where
// the window has none, as without a window manager.
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents WindowFrameExtents(Display* display, Window window);
// Gives the window another size, with its top-left corner at the root's
// origin, as a tiling window manager or `xdotool windowsize` does. A window
// manager that keeps to the window's size hints (openbox) would refuse a
// size other than the fixed one, so the hints' minimum and maximum are
// dropped first, as a manager that imposes its own sizes ignores them.
bool ImposeSize(Display* display, Window window, int width, int height);
// The window's WM_CLASS: its instance and class names. False when it has none.
bool WindowClass(Display* display, Window window, std::string* instance, std::string* className);
// The first picture of the window's _NET_WM_ICON property, in 0xAARRGGBB with
// its alpha (unlike an image read from the window). False when it has none.
bool WindowIcon(Display* display, Window window, Image* icon);
// Asks the window to close with a WM_DELETE_WINDOW client message, as a
// window manager's close button does.
bool CloseWindow(Display* display, Window window);

// Keyboard.

// Holds a key down for `holdMs`. The programs read key state once a frame, so
// a press and release within one frame would not be seen; ~150 ms spans many.
bool HoldKey(Display* display, unsigned long keysym, int holdMs = 150);
// Holds a key down until `done()` returns true (polled every ~20 ms) or
// `timeoutMs` passes, then releases it; at least `minHoldMs`. Returns whether
// `done()` became true. E.g. hold Escape until the program has ended.
bool HoldKeyUntil(Display* display, unsigned long keysym, const std::function<bool()>& done,
                  int timeoutMs, int minHoldMs = 150);
// Holds a key down until the window's pixels pass `test` (read as in
// WaitForPixels) or `timeoutMs` passes, then releases it; at least `minHoldMs`.
// Robust where a fixed hold might fall between two frames of a starved
// program. Returns whether the test passed; `last` receives the last image read.
bool PressKeyUntil(Display* display, Window window, unsigned long keysym, const ImageCheck& test,
                   int timeoutMs, Image* last = nullptr, int minHoldMs = 150);

// Pointer.

// Moves the pointer to root coordinates: an absolute move to one pixel left
// of the target, then a 1-pixel relative nudge onto it. SDL learns the global
// pointer position from the (raw) motion; a bare warp would not update it.
bool MovePointerToRoot(Display* display, int rootX, int rootY);
// The same in the window's coordinates (may lie outside the window).
bool MovePointer(Display* display, Window window, int x, int y);

// Pixels.

// Reads the whole window (width x height as the server reports it). Returns
// false when the window is gone or cannot be read.
bool ReadWindow(Display* display, Window window, Image* image);
// Reads a whole pixmap (its size as the server has it), e.g. the one that
// holds a window's contents under the Composite extension, whose pixels are
// in `visual`'s format (a pixmap has no visual of its own: the server gives
// no channel masks for it). Returns false when it cannot be read.
bool ReadPixmap(Display* display, Pixmap pixmap, const Visual* visual, Image* image);
// Reads the window every ~20 ms until `test` passes or `timeoutMs` passes.
// Returns whether it passed; `last` receives the last image read.
bool WaitForPixels(Display* display, Window window, const ImageCheck& test, int timeoutMs,
                   Image* last = nullptr);
// Reads the window every ~20 ms for `durationMs` and returns false at the
// first image that fails `test` (kept in `last`). For "nothing changes".
bool HoldsFor(Display* display, Window window, const ImageCheck& test, int durationMs,
              Image* last = nullptr);

}  // namespace xdriver
