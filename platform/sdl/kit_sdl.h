// Extras of the SDL kit for its tests and benchmarks. The programs never call these.
#pragma once

#include <cstdint>

// Pacing of FlipScreen to the display's refresh rate; on by default. Benchmarks
// switch it off to measure the cost of a frame alone.
void KitSetPacing(bool on);

// Draws the operations recorded since the last flip into the back screen (if
// not done already) and reads back a rectangle of it as 0xAARRGGBB pixels.
int KitReadPixels(int x, int y, int w, int h, uint32_t* pixels);

// Counters since InitKit: texts rasterised, and frames actually presented
// (a frame identical to the one on screen is not presented again).
long KitTextRasterCount();
long KitPresentCount();
