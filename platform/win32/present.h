// The back screen (a 32-bit DIB section of the drawing area's size) and how
// it reaches the window: the Windows backend's part of the flip
// (core/backend.h).
#pragma once

#include "core/config.h"
#include "win32/win32.h"

// False, said, when the back screen cannot be made.
bool BackScreenStart(HWND window, const KitConfig& config);
void BackScreenEnd();
