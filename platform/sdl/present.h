// The back screen and how it reaches the window on the render path chosen
// (render_path.h): the backend's part of the flip (core/backend.h).
#pragma once

#include <SDL.h>

#include "core/config.h"
#include "render_path.h"

// False when the path's renderer or framebuffer cannot be made (the caller
// says why: window.h).
bool BackScreenStart(SDL_Window* window, RenderPath path, const KitConfig& config);
void BackScreenEnd();
// Presents a black window, before the kit's first frame: a Wayland window is
// shown only with a frame, where an X window is shown when it is mapped.
void BackScreenShowBlack();
