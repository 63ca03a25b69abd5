// The back screen (a 32-bit DIB section of the drawing area's size) and the
// flip that sends it to the window.
#pragma once

#include "core/config.h"
#include "win32.h"

// False, said, when the back screen cannot be made.
bool PresentStart(HWND window, const KitConfig& config);
void PresentEnd();

// The window's content was lost (a WM_PAINT): the next flip sends it whole.
void ScreenInvalidate();
// The window's client area changed size: the drawing area is placed anew.
void ScreenResized();
// While paused: the frame on screen drawn again, whole, and sent.
void ScreenRepaint();
