// Extras of the SDL kit for its tests and benchmarks: the one door through
// which they reach it besides kit.h. The programs never call these.
#pragma once

#include <cstdint>

#include "process.h"  // the capture of what libraries print, tested on its own

struct SDL_Window;

// The kit's window; null while the kit is not running.
SDL_Window* KitSdlWindow();

// Pacing of FlipScreen to the display's refresh rate; on by default. Benchmarks
// switch it off to measure the cost of a frame alone.
void KitSetPacing(bool on);

// Draws the operations recorded since the last flip into the back screen (if
// not done already) and reads back a rectangle of it as 0xAARRGGBB pixels.
int KitReadPixels(int x, int y, int w, int h, uint32_t* pixels);

// The window's own pixels as last sent to it (the drawing area scaled
// between bars where the window has another size), as 0xAARRGGBB; with
// null `pixels`, only the size.
int KitReadWindowPixels(uint32_t* pixels, int* width, int* height);

// Makes IsKeyDown report the key (a scan code) as held, on top of the real
// keyboard, until released here or the kit ends. Headless drivers have no
// keyboard to press, so tests and benchmarks hold keys with this.
void KitHoldKey(int keyCode, bool down);

// Makes GetMousePosition take the pointer as over the window and report SDL's
// pointer position, until switched off or the kit ends. On the headless
// drivers SDL_WarpMouseInWindow moves SDL's pointer but never gives the window
// mouse focus, so tests and benchmarks that warp the pointer switch this on.
void KitAssumePointerFocus(bool on);

// Counters since InitKit: texts rasterised, and frames actually presented
// (a frame identical to the one on screen is not presented again).
long KitTextRasterCount();
long KitPresentCount();

// The path the kit shows its frames on: "lean" (the window's framebuffer,
// damage rectangles) or "accelerated" (SDL's renderer with vsync); "none"
// before InitKit. Both draw with the kit's own compositor. PRACTICE_RENDER_PATH=lean|accelerated in
// the environment forces one (see render_path.cpp for how it is chosen otherwise).
const char* KitRenderPath();
// What shows the frames: "framebuffer" on the lean path, SDL's renderer's
// name on the accelerated one; "none" before InitKit.
const char* KitRendererName();

// Pixels sent to the window by the last present: the whole drawing area,
// or on the lean path the damaged rectangles' area.
long KitLastPresentPixels();

// The file of the default font face, the one fontconfig's sorted list gives
// first among those that draw both printable ASCII and Japanese; null before
// InitKit or when no font was found.
const char* KitFontFile();
