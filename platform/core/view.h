// Where the drawing area lies in a window of another size, and the
// pointer's way back from window pixels to drawing-area pixels.
//
// The kit asks for a window exactly the drawing area's size that the user
// cannot resize, so most window managers float it. Some still impose
// another size: a tiling one, a maximise or full-screen request, a script.
// The drawing area is then shown whole, scaled to fit with its aspect kept
// and centred between black bars.
#pragma once

#include "core/types.h"

struct DrawingAreaPlace {
  Rect rect{0, 0, 0, 0};  // in window pixels; the rest of the window is black
  bool whole = true;      // scaled by a whole number (nearest-pixel) or smoothly
};

// The drawing area fitted into a window: aspect kept, centred, scaled by a
// whole number when that comes close to the full fit, else by the full fit.
DrawingAreaPlace FitDrawingArea(int windowWidth, int windowHeight, int areaWidth, int areaHeight);

void ViewResize(int windowWidth, int windowHeight, int areaWidth, int areaHeight);
const DrawingAreaPlace& ViewPlace();
bool ViewOneToOne();  // the drawing area fills the window pixel for pixel
// Window pixel to drawing-area pixel; outside the drawing area over a bar.
void ViewWindowToArea(int windowX, int windowY, int* areaX, int* areaY);
void ViewEnd();

