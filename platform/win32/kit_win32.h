// Extras of the Windows kit for its own tests, besides kit.h and kit_test.h
// (what every platform's tests may reach). The programs never call these.
#pragma once

#include "kit_test.h"

// The kit's window (an HWND); null while the kit is not running.
void* KitWin32Window();
