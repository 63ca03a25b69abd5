// The Windows headers as the kit's Windows backend uses them: Windows 10's
// API set (per-monitor DPI), no min/max macros, Unicode functions named
// explicitly (the W forms) wherever text is passed.
#pragma once

#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0A00
#endif
#ifndef WINVER
#define WINVER 0x0A00
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

// The system's message for an error code (GetLastError, an HRESULT), without
// its trailing full stop and line break; "error 0xNNNNNNNN" when the system
// has none.
const char* SystemMessage(unsigned long code);

// A 32-bit top-down DIB section of width x height, all zero (black,
// transparent): 0xXXRRGGBB words, `width` a row, at *pixels. Null when it
// cannot be made (GetLastError says why).
HBITMAP MakeDibSection(HDC dc, int width, int height, uint32_t** pixels);
