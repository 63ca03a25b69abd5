// The few Xlib calls the kit makes (see x11.h).
//
// The kit does not link the X library: SDL loads it, and the calls are looked
// up in that already loaded library by name, each through its own type.
#include "x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/config.h"
#include "core/log.h"
#include "unix/process.h"

namespace {

// The X library as SDL loaded it.
constexpr const char* kX11Library = "libX11.so.6";

// The X server's extensions that only a GPU-backed server offers to a local
// client.
constexpr const char* kGpuExtensions[] = {"DRI3", "DRI2", "NV-GLX"};

using SetIoErrorHandlerFn = XIOErrorHandler (*)(XIOErrorHandler handler);
using SetErrorHandlerFn = XErrorHandler (*)(XErrorHandler handler);
using PendingFn = int (*)(Display* display);
using ConnectionNumberFn = int (*)(Display* display);
using QueryExtensionFn = Bool (*)(Display* display, const char* name, int* opcode, int* event,
                                  int* error);
using DefaultDepthFn = int (*)(Display* display, int screen);
using DefaultScreenFn = int (*)(Display* display);
using ResourceManagerStringFn = char* (*)(Display* display);
using SyncFn = int (*)(Display* display, Bool discard);

// X keycodes of a PC keyboard's main block, keypad and function keys: the
// set-1 scan code plus 8 (see X11HeldKeys).
constexpr int kKeycodeOffset = 8;
constexpr int kLastHeldScanCode = 0x58;

struct X11 {
  Display* display = nullptr;  // SDL's connection of the window; null off X11
  int fd = -1;
  PendingFn pending = nullptr;
  XIOErrorHandler ioErrorBefore = nullptr;  // Xlib's handler, which ends the process
  XErrorHandler errorBefore = nullptr;      // Xlib's default, which ends it too
  Window window = 0;                        // the kit's, to name it in a line
  void* library = nullptr;  // the kit's own reference, held while its handlers are in
  bool hooked = false;
  bool heldAtFocus[kLastHeldScanCode + 1] = {};  // reported held, release not yet seen
};

X11 x11;

// The function named, with its real type; null when SDL has not loaded libX11.
template <typename Fn>
Fn Symbol(const char* name) {
  void* library = dlopen(kX11Library, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return nullptr;
  void* symbol = dlsym(library, name);
  dlclose(library);  // the reference RTLD_NOLOAD took; SDL's keeps it loaded
  return reinterpret_cast<Fn>(symbol);
}

// The status a lost display or window ends the process with: 1 once the
// program runs, as Xlib's own handlers have it; 255 while InitKit is still
// at work, as for any start that fails.
int LostStatus() {
  return KitRunning() ? 1 : 255;
}

// Xlib calls this when the display connection breaks (the X server ended or
// dropped us). Hooked before SDL's video starts, so that it runs before a
// library goes on with a connection that is gone (Mesa's GLX crashes on
// one while the renderer is made). While the program runs, Xlib's own
// handler then prints its line and ends the process with status 1, with
// the kit's line before it; during the start-up the kit ends it itself.
int OnDisplayLost(Display* display) {
  ProcessPassOnCapture();
  if (!KitRunning()) {
    KitError("cannot start: lost the connection to the display (the X server has gone)");
    ProcessEndAtOnce(LostStatus());
  }
  KitError("lost the connection to the display (the X server has gone); ending at once");
  std::fflush(stderr);
  if (x11.ioErrorBefore) return x11.ioErrorBefore(display);
  _exit(1);
}

// The window is gone (another client destroyed it): the same end as a lost
// display, one line and status 1, without the shutdown that would talk to it.
[[noreturn]] void EndForTheLostWindow() {
  KitError("lost the window (another program destroyed it); ending at once");
  ProcessEndAtOnce(LostStatus());
}

// Xlib calls this for an error no one expects (SDL sets handlers of its own
// around the requests it knows may fail). Xlib's default prints six lines
// and ends the process with status 1; the kit says one line and ends the
// same way. The usual cause is the window destroyed by another client.
int OnRequestRefused(Display* display, XErrorEvent* error) {
  (void)display;
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
      error->resourceid == x11.window) {
    EndForTheLostWindow();
  }
  ProcessPassOnCapture();
  KitError(
      "the X server refused a request (error %d, request %d.%d, resource 0x%lx); "
      "ending at once",
      error->error_code, error->request_code, error->minor_code, error->resourceid);
  ProcessEndAtOnce(LostStatus());
}

}  // namespace

void X11Attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const auto pending = Symbol<PendingFn>("XPending");
  const auto connection = Symbol<ConnectionNumberFn>("XConnectionNumber");
  if (!pending || !connection) return;
  x11.display = info.info.x11.display;
  x11.window = info.info.x11.window;
  x11.fd = connection(x11.display);
  x11.pending = pending;
}

void X11Detach() {
  x11.display = nullptr;
  x11.window = 0;
  x11.fd = -1;
  x11.pending = nullptr;
  std::fill(std::begin(x11.heldAtFocus), std::end(x11.heldAtFocus), false);
}

