// Window messages, keyboard state and the mouse pointer (see input.h).
//
// Keys are PC scan codes, set 1, as the key messages carry them (bits 16-23
// of lParam, 0x80 added for an extended key), so IsKeyDown needs no table.
#include "input.h"

#include <cstring>

#include "core/config.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/view.h"
#include "kit.h"
#include "kit_win32.h"
#include "present.h"

namespace {

constexpr int kKeys = 256;

struct Input {
  HWND window = nullptr;
  bool quit = false;   // sticks: once quit, always quit
  bool active = true;  // until Windows says otherwise
  int showCursor = 1;  // visible by default in a window
  bool down[kKeys] = {};      // keys down now, as the messages said
  bool wentDown[kKeys] = {};  // went down during the last ProcessMessage
  bool held[kKeys] = {};      // held through KitHoldKey
};

Input input;

int ScanCode(LPARAM lParam) {
  const int code = static_cast<int>((lParam >> 16) & 0x7F);
  const bool extended = (lParam >> 24) & 1;
  return extended ? code | 0x80 : code;
}

void KeyMessage(LPARAM lParam, bool pressed) {
  const int code = ScanCode(lParam);
  if (code == 0) return;  // a key the keyboard sent no scan code for
  input.down[code] = pressed;
  if (pressed) input.wentDown[code] = true;
}

void SetActive(bool active) {
  input.active = active;
  // A key released while another window had the focus sends us no message.
  if (!active) std::memset(input.down, 0, sizeof input.down);
}

// Handles the messages of the window; false for those Windows' default
// handling should see.
bool Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_CLOSE:  // the close box, Alt+F4: the program ends it
      input.quit = true;
      return true;
    case WM_ACTIVATE:
      SetActive(LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam));
      return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      KeyMessage(lParam, true);
      // Alt+F4 goes on to close the window; other keys with Alt, and F10,
      // would open the system menu, which pauses the program.
      return !(message == WM_SYSKEYDOWN && wParam == VK_F4);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      KeyMessage(lParam, false);
      return message == WM_SYSKEYUP;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) return true;  // Alt and F10 alone
      return false;
    case WM_SETCURSOR:
      if (LOWORD(lParam) == HTCLIENT && !input.showCursor) {
        SetCursor(nullptr);
        *result = TRUE;
        return true;
      }
      return false;
    case WM_ERASEBKGND:  // the flip covers the whole client area
      *result = 1;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      ScreenInvalidate();  // drawn whole at the next flip, or now if paused
      return true;
    }
    case WM_SIZE:
      ScreenResized();
      return false;
    case WM_DPICHANGED: {
      // Another monitor's scale: the size Windows suggests for it.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    }
    default:
      return false;
  }
}

// Handles every message waiting for this thread.
void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      input.quit = true;
      continue;
    }
    DispatchMessageW(&message);
  }
}

}  // namespace

LRESULT CALLBACK WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (hwnd == input.window && Handle(hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void InputStart(HWND window) {
  input.window = window;
  input.quit = false;
  input.active = true;
}

void InputEnd() { input = Input{}; }  // the cursor visible again, as by default

int ProcessMessage() {
  if (KitRefuse("ProcessMessage")) return -1;
  std::memset(input.wentDown, 0, sizeof input.wentDown);
  Pump();
  // Inactive: sleep until the window is active again or closed. No program
  // code runs meanwhile, but a window painted (uncovered, restored) gets
  // the last frame presented again.
  while (!input.quit && !input.active) {
    if (FrameInvalid()) ScreenRepaint();
    MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    Pump();
  }
  return input.quit ? -1 : 0;
}

int IsKeyDown(int keyCode) {
  if (!KitRunning() || keyCode < 0 || keyCode >= kKeys) return 0;
  const size_t k = static_cast<size_t>(keyCode);
  return input.held[k] || input.down[k] || input.wentDown[k] ? 1 : 0;
}

void KitHoldKey(int keyCode, bool down) {
  if (keyCode >= 0 && keyCode < kKeys) input.held[keyCode] = down;
}

int ShowMouseCursor(int show) {
  input.showCursor = show ? 1 : 0;
  // Over the window, the cursor changes now rather than at the next move.
  POINT screen;
  if (KitRunning() && GetCursorPos(&screen) && WindowFromPoint(screen) == input.window) {
    SendMessageW(input.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(input.window),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
  return 0;
}

int GetMousePosition(int* x, int* y) {
  if (!MousePositionMayRead(x, y)) return -1;
  POINT screen;
  if (!GetCursorPos(&screen)) return 0;  // no position (a locked desktop)
  POINT client = screen;
  ScreenToClient(input.window, &client);
  RECT area;
  GetClientRect(input.window, &area);
  const bool inside = client.x >= 0 && client.y >= 0 && client.x < area.right && client.y < area.bottom;
  // Inside the window's rectangle but under another window: not over ours.
  if (inside && WindowFromPoint(screen) != input.window) return 0;
  // The drawing area may be scaled and placed between bars (core/view.h),
  // over which the pointer is outside it; outside the window it maps
  // outside the drawing area.
  ViewWindowToArea(client.x, client.y, x, y);
  return 0;
}
