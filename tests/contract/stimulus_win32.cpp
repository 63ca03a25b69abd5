// The stimuli on the Windows kit: messages posted to the kit's window (or
// its thread), as the system would send them.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "stimulus.h"
#include "win32/kit_win32.h"

namespace stimulus {
namespace {

HWND Window() {
  return static_cast<HWND>(TestWin32Window());
}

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

// The window's client area from its top-left corner, width x height, as
// 0xRRGGBB, row by row.
std::vector<uint32_t> ReadClient(int width, int height) {
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  HDC window = GetDC(Window());
  HDC memory = CreateCompatibleDC(window);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (window && memory && bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_TRUE(BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY));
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

std::vector<uint32_t> ShownScreen() { return ReadClient(800, 600); }

std::vector<uint32_t> ShownWindow(int* width, int* height) {
  RECT client{};
  GetClientRect(Window(), &client);
  *width = client.right;
  *height = client.bottom;
  return ReadClient(*width, *height);
}

// Windows tells a window that its monitor's scale changed with
// WM_DPICHANGED: the new dots an inch, and the frame it suggests for the
// window at that scale, which the kit takes. Sent here as the system sends
// it, the suggested frame holding a client area `scale` times the drawing
// area within the window's present borders (Wine draws them at the
// desktop's own scale). The screen must be large enough for that frame:
// the system keeps a window within what the screen can show.
void ShowAtScale(int scale) {
  RECT outer{}, client{};
  ASSERT_TRUE(GetWindowRect(Window(), &outer));
  ASSERT_TRUE(GetClientRect(Window(), &client));
  const int width = 800 * scale + (outer.right - outer.left) - client.right;
  const int height = 600 * scale + (outer.bottom - outer.top) - client.bottom;
  // Where it is, moved as little as keeps it on its monitor, as the system
  // suggests.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(Window(), MONITOR_DEFAULTTONEAREST), &monitor));
  const RECT& work = monitor.rcWork;
  auto within = [](LONG at, LONG from, LONG to, int size) {
    const LONG last = to - size;  // the last place that keeps it whole
    return at > last ? (last > from ? last : from) : (at < from ? from : at);
  };
  const LONG left = within(outer.left, work.left, work.right, width);
  const LONG top = within(outer.top, work.top, work.bottom, height);
  RECT suggested{left, top, left + width, top + height};
  const UINT dpi = 96u * UINT(scale);
  SendMessageW(Window(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  ASSERT_TRUE(GetClientRect(Window(), &client));
  const RECT& whole = monitor.rcMonitor;
  const std::string screen = std::to_string(whole.right - whole.left) + " x " +
                             std::to_string(whole.bottom - whole.top);
  EXPECT_EQ(client.right, 800 * scale)
      << "the client area's width at scale " << scale << ", on a screen of " << screen;
  EXPECT_EQ(client.bottom, 600 * scale)
      << "the client area's height at scale " << scale << ", on a screen of " << screen;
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
