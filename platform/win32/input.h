// Window messages, keyboard state and the mouse pointer.
#pragma once

#include "win32.h"

void InputStart(HWND window);
void InputEnd();

// The window procedure: every message of the kit's window comes here.
LRESULT CALLBACK WindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
