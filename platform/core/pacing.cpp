// Flip pacing (see pacing.h). When the present waited for the vertical
// blank, the flip comes late or on time and nothing is added; when it
// returned early (no vsync, or nothing presented) the rest of the period is
// slept. A late frame restarts the cadence rather than hurrying to catch up.
#include "core/pacing.h"

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRefreshHz = 60;  // when the display does not say

struct Pacing {
  bool on = true;
  Clock::duration period = std::chrono::nanoseconds(1'000'000'000 / kDefaultRefreshHz);
  Clock::time_point next{};  // when the next flip is due; epoch: none yet
};

Pacing pacing;

}  // namespace

void PacingStart(int refreshHz) {
  const int hz = refreshHz > 0 ? refreshHz : kDefaultRefreshHz;
  pacing.period = std::chrono::nanoseconds(1'000'000'000 / hz);
  pacing.next = Clock::time_point{};
}

void PacingReset() {
  pacing = Pacing{};
}
void SetPacing(bool on) {
  pacing.on = on;
}

long long PaceFlipWaitNs() {
  if (!pacing.on) return 0;
  const Clock::time_point now = Clock::now();
  const Clock::duration slack = pacing.period / 4;
  if (pacing.next != Clock::time_point{} && now + slack < pacing.next) {
    const Clock::time_point due = pacing.next;
    pacing.next += pacing.period;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(due - now).count();
  }
  pacing.next = now + pacing.period;
  return 0;
}

