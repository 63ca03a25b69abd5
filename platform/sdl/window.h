// SDL's video and the window: starting video (and saying why there is no
// display), the window with its title, class, icon and fixed size, and
// saying why no renderer could be made for it.
#pragma once

#include <SDL.h>

#include "core/config.h"

// Starts SDL's video with the window's class set. False, with the kit's
// line, when SDL cannot start or fell back to a headless driver the user
// did not ask for (there is no display).
bool StartVideo();
void StopVideo();  // SDL_Quit; the class variables as they were

// The window, hidden until ShowWindow: sized for the drawing area, centred,
// not resizable, titled with the program's name. Null after the kit's line.
SDL_Window* OpenWindow(const KitConfig& config);
// Sizes it for the desktop's scale (after X11Attach, before a renderer):
// the drawing area times the scale, within the screen's work area.
void SizeForDesktopScale(SDL_Window* window, const KitConfig& config);
// Shows it with its icon, at a fixed size where it is a window.
void ShowWindow(SDL_Window* window, const KitConfig& config);

// Says why no renderer (or framebuffer) could be made for the window.
void ReportNoRenderer(SDL_Window* window);
