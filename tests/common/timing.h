// Time for the tests that wait on something outside themselves (a program,
// a window, a compositor): a monotonic clock in milliseconds, a sleep, and
// polling until a condition holds. Every wait takes a timeout; on a slow,
// shared machine prefer generous ones and waiting for an outcome over fixed
// sleeps. And the CPU time a thread used.
#pragma once

#include <cstdint>
#include <functional>

namespace timing {

// Milliseconds on a monotonic clock, and a sleep.
int64_t NowMs();
void SleepMs(int ms);
// Calls `done` every `pollMs` until it returns true or `timeoutMs` passes;
// returns whether it did. `done` is called at least once.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs, int pollMs = 20);

// CPU time (user and system) the calling thread has used, in microseconds:
// how a test tells a wait from a busy loop.
int64_t ThreadCpuUs();

}  // namespace timing
