// The back screen and the flip: the recorded frame drawn and shown in the
// window on the render path chosen (render_path.h), a repaint of the frame
// on screen while the loop is paused, and the drawing area's place in a
// window of another size.
#pragma once

#include <SDL.h>

#include "core/config.h"
#include "render_path.h"

// False when the path's renderer or framebuffer cannot be made (the caller
// says why: window.h).
bool PresentStart(SDL_Window* window, RenderPath path, const KitConfig& config);
void PresentEnd();
// The display's refresh rate; 0 when it does not say.
int DisplayRefreshHz();

// The window must be drawn whole at the next present (exposed, restored).
void ScreenInvalidate();
// The window has another size: the drawing area is placed anew.
void ScreenResized();
// Shows the frame on screen again, whole (the window exposed while the loop
// is paused); black before the first flip.
void ScreenRepaint();
