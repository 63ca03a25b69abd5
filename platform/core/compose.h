// The back screen's part of the flip, the same on every platform: what of
// the recorded frame is drawn into the back screen, and what the backend then
// presents in its window.
//
// A frame whose operations equal those of the frame on screen (and that
// starts by clearing, so it does not build on what was there) is neither
// drawn nor presented again: an idle choice screen then costs almost nothing. A
// frame that differs only in some operations is drawn in just the
// rectangles those operations covered before and cover now (core/recorder.h),
// where the backend can present rectangles alone. The first frame, a window
// whose content was lost, and anything that cannot be matched operation for
// operation are drawn whole.
#pragma once

#include <cstdint>

#include "core/compositor.h"

struct Composed {
  bool changed = false;          // something to present; false: the frame on screen stands
  const Rect* damage = nullptr;  // when set, only these rectangles were drawn: present them
  int count = 0;
};

// Draws this frame into the back screen as the flip needs. `damageReachesWindow`:
// the backend can present rectangles alone (its window shows the back screen pixel
// for pixel, or scaled by a whole number).
Composed ComposeFrame(const BackScreen& backScreen, bool damageReachesWindow);
// After the backend presented what ComposeFrame drew (`presented`: it presented
// something): the frame is the one on screen, the next starts empty, and
// textures no frame names any more are destroyed.
void FramePresented(bool presented);

// A repaint while paused: the frame on screen drawn again, whole, into the
// back screen, for the backend to present whole. Its textures are all alive: a
// texture released while a recorded frame names it waits (core/texture.h).
void ComposeShownAgain(const BackScreen& backScreen);

// TestReadPixels: what is pending is drawn now (the frame is then presented whole
// at the flip) and a rectangle of the back screen read back as 0xAARRGGBB. -1,
// said, when the rectangle is not inside the back screen.
int ReadBackScreen(const BackScreen& backScreen, int x, int y, int w, int h, uint32_t* pixels);
