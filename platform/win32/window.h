// The window: its class, its size for the monitor's scale, centred in the
// work area, not resizable; its messages go to input.cpp.
#pragma once

#include "core/config.h"
#include "win32/win32.h"

// Registers the class and makes the window, hidden, sized and centred.
// Null, said, when it cannot be made.
HWND OpenWindow(const KitConfig& config);
void ShowTheWindow(HWND window);
void EndWindow(HWND window);  // destroys it and unregisters the class

// The display's refresh rate; 0 when it does not say.
int DisplayRefreshHz();
