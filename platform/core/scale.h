// The desktop's scale, and the window's size for it.
//
// The drawing area keeps its size (800 x 600 drawing-area pixels, the
// pointer included); the window is that size times the desktop's scale, so
// that it looks as large as the user's other windows on a desktop at 150 %
// or 200 %. The drawing area is then placed in it by the view's rules
// (core/view.h): a 2x window shows every drawing-area pixel as a 2 x 2
// block, a 1.5x one is filled smoothly.
#pragma once

// The scale an X desktop asks for: GDK_SCALE (a whole number, as GTK reads
// it) where set, else the resource database's Xft.dpi over 96, else 1.
// Never less than 1. `gdkScale` and `resources` may be null.
double DesktopScaleOfX(const char* gdkScale, const char* resources);

// The window's size for the drawing area at `scale`, within a work area of
// workWidth x workHeight: the scale itself when the window fits, else the
// largest whole number below it that fits, and never less than 1 (a work
// area smaller than the drawing area still gets the drawing area's size).
// A work area of 0 x 0 (unknown) bounds nothing.
void WindowSizeForScale(double scale, int areaWidth, int areaHeight, int workWidth, int workHeight,
                        int* width, int* height);
