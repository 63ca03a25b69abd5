// Starts this binary in child processes (--run) and compares what they
// report: peak resident memory and the CPU time to the first frame.
#include "process_compare.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "goal_report.h"

extern char** environ;

namespace {

// What a child process running one scene reports.
struct ChildFigures {
  long peakKb = -1;     // peak resident set
  double firstMs = -1;  // CPU time from the process's start to its first presented frame
};

// Runs this binary on one scene in a child process. The child reads its own
// peak (VmHWM): the ru_maxrss that wait4 gives keeps the high-water mark of
// the memory the child had before exec, which was this process's.
ChildFigures RunChild(const std::string& scene, long frames) {
  ChildFigures figures;
  const std::string run = "--run=" + scene;
  const std::string count = "--frames=" + std::to_string(frames);
  char* argv[] = {const_cast<char*>("frame_bench"), const_cast<char*>(run.c_str()),
                  const_cast<char*>(count.c_str()), nullptr};
  int out[2];
  if (pipe(out) != 0) return figures;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  const int failed = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string report;
  char buffer[256];
  for (ssize_t got; !failed && (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  int status = 0;
  if (failed || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return figures;
  }
  const size_t peak = report.find("peak_kB=");
  const size_t first = report.find("first_ms=");
  if (peak != std::string::npos) figures.peakKb = std::atol(report.c_str() + peak + 8);
  if (first != std::string::npos) figures.firstMs = std::atof(report.c_str() + first + 9);
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

// Peak memory, and start-up in a fresh process (libraries to load,
// fontconfig's cache to read) as CPU time, of kit processes against floor
// processes, alternating.
bool ProcessFigures(int runs) {
  constexpr long kFrames = 120;
  constexpr double kMemoryGoal = 1.1;
  constexpr double kStartupGoal = 1.2;
  const char* names[] = {"practice_changing", "fixed_still"};
  std::vector<double> peak[2][2], first[2][2];  // [scene][kit, floor]
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    for (int n = 0; n < 2; ++n) {
      for (int side = 0; side < 2; ++side) {
        const ChildFigures figures =
            RunChild(std::string(side == 0 ? "kit:" : "floor:") + names[n], kFrames);
        ok = ok && figures.peakKb > 0 && figures.firstMs > 0;
        peak[n][side].push_back(double(figures.peakKb));
        first[n][side].push_back(figures.firstMs);
      }
    }
  }
  if (!ok) {
    std::printf("\nA child process failed: no process figures.\n");
    return false;
  }
  std::printf("\nSeparate processes, %d per side, alternating, %ld frames each (medians):\n", runs,
              kFrames);
  PrintGoalHeader();
  for (int n = 0; n < 2; ++n) {
    const std::string name = std::string("peak memory/") + names[n];
    PrintGoalRow(name.c_str(), Median(peak[n][0]) / 1024, "MB", Median(peak[n][1]) / 1024, "MB",
                 kMemoryGoal, 1);
  }
  for (int n = 0; n < 2; ++n) {
    const std::string name = std::string("cold start-up CPU/") + names[n];
    PrintGoalRow(name.c_str(), Median(first[n][0]), "ms", Median(first[n][1]), "ms", kStartupGoal,
                 1);
  }
  return true;
}
