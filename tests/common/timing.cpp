// Clock, sleep and polling; see timing.h.
#include "timing.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <thread>

namespace timing {

// Steady clock, so only differences between readings mean anything; changing the wall clock does
// not move it.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
  // The deadline is fixed once and done is tested before it, so a condition already true returns
  // at once, and a wait may run past the timeout by up to pollMs.
  const int64_t deadline = NowMs() + timeoutMs;
  while (!done()) {
    if (NowMs() >= deadline) return false;
    SleepMs(pollMs);
  }
  return true;
}

int64_t ThreadCpuUs() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) {  // 100 ns each
    return int64_t((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
  };
  // FILETIME counts 100 ns ticks, so 25 ticks become 2 microseconds here.
  return (ticks(kernel) + ticks(user)) / 10;
#else
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  auto us = [](const timeval& t) { return int64_t(t.tv_sec) * 1000000 + t.tv_usec; };
  return us(usage.ru_utime) + us(usage.ru_stime);
#endif
}

}  // namespace timing
