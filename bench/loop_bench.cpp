// The programs' own frame loop, timed from inside, the same source on Linux
// (the native kit) and on Windows (the Windows kit, under Wine here): time to
// the first frame, frames a second, CPU and peak memory of a still screen.
//
//   loop_bench fixed|practice [SECONDS]
//
// The first frame is counted from LOOP_BENCH_START (nanoseconds since the
// epoch, as `date +%s%N` prints it just before the launch; else from
// main), so that a runtime's own start-up (Wine's) is in it. After one
// second's warm-up, the loop runs SECONDS (default 10) more: frames a second
// and the process's CPU (all threads) over that window. Peak memory is the
// process's peak resident set (Linux) or peak working set (Windows). The
// program runs as it would for a user: paced, nothing pressed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixed/fixed.h"
#include "frame/frame.h"
#include "panel/panel.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
#if defined(_WIN32)
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return double((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
#endif
}

double PeakMiB() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return double(counters.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
#endif
}

// Milliseconds since LOOP_BENCH_START, or since `mainStart` without it.
double MsSinceLaunch(Clock::time_point mainStart) {
  const char* start = std::getenv("LOOP_BENCH_START");
  if (start && *start) {
    const long long launched = std::atoll(start);
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return double(now - launched) / 1e6;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - mainStart).count();
}

}  // namespace

int main(int argc, char** argv) {
  const Clock::time_point mainStart = Clock::now();
  const bool fixed = argc > 1 && std::strcmp(argv[1], "fixed") == 0;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const ProgramHooks& program = fixed ? kFixedProgram : kPracticeProgram;
  if (StartProgram(program) == -1) return 1;
  if (!RunFrame(program)) return 1;
  const double firstFrameMs = MsSinceLaunch(mainStart);
  const Clock::time_point warm = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < warm && RunFrame(program)) {
  }
  const double cpuFrom = CpuSeconds();
  const Clock::time_point from = Clock::now();
  const Clock::time_point until = from + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(seconds));
  long frames = 0;
  while (Clock::now() < until && RunFrame(program)) ++frames;
  const double wall = std::chrono::duration<double>(Clock::now() - from).count();
  const double cpu = CpuSeconds() - cpuFrom;
  EndProgram();
  std::printf("%s: first frame %.0f ms, %.1f frames/s, CPU %.2f %% of a core, peak memory %.1f MiB\n",
              fixed ? "practice_fixed" : "practice", firstFrameMs, double(frames) / wall,
              100.0 * cpu / wall, PeakMiB());
  return 0;
}
