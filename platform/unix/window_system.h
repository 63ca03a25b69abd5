// The window systems of the native Linux kit. The hooks of core/backend.h
// that belong to the window (its start and end, the back screen and the
// flip, messages and the pointer) are defined once, in window_system.cpp,
// and handed to the window system chosen at start-up: Wayland where the
// environment names a compositor (WAYLAND_DISPLAY or WAYLAND_SOCKET), X11
// otherwise. Text and pictures are the same on both (unix/text.cpp,
// unix/picture.cpp).
//
// Each window system fills in the functions of its namespace, each with
// the meaning of the hook of the same name in core/backend.h, and calls
// back only what those hooks may. A build may leave either out
// (PRACTICE_X11, PRACTICE_WAYLAND): its Start then says so and fails.
#pragma once

#include "core/backend.h"

namespace x11 {
bool Start(const KitConfig& config);
void End();
BackScreen WindowBackScreen();
void WindowSize(int* width, int* height);
void Placed();
bool RectsAtAnyScale();
long PresentWhole();
long PresentRects(const Rect* rects, int count);
int RefreshHz();
void Sleep(long long nanoseconds);
void Pump(int waitMs);
bool Pointer(bool assumeOver, int* windowX, int* windowY);
void ShowCursor(bool show);
}  // namespace x11

namespace wayland {
bool Start(const KitConfig& config);
void End();
BackScreen WindowBackScreen();
void WindowSize(int* width, int* height);
void Placed();
bool RectsAtAnyScale();
long PresentWhole();
long PresentRects(const Rect* rects, int count);
int RefreshHz();
void Sleep(long long nanoseconds);
void Pump(int waitMs);
bool Pointer(bool assumeOver, int* windowX, int* windowY);
void ShowCursor(bool show);
}  // namespace wayland

// Whether the environment names a Wayland compositor, which the kit then
// uses rather than an X server.
bool WaylandNamed();
