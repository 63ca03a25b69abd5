// The headless kit's window in the kit's tests: what it shows, and the
// messages a test sends it while ProcessMessage waits (kit_headless.h).
#pragma once

#include <functional>

#include "headless/kit_headless.h"
#include "read_back.h"

// The window's own pixel at (x, y), as the kit last sent it.
Rgb WindowPixel(int x, int y);

// The window loses the focus, and ProcessMessage is called: `meanwhile`
// runs on another thread after 100 ms, while it waits, and the focus comes
// back `backMs` later. Returns what ProcessMessage returned.
int PausedWhile(const std::function<void()>& meanwhile, int backMs = 200);
