// Clock, sleep and polling; see timing.h.
#include "timing.h"

#include <chrono>
#include <thread>

namespace timing {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs) {
  const int64_t deadline = NowMs() + timeoutMs;
  while (!done()) {
    if (NowMs() >= deadline) return false;
    SleepMs(pollMs);
  }
  return true;
}

}  // namespace timing
