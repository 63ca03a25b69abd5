// What the kit's tests and benchmarks may reach besides kit.h, the same on
// every platform. The programs never call these. A backend's own extras
// (its window, its messages) are in its own header: headless/kit_headless.h,
// win32/kit_win32.h.
#pragma once

#include <cstdint>

// Pacing of FlipScreen to the display's refresh rate; on by default.
// Benchmarks switch it off to measure the cost of a frame alone.
void TestSetPacing(bool on);

// Draws the operations recorded since the last flip into the back screen (if
// not done already) and reads back a rectangle of it as 0xAARRGGBB pixels.
int TestReadPixels(int x, int y, int w, int h, uint32_t* pixels);

// Makes IsKeyDown report the key (a scan code) as held, on top of the real
// keyboard, until released here or the kit ends. Headless drivers have no
// keyboard to press, so tests and benchmarks hold keys with this.
void TestHoldKey(int keyCode, bool down);

// Makes GetMousePosition take the pointer as over the window wherever the
// backend has it, until switched off or the kit ends. A headless driver can
// move its pointer but never gives the window the pointer's focus, so tests
// and benchmarks that move the pointer there switch this on.
void TestAssumePointerFocus(bool on);

// Counters since InitKit: texts rasterised, and frames actually presented
// (a frame identical to the one on screen is not presented again).
long TestTextRasterCount();
long TestPresentCount();
// Damaged rectangles since InitKit that were copied back from a region kept
// as it was drawn, instead of drawn again (core/region_cache.h).
long TestRegionsRestored();
// Pixels sent to the window by the last present: the whole window, or the
// damaged rectangles' area.
long TestLastPresentPixels();

// The default font's name: its file (Linux) or its face (Windows); null
// before InitKit or when no font was found.
const char* TestFontName();
