// The connection to the X server (see x11.h): opening it and saying why it
// cannot be had, its loss, and the requests the server refuses.
//
// Nothing of the start-up hangs on a server that has gone or stopped
// answering: every reply is waited for on the connection's descriptor, so
// that a server that has gone is seen at once (its end of the socket
// closed), and a watch ends a start-up that a quit signal (SIGINT, SIGTERM,
// SIGHUP) has kept waiting a while, with the kit's line.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/config.h"
#include "core/log.h"
#include "unix/process.h"
#include "x11/x11.h"

namespace x11 {

Server server;

namespace {

// How often a wait for a reply looks at the signals meanwhile.
constexpr int kLookEveryMs = 10;
// How long the start-up may go on waiting on the server after a quit
// signal: enough for any start that still makes progress.
constexpr auto kSignalGrace = std::chrono::seconds(2);

// The status a lost display or window ends the process with: 1 once the
// program runs, 255 while InitKit is still at work, as for any start that
// fails.
int LostStatus() { return KitRunning() ? 1 : 255; }

// xcb's words for a connection that failed before any request.
const char* ConnectionError(int error) {
  switch (error) {
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
      return "an extension the connection needs is missing";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      return "out of memory";
    case XCB_CONN_CLOSED_PARSE_ERR:
      return "not a display name";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      return "the display has no such screen";
    default:
      return nullptr;
  }
}

// Says why the display named cannot be had. When the server refused us,
// libxcb printed the server's reason (e.g. "Authorization required, but no
// authorization protocol specified") on standard error, caught in `said`.
void ReportNoDisplay(const char* display, int error, const char* said, bool noDescriptor) {
  if (noDescriptor) {
    // The connection, or the authority file it needs, could not be opened:
    // whatever the server said then (that no authorisation was given)
    // followed from it.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    KitError(
        "no display: cannot open '%s': no file descriptor is free (%s; the process may "
        "have %llu open)",
        display, std::strerror(EMFILE), static_cast<unsigned long long>(limit.rlim_cur));
  } else if (said && *said) {
    KitError("no display: cannot open '%s': %s", display, said);
  } else if (const char* reason = ConnectionError(error)) {
    KitError("no display: cannot open '%s': %s", display, reason);
  } else {
    KitError("no display: cannot open '%s' (no X server answers there)", display);
  }
}

// The first visual of the root window's, with its masks.
const xcb_visualtype_t* RootVisual(const xcb_screen_t* screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id == screen->root_visual) return visuals.data;
    }
  }
  return nullptr;
}

// The start-up's watch: a thread of its own while InitKit is at work,
// which ends the process once a quit signal has kept the start-up waiting
// on the server for the grace (a server that stops answering blocks
// xcb_connect itself, where no loop of the kit's runs, and the signal only
// marks the quit). It takes no signal itself, and interrupts no call of
// the program's thread.
constexpr auto kLookEvery = std::chrono::milliseconds(kLookEveryMs);

struct Watch {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
};

Watch watch;

void WatchStart() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point signalled{};
  std::unique_lock<std::mutex> lock(watch.mutex);
  while (!watch.wake.wait_for(lock, kLookEvery, [] { return watch.done; })) {
    if (!ProcessQuitSignalled()) continue;
    const Clock::time_point now = Clock::now();
    if (signalled == Clock::time_point{}) signalled = now;
    if (now - signalled < kSignalGrace) continue;
    ProcessPassOnCapture();
    KitError(
        "cannot start: a signal asked the program to end, and the display has kept the "
        "start-up waiting for %lld s since",
        static_cast<long long>(std::chrono::seconds(kSignalGrace).count()));
    ProcessEndAtOnce(255);
  }
}

}  // namespace

void WatchStartBegin() {
  if (watch.thread.joinable()) return;
  watch.done = false;
  // Signals stay with the program's own thread: the watch blocks them all.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    watch.thread = std::thread(WatchStart);
  } catch (const std::system_error& error) {
    KitError("cannot watch the start-up (%s); going on without", error.what());
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void WatchStartEnd() {
  if (!watch.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.done = true;
  }
  watch.wake.notify_one();
  watch.thread.join();
}

bool Connect() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    KitError("no display: DISPLAY is not set");
    return false;
  }
  server.displayName = display;
  StderrCapture capture = BeginStderrCapture();
  errno = 0;
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  const int error = xcb_connection_has_error(connection);
  const bool noDescriptor = error && (errno == EMFILE || ProcessOutOfDescriptors());
  char said[256];
  EndStderrCapture(capture, said, sizeof said);
  if (error) {
    xcb_disconnect(connection);
    ReportNoDisplay(display, error, said, noDescriptor);
    return false;
  }
  server.connection = connection;
  server.fd = xcb_get_file_descriptor(connection);
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  server.screen = screens.rem ? screens.data : nullptr;
  server.visual = server.screen ? RootVisual(server.screen) : nullptr;
  if (!server.screen || !server.visual) {
    KitError("no display: '%s' has no screen %d", display, screenNumber);
    Disconnect();
    return false;
  }
  return true;
}

void Disconnect() {
  if (server.connection) xcb_disconnect(server.connection);
  server = Server{};
}

void EndForLostDisplay() {
  ProcessPassOnCapture();
  if (!KitRunning()) {
    KitError("cannot start: lost the connection to the display (the X server has gone)");
  } else {
    KitError(
        "lost the connection to the display '%s' (the X server has gone); ending at once",
        server.displayName);
  }
  ProcessEndAtOnce(LostStatus());
}

void CheckConnection() {
  if (xcb_connection_has_error(server.connection)) EndForLostDisplay();
}

void EndForLostWindow() {
  ProcessPassOnCapture();
  KitError("lost the window (another program destroyed it); ending at once");
  ProcessEndAtOnce(LostStatus());
}

void EndForError(const xcb_generic_error_t* error) {
  if ((error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE) &&
      error->resource_id == server.window) {
    EndForLostWindow();
  }
  ProcessPassOnCapture();
  KitError(
      "the X server refused a request (error %d, request %d.%d, resource 0x%lx); ending at once",
      error->error_code, error->major_code, error->minor_code,
      static_cast<unsigned long>(error->resource_id));
  ProcessEndAtOnce(LostStatus());
}

bool WaitReadable(int ms) {
  pollfd watch{server.fd, POLLIN, 0};
  return poll(&watch, 1, ms) > 0;
}

void AwaitServer() {
  CheckConnection();
  WaitReadable(kLookEveryMs);
}

void* AwaitReply(unsigned int sequence, xcb_generic_error_t** error) {
  *error = nullptr;
  xcb_flush(server.connection);
  for (;;) {
    void* reply = nullptr;
    if (xcb_poll_for_reply(server.connection, sequence, &reply, error)) {
      if (!reply && !*error) CheckConnection();
      return reply;
    }
    AwaitServer();
  }
}

}  // namespace x11
