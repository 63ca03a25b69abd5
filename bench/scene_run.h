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
};

// Runs until the frame count or the time is reached, or the window is closed
// (or SIGTERM arrives). Prints one line on standard output:
//   frames=N presents=N seconds=S rate=R late=N renderer=NAME peak_kB=N first_ms=MS
// Returns 0, 1 when the scene did not start, 2 for an unknown scene.
int RunScene(const SceneRun& run);
