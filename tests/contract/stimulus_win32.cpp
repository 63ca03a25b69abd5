// The stimuli on the Windows kit: messages posted to the kit's window (or
// its thread), as the system would send them.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "kit_win32.h"
#include "stimulus.h"

namespace stimulus {
namespace {

HWND Window() { return static_cast<HWND>(KitWin32Window()); }

void Post(UINT message, WPARAM wParam, LPARAM lParam) {
  ASSERT_TRUE(PostMessageW(Window(), message, wParam, lParam)) << "message " << message;
}

// A key message: the virtual key in wParam; in lParam a repeat count of 1,
// the scan code in bits 16-23, bit 24 for an extended key, bits 30 and 31
// for a release.
void PostKey(int scanCode, bool release) {
  const int scan = scanCode & 0x7F;
  const bool extended = (scanCode & 0x80) != 0;
  const UINT virtualKey =
      MapVirtualKeyW(UINT(scan) | (extended ? 0xE000u : 0u), MAPVK_VSC_TO_VK_EX);
  LPARAM param = 1 | (LPARAM(scan) << 16) | (extended ? LPARAM(1) << 24 : 0);
  if (release) param |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
  Post(release ? WM_KEYUP : WM_KEYDOWN, virtualKey, param);
}

}  // namespace

void PressKey(int scanCode) { PostKey(scanCode, false); }
void ReleaseKey(int scanCode) { PostKey(scanCode, true); }
void TapKey(int scanCode) {
  PressKey(scanCode);
  ReleaseKey(scanCode);
}

void CloseWindow() { Post(WM_CLOSE, 0, 0); }

// WM_QUIT in the queue of the window's thread, from any thread.
void AskToQuit() {
  ASSERT_TRUE(PostThreadMessageW(GetWindowThreadProcessId(Window(), nullptr), WM_QUIT, 0, 0));
}

void Deactivate() { Post(WM_ACTIVATE, WA_INACTIVE, 0); }
void Activate() { Post(WM_ACTIVATE, WA_ACTIVE, 0); }

bool ActivatingShowsAgain() { return false; }

// The client area painted black, then all of it invalid: Windows sends
// WM_PAINT.
void Expose() {
  HDC dc = GetDC(Window());
  ASSERT_NE(dc, nullptr);
  RECT client{};
  GetClientRect(Window(), &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(Window(), dc);
  ASSERT_TRUE(InvalidateRect(Window(), nullptr, FALSE));
}

uint32_t ShownPixel(int x, int y) {
  HDC dc = GetDC(Window());
  if (!dc) {
    ADD_FAILURE() << "no device context for the window";
    return 0;
  }
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(Window(), dc);
  EXPECT_NE(c, CLR_INVALID) << "the window's pixel " << x << ", " << y;
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

std::vector<uint32_t> ShownScreen() {
  std::vector<uint32_t> pixels(800 * 600);
  HDC window = GetDC(Window());
  HDC memory = CreateCompatibleDC(window);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 800;
  info.bmiHeader.biHeight = -600;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (window && memory && bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(memory, 0, 0, 800, 600, window, 0, 0, SRCCOPY));
    GdiFlush();
    const auto* from = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = from[i] & 0xFFFFFF;
    SelectObject(memory, old);
  } else {
    ADD_FAILURE() << "cannot read the window's pixels";
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  if (window) ReleaseDC(Window(), window);
  return pixels;
}

// The kit sends the changed rectangles of its DIB to the window with GDI.
bool SendsRectangles() { return true; }

bool FlipsWaitForTheNextFrame() { return false; }

// The cursor the window sets when the pointer is over its client area: the
// kit's answer to WM_SETCURSOR, asked here as the system would ask it.
bool CursorShown() {
  SendMessageW(Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return GetCursor() != nullptr;
}

}  // namespace stimulus