// DRI works for local clients only: a connection over TCP (ssh -X
// forwarding, a remote display) draws in software whatever the server has.
bool X11ServerHasGpu() {
  if (!x11.display) return false;
  const auto query = Symbol<QueryExtensionFn>("XQueryExtension");
  if (!query) return false;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const bool local = getsockname(x11.fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                     address.ss_family == AF_UNIX;
  if (!local) return false;
  for (const char* name : kGpuExtensions) {
    int opcode = 0, event = 0, error = 0;
    if (query(x11.display, name, &opcode, &event, &error)) return true;
  }
  return false;
}

void X11WatchWindow() {
  if (x11.display) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11CheckDestroyed(const SDL_SysWMmsg* message) {
  if (!x11.display || !message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message->msg.x11.event;
  if (event.type == DestroyNotify && event.xdestroywindow.window == x11.window) {
    EndForTheLostWindow();
  }
}

void X11HeldKeys(const SDL_SysWMmsg* message, void (*report)(int scanCode, bool down)) {
  if (!x11.display || !message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& event = message->msg.x11.event;
  if (event.type == KeymapNotify) {
    // One bit a keycode, keycode 8 the first; the event comes for the
    // window that has just got the focus, which is the kit's one.
    for (int code = 1; code <= kLastHeldScanCode; ++code) {
      const int keycode = code + kKeycodeOffset;
      if (!(event.xkeymap.key_vector[keycode / 8] & (1 << (keycode % 8)))) continue;
      x11.heldAtFocus[code] = true;
      report(code, true);
    }
  } else if (event.type == KeyRelease && event.xkey.window == x11.window) {
    const int code = static_cast<int>(event.xkey.keycode) - kKeycodeOffset;
    if (code < 1 || code > kLastHeldScanCode || !x11.heldAtFocus[code]) return;
    x11.heldAtFocus[code] = false;
    report(code, false);
  }
}

void X11AwaitShown() {
  const auto sync = Symbol<SyncFn>("XSync");
  if (x11.display && sync) sync(x11.display, False);
}

int X11DisplayDepth() {
  const auto depth = Symbol<DefaultDepthFn>("XDefaultDepth");
  const auto screen = Symbol<DefaultScreenFn>("XDefaultScreen");
  if (!x11.display || !depth || !screen) return 0;
  return depth(x11.display, screen(x11.display));
}

const char* X11Resources() {
  const auto resources = Symbol<ResourceManagerStringFn>("XResourceManagerString");
  if (!x11.display || !resources) return nullptr;
  return resources(x11.display);
}

// Loads the X library (the one SDL loads next: the same copy) where SDL may
// open an X display, to hook the handlers before SDL makes its first request.
void X11HookDisplayLost() {
  const char* display = std::getenv("DISPLAY");
  if (x11.hooked || !display || !*display) return;
  x11.library = dlopen(kX11Library, RTLD_LAZY);
  const auto set = Symbol<SetIoErrorHandlerFn>("XSetIOErrorHandler");
  const auto setError = Symbol<SetErrorHandlerFn>("XSetErrorHandler");
  if (!x11.library || !set || !setError) {
    if (x11.library) dlclose(x11.library);
    x11.library = nullptr;
    return;
  }
  x11.ioErrorBefore = set(OnDisplayLost);
  x11.errorBefore = setError(OnRequestRefused);
  x11.hooked = true;
}

int X11ConnectionFd() {
  return x11.fd;
}

void X11UnhookDisplayLost() {
  if (!x11.hooked) return;
  if (const auto set = Symbol<SetIoErrorHandlerFn>("XSetIOErrorHandler")) set(x11.ioErrorBefore);
  if (const auto setError = Symbol<SetErrorHandlerFn>("XSetErrorHandler")) {
    setError(x11.errorBefore);
  }
  dlclose(x11.library);
  x11.library = nullptr;
  x11.ioErrorBefore = nullptr;
  x11.errorBefore = nullptr;
  x11.hooked = false;
}

// SDL_WaitEvent on X11 is not used: whenever an event arrives while it
// sleeps, SDL sends its own window a wake-up message over a second X
// connection. The X server orders nothing between two connections, so when
// that event ends the program (Escape right after the focus came back), the
// window's destruction on the first connection can be carried out before
// the message on the second, which then fails with BadWindow; Xlib reads
// that error when SDL_Quit closes the second connection, and its default
// handler ends the process with status 1. Waiting here, on the window's own
// connection, sends nothing. XPending sends what is buffered (a repaint's
// last requests) and reads what has arrived: only with nothing queued in
// Xlib is the connection's descriptor the thing to sleep on. A signal
// (SIGTERM made into a quit by SDL) interrupts the poll; one that lands just
// before it is seen when the timeout ends.
bool X11WaitForEvents(int timeoutMs) {
  if (!x11.display || x11.fd < 0) return false;
  if (x11.pending(x11.display) > 0) return true;
  pollfd watch{x11.fd, POLLIN, 0};
  poll(&watch, 1, timeoutMs);
  return true;
}
