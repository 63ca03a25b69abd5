// What the kit asks of the X library itself, on the connection SDL opened.
// Every call is a no-op (or answers "unknown") on other video drivers.
#pragma once

#include <SDL.h>

// Remembers SDL's X connection of this window (after SDL_CreateWindow).
void X11Attach(SDL_Window* window);
void X11Detach();

// Whether the X server offers a GPU to this (local) client: DRI3, DRI2 or
// NVIDIA's GLX. False off X11 and over TCP.
bool X11ServerHasGpu();

// Bits a pixel of the X display; 0 when unknown.
int X11DisplayDepth();

// A broken display connection ends the program through the kit's line.
void X11HookDisplayLost();

// Waits on the X connection until it has something to read, a signal
// arrives or timeoutMs pass. False at once where there is no X connection.
bool X11WaitForEvents(int timeoutMs);
// Xlib's own handler back (EndKit, before SDL closes the connection).
void X11UnhookDisplayLost();
