// What the kit asks of the X library itself, on the connection SDL opened.
// Every call is a no-op (or answers "unknown") on other video drivers.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

// Remembers SDL's X connection of this window (after SDL_CreateWindow).
void X11Attach(SDL_Window* window);
void X11Detach();

// Whether the X server offers a GPU to this (local) client: DRI3, DRI2 or
// NVIDIA's GLX. False off X11 and over TCP.
bool X11ServerHasGpu();

// Bits a pixel of the X display; 0 when unknown.
int X11DisplayDepth();

// The screen's resource database as text (what xrdb loaded: Xft.dpi and the
// like), read when SDL opened the display; null off X11 or when none.
const char* X11Resources();

// A broken display connection, or a request the X server refuses (the
// window destroyed by another program), ends the program through the kit's
// line: status 1 once it runs, 255 during InitKit (the start failed).
// Hooked before SDL's video starts, where DISPLAY names a display.
void X11HookDisplayLost();

// The X connection's descriptor (after X11Attach); -1 off X11.
int X11ConnectionFd();

// Waits on the X connection until it has something to read, a signal
// arrives or timeoutMs pass. False at once where there is no X connection.
bool X11WaitForEvents(int timeoutMs);
// The window destroyed by another client (its DestroyNotify, which SDL
// hands on as a window-manager event once X11WatchWindow asked for those):
// ends the program as a lost display does, with the kit's line and status 1.
void X11WatchWindow();
void X11CheckDestroyed(const SDL_SysWMmsg* message);

// Keys already held when the window gets the focus. X says which (the
// KeymapNotify that follows each FocusIn), but SDL 2.26 passes on only the
// modifiers among them, and later drops their release as that of a key it
// never saw go down. From the X events SDL hands on (X11WatchWindow), this
// reports each such key held, then its release, as `report(scanCode, down)`
// with the key's PC scan code (set 1). The main block, the keypad and the
// function keys only (codes 1 to 0x58): their X keycodes are those codes
// plus 8 under both keycode sets X servers use (evdev's and xfree86's); the
// extended keys differ between the two.
void X11HeldKeys(const SDL_SysWMmsg* message, void (*report)(int scanCode, bool down));
// After SDL_ShowWindow: a round trip, so that the focus SDL gives its own
// window there (when no window manager runs) has arrived, with the keys
// held, before the first frame reads them.
void X11AwaitShown();

// The handlers as they were before (EndKit, after SDL closed the connection:
// SDL puts back what it found, which was the kit's).
void X11UnhookDisplayLost();
