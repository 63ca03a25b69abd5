// Starts this binary in child processes (--run) and compares what they
// report: peak resident memory and the CPU time to the first frame.
#include "process_compare.h"

#include <spawn.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "goal_report.h"

extern char** environ;

namespace {

// What a child process running one scene reports.
struct ChildFigures {
  long peakKb = -1;         // peak resident set
  long pssKb = -1;          // proportional set size after the frames
  double firstMs = -1;      // CPU time from the process's start to its first presented frame
  double firstWallMs = -1;  // time from the spawn to the first presented frame
};

long long MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

double Field(const std::string& report, const char* name) {
  const size_t at = report.find(name);
  return at == std::string::npos ? -1 : std::atof(report.c_str() + at + std::strlen(name));
}

// Runs this binary on one scene in a child process. The child reads its own
// peak (VmHWM): the ru_maxrss that wait4 gives keeps the high-water mark of
// the memory the child had before exec, which was this process's.
ChildFigures RunChild(const std::string& scene, long frames) {
  ChildFigures figures;
  const std::string run = "--run=" + scene;
  const std::string count = "--frames=" + std::to_string(frames);
  const std::string spawned = "--spawned-at=" + std::to_string(MonotonicNs());
  char* argv[] = {const_cast<char*>("frame_bench"), const_cast<char*>(run.c_str()),
                  const_cast<char*>(count.c_str()), const_cast<char*>(spawned.c_str()),
                  nullptr};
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
  figures.peakKb = long(Field(report, "peak_kB="));
  figures.pssKb = long(Field(report, "pss_kB="));
  figures.firstMs = Field(report, " first_ms=");
  figures.firstWallMs = Field(report, "first_wall_ms=");
  return figures;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

// Memory, and start-up in a fresh process (libraries to load, fontconfig's
// cache to read), of kit processes against floor processes, alternating, on
// the display the environment names (tools/cpu-idle.sh runs this under Xvfb).
bool ProcessFigures(int runs) {
  constexpr long kFrames = 120;
  struct Figures {  // of one child
    double peak, pss, firstWall, firstCpu;
  };
  const char* names[] = {"practice_changing", "fixed_still"};
  std::vector<Figures> figures[2][2];  // [scene][kit, floor]
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    for (int n = 0; n < 2; ++n) {
      for (int side = 0; side < 2; ++side) {
        const ChildFigures child =
            RunChild(std::string(side == 0 ? "kit:" : "floor:") + names[n], kFrames);
        ok = ok && child.peakKb > 0 && child.pssKb > 0 && child.firstMs > 0 &&
             child.firstWallMs > 0;
        figures[n][side].push_back(
            {double(child.peakKb), double(child.pssKb), child.firstWallMs, child.firstMs});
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
  const struct {
    const char* name;
    double Figures::*figure;
    double scale;
    const char* unit;
    double goal;
  } rows[] = {
      {"peak resident memory", &Figures::peak, 1.0 / 1024, "MB", 0.25},
      {"proportional set size (Pss)", &Figures::pss, 1.0 / 1024, "MB", 0.25},
      {"first frame, from the spawn", &Figures::firstWall, 1, "ms", 0.3},
      {"cold start-up CPU to the first frame", &Figures::firstCpu, 1, "ms", 1.2},
  };
  for (const auto& row : rows) {
    for (int n = 0; n < 2; ++n) {
      std::vector<double> values[2];
      for (int side = 0; side < 2; ++side) {
        for (const Figures& f : figures[n][side]) values[side].push_back(f.*row.figure * row.scale);
      }
      const std::string name = std::string(row.name) + "/" + names[n];
      PrintGoalRow(name.c_str(), Median(values[0]), row.unit, Median(values[1]), row.unit,
                   row.goal, 1);
    }
  }
  return true;
}
