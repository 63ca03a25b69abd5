// The back screen's part of the flip, the same on every platform: what of
// the recorded frame is drawn into the canvas, and what the backend then
// sends to its window.
//
// A frame whose operations equal those of the frame on screen (and that
// starts by clearing, so it does not build on what was there) is neither
// drawn nor sent again: an idle choice screen then costs almost nothing. A
// frame that differs only in some operations is drawn in just the
// rectangles those operations covered before and cover now (core/recorder.h),
// where the backend can send rectangles alone. The first frame, a window
// whose content was lost, and anything that cannot be matched operation for
// operation are drawn whole.
#pragma once

#include <cstdint>

#include "core/compositor.h"

struct FlipDrawn {
  bool changed = false;          // something to send; false: the frame on screen stands
  const Rect* damage = nullptr;  // when set, only these rectangles were drawn: send them
  int count = 0;
};

// Draws this frame into the canvas as the flip needs. `damageReachesWindow`:
// the backend can send rectangles alone (its window shows the canvas pixel
// for pixel, or scaled by a whole number).
FlipDrawn FlipDraw(const Canvas& canvas, bool damageReachesWindow);
// After the backend sent what FlipDraw drew (`presented`: it sent
// something): the frame is the one on screen, the next starts empty, and
// textures no frame names any more are destroyed.
void FlipEnd(bool presented);

// A repaint while paused: the frame on screen drawn again, whole, into the
// canvas, for the backend to send whole. Its textures are all alive: a
// texture released while a recorded frame names it waits (core/texture.h).
void RedrawShown(const Canvas& canvas);

// KitReadPixels: what is pending is drawn now (the frame is then sent whole
// at the flip) and a rectangle of the canvas read back as 0xAARRGGBB. -1,
// said, when the rectangle is not inside the canvas.
int ReadCanvas(const Canvas& canvas, int x, int y, int w, int h, uint32_t* pixels);
