// The start-up watch (see start_watch.h).
#include "start_watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "unix/process.h"
#include "wayland.h"

namespace {

// How often the watch looks. A broken connection is seen within this.
constexpr auto kLookEvery = std::chrono::milliseconds(10);
// How long a start-up may go on after a quit signal before the watch ends
// it: enough for any start that still makes progress (a renderer on a slow
// machine), where the signal is then seen by the first ProcessMessage.
constexpr auto kSignalGrace = std::chrono::seconds(2);

struct StartWatch {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  bool crashGuarded = false;
  struct sigaction crashBefore {};
};

StartWatch watch;

// Read by the crash handler: set before anything can crash on them.
volatile sig_atomic_t connectionFd = -1;
const char* volatile connectionGone = nullptr;
// Where the Wayland compositor listens, for a crash before any connection
// is watched (SDL's own, made inside SDL_Init, is not known yet).
sockaddr_un compositorSocket{};
volatile sig_atomic_t compositorSocketKnown = 0;

// Whether the display's connection has been closed at the far end: what a
// signal handler may ask (poll only).
bool ConnectionClosed() {
  if (connectionFd < 0) return false;
  pollfd look{connectionFd, 0, 0};
  return poll(&look, 1, 0) == 1 && (look.revents & (POLLHUP | POLLERR)) != 0;
}

void OnCrashDuringStart(int signal) {
  const bool compositorGone = compositorSocketKnown && WaylandSocketRefuses(compositorSocket);
  if (compositorGone && !ConnectionClosed()) connectionGone = "the Wayland compositor has gone";
  if (!ConnectionClosed() && !compositorGone) {
    sigaction(signal, &watch.crashBefore, nullptr);  // the fault comes again, to that
    return;
  }
  ProcessPassOnCapture();
  char head[] = "kit: cannot start: lost the connection to the display (";
  char tail[] = ")\n";
  const char* gone = connectionGone ? connectionGone : "it has gone";
  iovec parts[] = {{head, std::strlen(head)},
                   {const_cast<char*>(gone), std::strlen(gone)},
                   {tail, std::strlen(tail)}};
  (void)!writev(STDERR_FILENO, parts, 3);
  _exit(255);
}

// What the watch asks at each look: ends the process when the display has
// gone. Called with the watch's mutex held, so that it and a failed step's
// own look (StartWatchEndIfLost) say the line once between them.
void EndIfLost() {
  WaylandEndIfLost();
  if (ConnectionClosed()) {
    KitError("cannot start: lost the connection to the display (%s)", connectionGone);
    ProcessEndAtOnce(255);
  }
}

void Watch() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point signalled{};
  std::unique_lock<std::mutex> lock(watch.mutex);
  while (!watch.wake.wait_for(lock, kLookEvery, [] { return watch.done; })) {
    EndIfLost();
    if (!ProcessQuitSignalled()) continue;
    const Clock::time_point now = Clock::now();
    if (signalled == Clock::time_point{}) signalled = now;
    if (now - signalled >= kSignalGrace) {
      KitError(
          "cannot start: a signal asked the program to end, and the display has kept the "
          "start-up waiting for %lld s since",
          static_cast<long long>(
              std::chrono::duration_cast<std::chrono::seconds>(kSignalGrace).count()));
      ProcessEndAtOnce(255);
    }
  }
}

}  // namespace

void StartWatchEndIfLost() {
  std::lock_guard<std::mutex> lock(watch.mutex);
  EndIfLost();
  if (const int error = WaylandSocketAbandoned()) {
    KitError(
        "cannot start: lost the connection to the display (the Wayland compositor has gone: %s)",
        std::strerror(error));
    ProcessEndAtOnce(255);
  }
}

void StartWatchBegin() {
  if (watch.thread.joinable()) return;
  watch.done = false;
  compositorSocketKnown = WaylandSocketAddress(&compositorSocket) ? 1 : 0;
  struct sigaction guard {};
  guard.sa_handler = OnCrashDuringStart;
  sigemptyset(&guard.sa_mask);
  watch.crashGuarded = sigaction(SIGSEGV, &guard, &watch.crashBefore) == 0;
  // Signals stay with the program's own thread: the watch blocks them all.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    watch.thread = std::thread(Watch);
  } catch (const std::system_error& error) {
    KitError("cannot watch the start-up (%s); going on without", error.what());
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void StartWatchConnection(int fd, const char* gone) {
  connectionGone = gone;
  connectionFd = fd;
}

void StartWatchEnd() {
  if (watch.crashGuarded) sigaction(SIGSEGV, &watch.crashBefore, nullptr);
  watch.crashGuarded = false;
  connectionFd = -1;
  connectionGone = nullptr;
  compositorSocketKnown = 0;
  if (!watch.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.done = true;
  }
  watch.wake.notify_one();
  watch.thread.join();
}
