// The connection to the compositor, its globals, the waits on its socket and
// the compositor lost (see wayland.h); Start, End and Pump.
//
// Every wait on the socket is a poll of its own with the quit signals in
// view: a compositor that stops answering during the start-up cannot keep a
// program that was asked to end waiting, and one that has gone is said once,
// with the kit's line, whatever call found it.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/log.h"
#include "core/reports.h"
#include "fractional-scale-v1-client-protocol.h"
#include "unix/process.h"
#include "unix/window_system.h"
#include "viewporter-client-protocol.h"
#include "wayland/wayland.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {
namespace {

// The versions the backend is written for; a compositor offering less is
// bound at its own.
constexpr uint32_t kCompositorVersion = 4;  // wl_surface.damage_buffer
constexpr uint32_t kShmVersion = 1;
constexpr uint32_t kShellVersion = 2;
constexpr uint32_t kSeatVersion = 5;
constexpr uint32_t kOutputVersion = 2;  // wl_output.scale
constexpr uint32_t kDecorationVersion = 1;
constexpr uint32_t kFractionalScaleVersion = 1;
constexpr uint32_t kViewporterVersion = 1;

// A start-up that waits this long for one answer, with a quit signal come,
// is given up.
constexpr int kSignalGraceMs = 1000;
constexpr long long kNanosecondsPerMs = 1'000'000;

constexpr char kGone[] = "the Wayland compositor has gone";

struct Connection {
  Globals globals;
  bool lostSaid = false;
  bool started = false;  // BackendStart done: a loss ends with 1, not 255
};

Connection connection;

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
  const uint32_t version = offered < wanted ? offered : wanted;
  return static_cast<T*>(wl_registry_bind(registry, name, interface, version));
}

void Ping(void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }

constexpr xdg_wm_base_listener kShellListener = {Ping};

void Global(void*, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
  Globals& g = connection.globals;
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !g.compositor) {
    g.compositor =
        Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, kCompositorVersion);
    g.compositorVersion = static_cast<int>(version < kCompositorVersion ? version : kCompositorVersion);
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !g.shm) {
    g.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, kShmVersion);
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !g.shell) {
    g.shell = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, kShellVersion);
    // Pings are answered from any wait, the flip's too: a program busy
    // between its frames is still alive.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(g.shell), g.backendQueue);
    xdg_wm_base_add_listener(g.shell, &kShellListener, nullptr);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g.seat) {
    g.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, kSeatVersion);
    g.seatVersion = static_cast<int>(version < kSeatVersion ? version : kSeatVersion);
    // Its capabilities come with the next round trip.
    InputStart();
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    AddOutput(name, static_cast<int>(version < kOutputVersion ? version : kOutputVersion));
  } else if (std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0 &&
             !g.decorations) {
    g.decorations = Bind<zxdg_decoration_manager_v1>(
        registry, name, &zxdg_decoration_manager_v1_interface, version, kDecorationVersion);
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
             !g.fractionalScale) {
    g.fractionalScale = Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version,
        kFractionalScaleVersion);
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !g.viewporter) {
    g.viewporter =
        Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, kViewporterVersion);
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t name) { RemoveOutput(name); }

constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

bool Empty(const char* value) { return !value || !*value; }

// The socket libwayland connects to: WAYLAND_DISPLAY (default "wayland-0"),
// an absolute path or a name in XDG_RUNTIME_DIR. Empty when it is a socket
// handed over (WAYLAND_SOCKET) or cannot be named.
std::string SocketPath() {
  if (!Empty(std::getenv("WAYLAND_SOCKET"))) return {};
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (Empty(name)) name = "wayland-0";
  if (name[0] == '/') return name;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (Empty(runtime)) return {};
  return std::string(runtime) + "/" + name;
}

// A compositor that ends cleanly removes its socket; one that died leaves
// it, refusing connections.
bool SocketRefuses(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool refused =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno == ECONNREFUSED;
  close(fd);
  return refused;
}

[[noreturn]] void EndLost(int error) {
  ProcessPassOnCapture();
  if (!connection.started) {
    KitError("cannot start: lost the connection to the display (%s: %s)", kGone,
             std::strerror(error));
    ProcessEndAtOnce(255);
  }
  KitError("lost the connection to the display (%s: %s); ending at once", kGone,
           std::strerror(error));
  ProcessEndAtOnce(1);
}

