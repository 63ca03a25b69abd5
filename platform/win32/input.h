// Window messages, reported to the core (core/reports.h), and the mouse
// pointer: the Windows backend's pump and pointer (core/backend.h).
#pragma once

#include "win32/win32.h"

void PumpStart(HWND window, bool fullScreen);
void PumpEnd();

// The window procedure: every message of the kit's window comes here.
LRESULT CALLBACK WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
