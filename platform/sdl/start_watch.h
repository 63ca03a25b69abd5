// A watch over InitKit while it waits on the display.
//
// Some of SDL's start-up waits for the display and cannot be interrupted
// from the thread that waits: SDL 2.26 showing a window on Wayland loops
// until the compositor configures it, and goes on looping, at 100 % of a
// core, when the compositor has gone. The watch, a thread of its own, ends
// the process with the kit's line and status 255 when the display's
// connection breaks meanwhile, or when a quit signal (SIGINT, SIGTERM,
// SIGHUP) came and the start-up has still not ended a while later.
#pragma once

void StartWatchBegin();
void StartWatchEnd();
