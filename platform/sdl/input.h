// Window messages and the mouse pointer: the SDL backend's pump, reporting
// to the core (core/events.h), and its pointer.
#pragma once

#include <SDL.h>

void PumpStart(SDL_Window* window);
void PumpEnd();
