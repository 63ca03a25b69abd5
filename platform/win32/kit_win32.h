// Extras of the Windows kit for its tests and benchmarks: the one door
// through which they reach it besides kit.h. The programs never call these.
#pragma once

#include <cstdint>

// The kit's window (an HWND); null while the kit is not running.
void* KitWin32Window();

// Pacing of FlipScreen to the display's refresh rate; on by default.
void KitSetPacing(bool on);

// Draws the operations recorded since the last flip into the back screen (if
// not done already) and reads back a rectangle of it as 0xAARRGGBB pixels.
int KitReadPixels(int x, int y, int w, int h, uint32_t* pixels);

// Makes IsKeyDown report the key (a scan code) as held, on top of the real
// keyboard, until released here or the kit ends.
void KitHoldKey(int keyCode, bool down);

// Counters since InitKit: texts rasterised, and frames actually presented.
long KitTextRasterCount();
long KitPresentCount();
// Pixels sent to the window by the last present.
long KitLastPresentPixels();

// The default font's face name (UTF-8); null before InitKit or without one.
const char* KitFontFace();
