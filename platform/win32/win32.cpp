// The backend's small shared helpers (see win32.h).
#include "win32/win32.h"

#include <cstdio>
#include <cstring>

const char* SystemMessage(unsigned long code) {
  static char text[256];
  // English where the system has it, as the kit's own words are; else the
  // system's language.
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                text, sizeof text, nullptr);
  if (length == 0) length = FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr);
  if (length == 0) {
    std::snprintf(text, sizeof text, "error 0x%08lX", code);
    return text;
  }
  size_t end = std::strlen(text);
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == '.' ||
                     text[end - 1] == ' ')) {
    --end;
  }
  text[end] = '\0';
  return text;
}

HBITMAP MakeDibSection(HDC dc, int width, int height, uint32_t** pixels) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib) return nullptr;
  std::memset(bits, 0, size_t(width) * size_t(height) * 4);
  *pixels = static_cast<uint32_t*>(bits);
  return dib;
}
