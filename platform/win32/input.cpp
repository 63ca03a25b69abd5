// Window messages, reported to the core, and the mouse pointer (see
// input.h).
//
// Keys are PC scan codes, set 1, as the key messages carry them (bits 16-23
// of lParam, 0x80 added for an extended key), so no table is needed.
#include "win32/input.h"

#include "core/backend.h"
#include "core/config.h"
#include "core/reports.h"

namespace {

struct Input {
  HWND window = nullptr;
  bool fullScreen = false;
  bool showCursor = true;  // over the client area
};

Input input;

int ScanCode(LPARAM lParam) {
  const int code = static_cast<int>((lParam >> 16) & 0x7F);
  const bool extended = (lParam >> 24) & 1;
  return extended ? code | 0x80 : code;
}

// Handles the messages of the window; false for those Windows' default
// handling should see.
bool Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_CLOSE:  // the close box, Alt+F4: the program ends it
      ReportQuitAsked();
      return true;
    case WM_ACTIVATE:
      ReportFocusChanged(LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam));
      return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      ReportKeyChanged(ScanCode(lParam), true);
      // Alt+F4 goes on to close the window; other keys with Alt, and F10,
      // would open the system menu, which pauses the program.
      return !(message == WM_SYSKEYDOWN && wParam == VK_F4);
    case WM_KEYUP:
    case WM_SYSKEYUP:
      ReportKeyChanged(ScanCode(lParam), false);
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
      ReportContentLost();  // sent whole at the next flip, or now if paused
      return true;
    }
    case WM_SIZE:
      ReportWindowResized();
      return false;
    case WM_DPICHANGED: {
      // Another monitor's scale: the size Windows suggests for it, or the
      // whole of that monitor in full screen.
      RECT target = *reinterpret_cast<const RECT*>(lParam);
      if (input.fullScreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromRect(&target, MONITOR_DEFAULTTONEAREST), &monitor)) {
          target = monitor.rcMonitor;
        }
      }
      SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
                   target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

LRESULT CALLBACK WindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (hwnd == input.window && Handle(hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

void PumpStart(HWND window, bool fullScreen) {
  input.window = window;
  input.fullScreen = fullScreen;
}

void PumpEnd() { input = Input{}; }

void BackendPump(int waitMs) {
  MSG message;
  bool got = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
  if (!got && waitMs > 0) {
    MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(waitMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    got = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
  }
  while (got) {
    if (message.message == WM_QUIT) {
      ReportQuitAsked();
    } else {
      DispatchMessageW(&message);
    }
    got = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
  }
}

void BackendShowCursor(bool show) {
  input.showCursor = show;
  // Over the window, the cursor changes now rather than at the next move.
  POINT screen;
  if (GetCursorPos(&screen) && WindowFromPoint(screen) == input.window) {
    SendMessageW(input.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(input.window),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
}

bool BackendPointer(bool assumeOver, int* x, int* y) {
  POINT screen;
  if (!GetCursorPos(&screen)) return false;  // no position (a locked desktop)
  POINT client = screen;
  ScreenToClient(input.window, &client);
  RECT area;
  GetClientRect(input.window, &area);
  const bool inside =
      client.x >= 0 && client.y >= 0 && client.x < area.right && client.y < area.bottom;
  // Inside the window's rectangle but under another window: not over ours.
  if (inside && !assumeOver && WindowFromPoint(screen) != input.window) return false;
  *x = client.x;
  *y = client.y;
  return true;
}
