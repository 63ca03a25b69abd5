// Extras of the Windows kit for its own tests, besides kit.h and kit_test.h
// (what every platform's tests may reach). The programs never call these.
//
// What this kit changes in the process, and what EndKit does with it:
// - the error mode: no system dialog for a failed drive or a crash while
//   the kit runs; EndKit puts back the mode it found;
// - the process becomes per-monitor DPI aware (as the manifest declares),
//   which Windows lets a process set only once: it stays.
// Windows sends a window's first messages straight to its procedure, so the
// kit's reports of the window's size and activation (core/reports.h) also
// come while InitKit makes and shows the window, before the first pump.
#pragma once

#include "kit_test.h"

// The kit's window (an HWND); null while the kit is not running.
void* TestWin32Window();
