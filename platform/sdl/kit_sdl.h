// Extras of the SDL kit for its own tests and benchmarks, besides kit.h and
// kit_test.h (what every platform's tests may reach). The programs never
// call these.
//
// What this kit changes in the process, and what EndKit does with it:
// - a standard descriptor (0, 1, 2) that was closed: InitKit opens it on
//   /dev/null, and it stays open, so that no file opened later takes its
//   number and receives what is written to "standard error";
// - SIGPIPE is ignored, and SIGINT, SIGTERM and SIGHUP end the program
//   through the normal shutdown (a signal the caller left ignored, as
//   nohup does, stays ignored); EndKit puts back what they were;
// - the X library's I/O error handler, and the window-class variables of
//   the environment (SDL_VIDEO_X11_WMCLASS, SDL_VIDEO_WAYLAND_WMCLASS):
//   EndKit puts back what they were.
#pragma once

#include <cstdint>

#include "kit_test.h"
#include "unix/process.h"  // the capture of what libraries print, tested on its own

struct SDL_Window;

// The kit's window; null while the kit is not running.
SDL_Window* KitSdlWindow();

// The window's own pixels as last sent to it (the drawing area scaled
// between bars where the window has another size), as 0xAARRGGBB; with
// null `pixels`, only the size.
int KitReadWindowPixels(uint32_t* pixels, int* width, int* height);

// The path the kit shows its frames on: "lean" (the window's framebuffer,
// damage rectangles) or "accelerated" (SDL's renderer with vsync); "none"
// before InitKit. Both draw with the kit's own compositor.
// PRACTICE_RENDER_PATH=lean|accelerated in the environment forces one (see
// render_path.cpp for how it is chosen otherwise).
const char* KitRenderPath();
// What shows the frames: "framebuffer" on the lean path, SDL's renderer's
// name on the accelerated one; "none" before InitKit.
const char* KitRendererName();
