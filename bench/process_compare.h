// Kit processes against floor processes: peak and proportional memory, time
// to the first frame and cold start-up CPU of child processes of this binary,
// each running one scene (see scene_run.h) on the display of the environment.
#pragma once

// Runs each compared scene `runs` times per side, kit and floor alternating,
// and prints the medians against their goals. Returns false when a child
// process failed.
bool ProcessFigures(int runs);
