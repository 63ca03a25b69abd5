// The Wayland connection (see wayland.h).
//
// SDL 2.26 crashes (SIGSEGV in Wayland_InitMouse, which writes through the
// seat it assumes it has) when the compositor offers no wl_seat at all, as
// weston's headless backend does when it has no input devices. Without a
// seat no key and no pointer could reach the window anyway, so the kit asks
// the compositor itself, before SDL does, and refuses to start with one line.
#include "wayland.h"

#include <SDL_syswm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/log.h"
#include "unix/process.h"

namespace {

struct Wayland {
  // SDL's connection of the window; null off Wayland. Read by the start-up
  // watch's thread.
  std::atomic<wl_display*> display{nullptr};
  // The kit's own connection of the seat check, kept open while SDL starts:
  // its descriptor shows the compositor gone before SDL's is known.
  wl_display* probe = nullptr;
};

Wayland wayland;

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
  (void)registry;
  (void)name;
  (void)version;
  if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void GlobalRemove(void* data, wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

bool Empty(const char* value) {
  return !value || !*value;
}

// Whether SDL's video will start on Wayland: asked for first by name, or
// (SDL prefers X11) asked for nothing while there is no X display to use.
bool SdlWillUseWayland() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (!Empty(asked)) return std::strncmp(asked, "wayland", 7) == 0;
  return Empty(std::getenv("DISPLAY"));
}

}  // namespace

bool WaylandHasNoSeat() {
  if (!SdlWillUseWayland()) return false;
  // Where no compositor can be found, SDL says so itself; libwayland would
  // complain on stderr first.
  const char* socket = std::getenv("WAYLAND_DISPLAY");
  if (Empty(std::getenv("WAYLAND_SOCKET")) && Empty(std::getenv("XDG_RUNTIME_DIR")) &&
      !(socket && socket[0] == '/')) {
    return false;
  }
  StderrCapture capture = BeginStderrCapture();
  wl_display* display = wl_display_connect(nullptr);
  char said[256];
  EndStderrCapture(capture, said, sizeof said);
  if (!display) return false;
  wl_registry* registry = wl_display_get_registry(display);
  bool seat = false;
  wl_registry_add_listener(registry, &kRegistryListener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  if (answered && seat) {
    wayland.probe = display;
    return false;
  }
  wl_display_disconnect(display);
  return answered;
}

void WaylandAttach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
  wayland.display = info.info.wl.display;
}

void WaylandDetach() {
  wayland.display = nullptr;
}

int WaylandProbeFd() {
  return wayland.probe ? wl_display_get_fd(wayland.probe) : -1;
}

void WaylandEndProbe() {
  if (wayland.probe) wl_display_disconnect(wayland.probe);
  wayland.probe = nullptr;
}

int WaylandConnectionFd() {
  wl_display* display = wayland.display.load();
  return display ? wl_display_get_fd(display) : -1;
}

void WaylandRoundTrip() {
  if (wl_display* display = wayland.display.load()) {
    wl_display_roundtrip(display);  // a compositor gone is found by the next pump
    wl_display_flush(display);
  }
}

void WaylandFlush() {
  if (wl_display* display = wayland.display.load()) wl_display_flush(display);
}

// A broken connection stays broken: libwayland records the first error and
// fails every call after it. SDL 2.26 then either loops in a dispatch that
// fails at once (showing the window, at 100 % of a core, deaf to SIGTERM)
// or sends a quit, which would read as the user's own and end with 0.
void WaylandEndIfLost() {
  wl_display* display = wayland.display.load();
  if (!display) return;
  const int error = wl_display_get_error(display);
  if (error == 0) return;
  ProcessPassOnCapture();
  if (!KitRunning()) {
    KitError(
        "cannot start: lost the connection to the display (the Wayland compositor has gone: %s)",
        std::strerror(error));
    ProcessEndAtOnce(255);
  }
  KitError(
      "lost the connection to the display (the Wayland compositor has gone: %s); ending at once",
      std::strerror(error));
  ProcessEndAtOnce(1);
}

// Where libwayland would connect: WAYLAND_DISPLAY (default "wayland-0"), an
// absolute path or a name in XDG_RUNTIME_DIR. A compositor that ends cleanly
// removes its socket; one that died leaves it, refusing connections.
bool WaylandSocketAddress(sockaddr_un* address) {
  if (!SdlWillUseWayland() || !Empty(std::getenv("WAYLAND_SOCKET"))) return false;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (Empty(name)) name = "wayland-0";
  std::string path = name;
  if (name[0] != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (Empty(runtime)) return false;
    path = std::string(runtime) + "/" + name;
  }
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Only calls a signal handler may make (socket, connect, close).
bool WaylandSocketRefuses(const sockaddr_un& address) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int saved = errno;
  const bool refused =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno == ECONNREFUSED;
  close(fd);
  errno = saved;
  return refused;
}

int WaylandSocketAbandoned() {
  sockaddr_un address;
  if (!WaylandSocketAddress(&address)) return 0;
  return WaylandSocketRefuses(address) ? ECONNREFUSED : 0;
}
