// Window messages, keyboard state and the mouse pointer: ProcessMessage,
// IsKeyDown, ShowMouseCursor and GetMousePosition of kit.h.
#pragma once

#include <SDL.h>

void InputStart(SDL_Window* window);
void InputEnd();  // the defaults back: cursor shown, no key held
