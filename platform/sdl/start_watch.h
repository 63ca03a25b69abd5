// A watch over InitKit while it waits on the display.
//
// Some of SDL's start-up waits for the display and cannot be interrupted
// from the thread that waits: SDL 2.26 showing a window on Wayland loops
// until the compositor configures it, and goes on looping, at 100 % of a
// core, when the compositor has gone. The watch, a thread of its own, ends
// the process with the kit's line and status 255 when the display's
// connection breaks meanwhile, or when a quit signal (SIGINT, SIGTERM,
// SIGHUP) came and the start-up has still not ended a while later.
//
// And a library may crash on a connection the display has closed: Mesa's
// GLX reads through an X reply that never came while the renderer is made,
// SDL's or Mesa's Wayland code through a compositor's object that never
// came. Until the watch ends, a SIGSEGV with the display's connection
// closed at the far end is said as the lost display it is (status 255);
// any other crash goes on to whatever handled it before (the default
// action, a sanitizer's report).
#pragma once

void StartWatchBegin();
// The display's connection once it is known (`fd`; -1: none), and what its
// loss is called in the line ("the X server has gone"). The watch also ends
// the process when that descriptor shows the far end closed.
void StartWatchConnection(int fd, const char* gone);
void StartWatchEnd();

// Where a start-up step failed, before its reason is said: a display that
// went meanwhile is the true reason, and the watch, which looks only every
// 10 ms, may not have seen it yet (SDL fails at once on a Wayland
// compositor gone: "wayland not available", "EGL not initialized"). So the
// watch looks now: the display's connection closed at the far end, SDL's
// Wayland connection broken, or the compositor's socket left with no one
// listening, end the process with the watch's line and 255. Returns when
// none of those is so.
void StartWatchEndIfLost();
