// Drives a real program in an X display (Xvfb) for end-to-end tests: start
// it, find and focus its window, type keys and move the pointer with XTest,
// read the window's pixels back, close it politely and collect its exit
// status.
//
// There is no window manager under plain Xvfb (unless a test starts one):
// windows are children of the root, nobody gives them focus, and "close"
// means a WM_DELETE_WINDOW client message sent by us. Every wait below takes a timeout in milliseconds; use
// generous ones (seconds), since the tests run on slow, shared machines, and
// prefer waiting for the screen to show something over fixed sleeps.
//
// Typical use:
//
//   Display* display = xdriver::OpenDisplay();           // from $DISPLAY
//   xdriver::Program program;
//   xdriver::Launch(executable, workDir, stderrPath, &program);
//   Window window = xdriver::FindWindow(display, program.pid, "practice", 5000);
//   xdriver::Focus(display, window);
//   xdriver::PressKeyUntil(display, window, XK_F1, showsPanel, 5000);
//   xdriver::MovePointer(display, window, 400, 225);
//   xdriver::WaitForPixels(display, window, boxOneOpaque, 5000, &frame);
//   xdriver::CloseWindow(display, window);
//   int status = xdriver::WaitForExit(&program, 5000);    // 0 after a normal end
//   xdriver::CloseDisplay(display);                     // at the end of the run
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace xdriver {

// Window contents read back from the X server, row-major, 0xAARRGGBB with
// alpha always 0xFF (X windows have no alpha).
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

inline uint32_t PixelAt(const Frame& frame, int x, int y) {
  return frame
      .pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
}

// A started program. `pid` is -1 once it has been waited for.
struct Program {
  pid_t pid = -1;
  std::string stderrPath;
};

// Exit statuses from WaitForExit other than a plain exit code (0 to 255).
inline constexpr int kExitTimedOut = -1;     // still running at the timeout; it was killed
inline constexpr int kExitSignalBase = 256;  // killed by signal n: kExitSignalBase + n

// Display.

// Opens $DISPLAY and installs an X error handler that records errors instead
// of ending the process (a window may vanish under us when the program
// exits). Retries for up to `timeoutMs`: an X server resets itself when its
// last client leaves and refuses connections meanwhile. So keep one
// connection open for a whole run of tests, which also keeps the server from
// resetting between them. Returns nullptr when no display can be opened.
Display* OpenDisplay(int timeoutMs = 5000);
void CloseDisplay(Display* display);
// The last X error code recorded since the previous call (0 when none), and
// clears it. Syncs first, so errors of requests already sent are counted.
int TakeXError(Display* display);

// Programs.

// The standard streams of a started program other than the usual ones
// (see Launch): some of descriptors 0 to 2 closed, or standard error on a
// descriptor of ours (e.g. the write end of a pipe). `fd3`, when set, is a
// descriptor of ours the program gets as its descriptor 3 (e.g. the pipe
// Xvfb writes its display number to).
struct Streams {
  std::vector<int> closed;
  int stderrFd = -1;
  int fd3 = -1;
};

// Starts `executable` with posix_spawn in `workDir`, its standard error
// written to `stderrPath` (created or truncated), standard input and output
// on /dev/null (or as `streams` says), and this process's environment with
// `extraEnv` entries ("NAME=value") added or replacing those of the same
// name. Returns false with a message on stderr when the spawn fails.
bool Launch(const std::string& executable, const std::string& workDir,
            const std::string& stderrPath, Program* program,
            const std::vector<std::string>& extraEnv = {}, const Streams& streams = {});
// Launch with a command line: `args` (args[0] looked up in PATH), e.g. a
// shell that sets a limit and then runs the program under test.
bool LaunchArgs(const std::vector<std::string>& args, const std::string& workDir,
                const std::string& stderrPath, Program* program,
                const std::vector<std::string>& extraEnv = {}, const Streams& streams = {});
// Starts a program the tests need beside the one under test (a window
// manager, an X server): `args`, args[0] looked up in PATH, in this
// process's folder and environment, all three standard streams on
// /dev/null (or as `streams` says). Returns false with a message on stderr
// when the spawn fails.
bool StartHelper(const std::vector<std::string>& args, Program* program,
                 const Streams& streams = {});
// Asks a program to end with SIGTERM, kills it when it is still running
// after `timeoutMs`, and reaps it. Does nothing when it has ended already.
void Stop(Program* program, int timeoutMs);
// Waits up to `timeoutMs` for the program to end and returns its exit code
// (0 to 255), kExitSignalBase + signal when a signal ended it, or
// kExitTimedOut after killing it with SIGKILL when it was still running.
int WaitForExit(Program* program, int timeoutMs);
// True while the program has not ended (and has not been waited for).
bool IsRunning(const Program& program);
// Sends a signal to a running program (no-op when it has been waited for).
void Signal(const Program& program, int signal);
// Kills a program that is still running and reaps it; for clean-up after a
// failed test. Does nothing when it has ended already.
void Kill(Program* program);
// Sets or unsets (value null) an environment variable of this process, which
// the programs it starts inherit, for the life of the object; then puts back
// what was there before.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  const char* name;
  std::string saved;
  bool had = false;
};
// "exit 0", "signal 9", "timed out (killed)": for test messages.
std::string DescribeExit(int status);
// The whole content of a small text file, e.g. the captured stderr ("" if unreadable).
std::string ReadTextFile(const std::string& path);