bool Connect() {
  // libwayland says why it cannot connect on standard error; the kit's line
  // says it instead.
  StderrCapture capture = BeginStderrCapture();
  errno = 0;
  connection.globals.display = wl_display_connect(nullptr);
  const int error = errno;
  char said[256];
  EndStderrCapture(capture, said, sizeof said);
  if (connection.globals.display) return true;
  // libwayland's words, without its "error: " and its closing full stop.
  char* reason = std::strncmp(said, "error: ", 7) == 0 ? said + 7 : said;
  const size_t length = std::strlen(reason);
  if (length > 0 && reason[length - 1] == '.') reason[length - 1] = '\0';
  const std::string path = SocketPath();
  if (error == ECONNREFUSED || SocketRefuses(path)) EndLost(ECONNREFUSED);
  const char* name = std::getenv("WAYLAND_DISPLAY");
  KitError("no display: cannot connect to the Wayland compositor '%s': %s",
           Empty(name) ? (Empty(std::getenv("WAYLAND_SOCKET")) ? "wayland-0" : "WAYLAND_SOCKET")
                       : name,
           *reason ? reason : std::strerror(error ? error : ENOENT));
  return false;
}

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int PrepareRead(wl_display* display, wl_event_queue* queue) {
  return queue ? wl_display_prepare_read_queue(display, queue) : wl_display_prepare_read(display);
}

int DispatchPending(wl_display* display, wl_event_queue* queue) {
  return queue ? wl_display_dispatch_queue_pending(display, queue)
               : wl_display_dispatch_pending(display);
}

