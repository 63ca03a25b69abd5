// The window's frame drawn by libdecor where the compositor draws none
// (decor.cpp).
#pragma once

#include "core/config.h"

namespace wayland {

// A configure handed over: the content's size (0 x 0: the window's own),
// and, when `stated`, whether the window is active.
using DecorConfigured = void (*)(int width, int height, bool stated, bool active);

// Makes the window's surface (window.cpp) a toplevel through libdecor,
// titled and sized for the configuration, and maps it. False, with nothing
// made, where libdecor cannot be loaded or started.
bool DecorStart(const KitConfig& config, const char* title, DecorConfigured configured);
void DecorEnd();
// libdecor's close button or the compositor asked to close (window.cpp).
void DecorClosed();

}  // namespace wayland