// X servers.

// An X server of the test's own (Xvfb), on a display number it picks itself.
struct XServer {
  Program program;
  std::string display;  // ":N"
};
// Starts Xvfb with `options` added to its command line (e.g. {"-screen",
// "0", "1024x768x24"}), without TCP and without resetting when its last
// client leaves, and waits up to `timeoutMs` until it accepts clients.
// Returns false, with nothing left running, when it did not get there. End
// it with Stop(&server->program, ...).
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
// The window's WM_CLASS: its instance and class names. False when it has none.
bool WindowClass(Display* display, Window window, std::string* instance, std::string* className);
// The first picture of the window's _NET_WM_ICON property, in 0xAARRGGBB with
// its alpha (unlike a frame read from the window). False when it has none.
bool WindowIcon(Display* display, Window window, Frame* icon);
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
using FrameTest = std::function<bool(const Frame&)>;
// Holds a key down until the window's pixels pass `test` (read as in
// WaitForPixels) or `timeoutMs` passes, then releases it; at least `minHoldMs`.
// Robust where a fixed hold might fall between two frames of a starved
// program. Returns whether the test passed; `last` receives the last frame read.
bool PressKeyUntil(Display* display, Window window, unsigned long keysym, const FrameTest& test,
                   int timeoutMs, Frame* last = nullptr, int minHoldMs = 150);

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
bool ReadWindow(Display* display, Window window, Frame* frame);
// Reads the window every ~20 ms until `test` passes or `timeoutMs` passes.
// Returns whether it passed; `last` receives the last frame read.
bool WaitForPixels(Display* display, Window window, const FrameTest& test, int timeoutMs,
                   Frame* last = nullptr);
// Reads the window every ~20 ms for `durationMs` and returns false at the
// first frame that fails `test` (kept in `last`). For "nothing changes".
bool HoldsFor(Display* display, Window window, const FrameTest& test, int durationMs,
              Frame* last = nullptr);
// Writes a frame as a binary PPM, to look at after a failure.
bool SaveFramePpm(const Frame& frame, const std::string& path);

// Milliseconds on a monotonic clock, and a sleep.
int64_t NowMs();
void SleepMs(int ms);
// Calls `done` every `pollMs` until it returns true or `timeoutMs` passes;
// returns whether it did. `done` is called at least once.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 20);

}  // namespace xdriver
