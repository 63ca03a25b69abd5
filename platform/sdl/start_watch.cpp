// The start-up watch (see start_watch.h).
#include "start_watch.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "process.h"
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
};

StartWatch watch;

void Watch() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point signalled{};
  std::unique_lock<std::mutex> lock(watch.mutex);
  while (!watch.wake.wait_for(lock, kLookEvery, [] { return watch.done; })) {
    WaylandEndIfLost();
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

void StartWatchBegin() {
  if (watch.thread.joinable()) return;
  watch.done = false;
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

void StartWatchEnd() {
  if (!watch.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(watch.mutex);
    watch.done = true;
  }
  watch.wake.notify_one();
  watch.thread.join();
}
