// One scene as a plain process (frame_bench --run=kit:NAME or floor:NAME):
// for tools/cpu-idle.sh, which measures CPU at display pace under Xvfb, and
// for the process comparison, which reads the peak memory and start-up CPU
// this prints.
#pragma once

#include <string>

struct SceneRun {
  std::string scene;   // "kit:NAME" or "floor:NAME"
  long frames = 0;     // > 0: this many frames, unpaced; else paced to 60 Hz
  double seconds = 0;  // > 0: stop after this long
  long long spawnedAtNs = 0;  // > 0: CLOCK_MONOTONIC when the parent spawned this process
};

// Runs until the frame count or the time is reached, or the window is closed
// (or SIGTERM arrives). Prints one line on standard output:
//   frames=N presents=N seconds=S rate=R late=N renderer=NAME path=PATH peak_kB=N
//   pss_kB=N first_ms=MS first_wall_ms=MS
// first_ms is CPU time to the first presented frame; first_wall_ms the time
// from the spawn (--spawned-at) to it, -1 without.
// Returns 0, 1 when the scene did not start, 2 for an unknown scene.
int RunScene(const SceneRun& run);