// Waits for the socket to bring something (up to `nanoseconds`; 0: only
// what is there; below 0: without end) and reads it into the queues, then
// handles what `queue` holds (null: the default queue). False when nothing
// came in time, or a quit signal cut the wait short.
bool WaitAndRead(wl_event_queue* queue, long long nanoseconds) {
  wl_display* display = connection.globals.display;
  while (PrepareRead(display, queue) != 0) Checked(DispatchPending(display, queue));
  Flush();
  pollfd fd{wl_display_get_fd(display), POLLIN, 0};
  const long long until = nanoseconds < 0 ? -1 : NowNs() + nanoseconds;
  int ready = 0;
  for (;;) {
    timespec timeout{};
    if (until >= 0) {
      long long left = until - NowNs();
      if (left < 0) left = 0;
      timeout.tv_sec = static_cast<time_t>(left / 1'000'000'000);
      timeout.tv_nsec = static_cast<long>(left % 1'000'000'000);
    }
    ready = ppoll(&fd, 1, until >= 0 ? &timeout : nullptr, nullptr);
    if (ready >= 0 || errno != EINTR) break;
    // A signal: a quit signal ends the wait, and the caller looks at it.
    if (ProcessQuitSignalled()) break;
  }
  if (ready <= 0) {
    wl_display_cancel_read(display);
    return false;
  }
  Checked(wl_display_read_events(display));
  Checked(DispatchPending(display, queue));
  return true;
}

}  // namespace

// Waits, handling the default queue and the backend's, until `flag` is set
// (by a handler), with the quit signals in view.
bool StartWaitFor(const bool& flag) {
  wl_display* display = connection.globals.display;
  long long signalledAt = 0;
  while (!flag) {
    WaitAndRead(nullptr, kSignalGraceMs * kNanosecondsPerMs / 4);
    // The backend's own queue too: the compositor may ping meanwhile.
    Checked(wl_display_dispatch_queue_pending(display, connection.globals.backendQueue));
    if (flag) break;
    if (ProcessQuitSignalled()) {
      if (!signalledAt) signalledAt = NowNs();
      if (NowNs() - signalledAt >= kSignalGraceMs * kNanosecondsPerMs) {
        KitError(
            "cannot start: a signal asked the program to end, and the Wayland compositor has "
            "kept the start-up waiting since");
        return false;
      }
    }
  }
  return true;
}

namespace {

// A round trip on the default queue during the start-up.
bool StartRoundTrip() {
  bool done = false;
  wl_callback* sync = wl_display_sync(connection.globals.display);
  static constexpr wl_callback_listener kDone = {
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(sync, &kDone, &done);
  const bool answered = StartWaitFor(done);
  wl_callback_destroy(sync);
  return answered;
}

bool FindGlobals() {
  Globals& g = connection.globals;
  g.backendQueue = wl_display_create_queue(g.display);
  g.registry = wl_display_get_registry(g.display);
  wl_registry_add_listener(g.registry, &kRegistryListener, nullptr);
  // The globals, then what the outputs say of themselves.
  if (!StartRoundTrip() || !StartRoundTrip()) return false;
  const char* missing = !g.compositor ? "wl_compositor"
                        : !g.shm      ? "wl_shm"
                        : !g.shell    ? "xdg_wm_base (xdg-shell)"
                                      : nullptr;
  if (missing) {
    KitError("cannot start video: the Wayland compositor offers no %s", missing);
    return false;
  }
  // Without a seat no key and no pointer could reach the window.
  if (!g.seat) {
    KitError(
        "cannot start video: the Wayland compositor offers no seat (no keyboard, no pointer)");
    return false;
  }
  return true;
}

void Disconnect() {
  Globals& g = connection.globals;
  if (g.viewporter) wp_viewporter_destroy(g.viewporter);
  if (g.fractionalScale) wp_fractional_scale_manager_v1_destroy(g.fractionalScale);
  if (g.decorations) zxdg_decoration_manager_v1_destroy(g.decorations);
  if (g.seat) wl_seat_destroy(g.seat);
  if (g.shell) xdg_wm_base_destroy(g.shell);
  if (g.shm) wl_shm_destroy(g.shm);
  if (g.compositor) wl_compositor_destroy(g.compositor);
  if (g.registry) wl_registry_destroy(g.registry);
  if (g.display) {
    wl_display_flush(g.display);
    if (g.backendQueue) wl_event_queue_destroy(g.backendQueue);
    wl_display_disconnect(g.display);
  }
  connection = Connection{};
}

bool Abandon() {
  PresentEnd();
  InputEnd();
  WindowEnd();
  Disconnect();
  ProcessEnd();
  return false;
}

}  // namespace

const Globals& Connection() { return connection.globals; }

int Checked(int result) {
  if (result >= 0) return result;
  const int error = wl_display_get_error(connection.globals.display);
  EndLost(error ? error : EPIPE);
}

bool WaitBackendQueue(long long nanoseconds) {
  return WaitAndRead(connection.globals.backendQueue, nanoseconds);
}

// A socket that is full (a compositor slow to read) is waited on until it
// takes the rest.
void Flush() {
  wl_display* display = connection.globals.display;
  while (wl_display_flush(display) < 0) {
    if (errno != EAGAIN) Checked(-1);
    pollfd fd{wl_display_get_fd(display), POLLOUT, 0};
    if (poll(&fd, 1, -1) < 0 && errno != EINTR) Checked(-1);
  }
}

// The process is prepared (descriptors, signals) by BackendStart, before
// anything opens a file.
bool Start(const KitConfig& config) {
  if (!Connect()) {
    ProcessEnd();
    return false;
  }
  if (!FindGlobals() || !WindowStart(config) || !PresentStart(config)) {
    return Abandon();
  }
  connection.started = true;
  return true;
}

void End() {
  PresentEnd();
  InputEnd();
  WindowEnd();
  Disconnect();
  ProcessEnd();
}

// The default queue's events are the ones that make reports; the backend's
// own are handled too, so that a ping waits no longer than a frame.
void Pump(int waitMs) {
  wl_display* display = connection.globals.display;
  Checked(wl_display_dispatch_queue_pending(display, connection.globals.backendQueue));
  Checked(wl_display_dispatch_pending(display));
  // What is waiting on the socket is read without waiting; then, with
  // nothing to handle, waits up to waitMs.
  const bool got = WaitAndRead(nullptr, 0);
  if (!got && waitMs > 0 && !ProcessQuitSignalled()) WaitAndRead(nullptr, waitMs * kNanosecondsPerMs);
  Checked(wl_display_dispatch_queue_pending(display, connection.globals.backendQueue));
  Flush();
  if (ProcessQuitSignalled()) ReportQuitAsked();
}

}  // namespace wayland
