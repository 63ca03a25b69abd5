// The flip and the window's content, the same on every platform: what of
// the recorded frame is drawn (core/compose.h) and presented through the
// backend (core/backend.h), the pacing after it, the repaint of a paused
// window, and the drawing area's place in a window of another size.
// FlipScreen of kit.h is defined here.
#pragma once

// InitKit, once the backend has started: the drawing area placed in the
// window, the pacing set to the display's rate, no present yet.
void PresentStart();
void PresentEnd();

// While paused: the frame on screen drawn again, whole, and presented (black
// before the first flip). No program code runs.
void PresentShownAgain();
