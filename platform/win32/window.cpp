// The window (see window.h).
//
// The window's client area is the drawing area times the monitor's scale
// (its DPI over 96), within the monitor's work area by whole numbers
// (core/scale.h); the process is per-monitor DPI aware (v2), so Windows
// does not stretch a bitmap of ours: the view places the drawing area
// (core/view.h), crisp at a whole-number scale. Moved to a monitor of
// another scale, the window takes the size Windows suggests for it.
#include "win32/window.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

#include "core/log.h"
#include "core/scale.h"
#include "win32/input.h"

namespace {

// Fixed size: a caption with the system menu and minimise, no sizing frame
// and no maximise box.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = 0;
// Full screen: a borderless window over its whole monitor, at the
// desktop's mode; the view scales the drawing area into it (core/view.h).
constexpr DWORD kFullScreenStyle = WS_POPUP;
constexpr int kIconResource = 1;  // the project's icon, in the executable's resources

struct Window {
  HINSTANCE instance = nullptr;
  ATOM windowClass = 0;
  wchar_t name[MAX_PATH] = {};  // the program's name: the class and the title
};

Window window;

// The executable's file name without its folder and ".exe".
void FindProgramName() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* name = L"practice";
  if (length > 0 && length < MAX_PATH) {
    wchar_t* base = path;
    for (wchar_t* c = path; *c; ++c) {
      if (*c == L'\\' || *c == L'/') base = c + 1;
    }
    wchar_t* dot = std::wcsrchr(base, L'.');
    if (dot && _wcsicmp(dot, L".exe") == 0) *dot = L'\0';
    if (*base) name = base;
  }
  std::wcsncpy(window.name, name, MAX_PATH - 1);
}

// Per-monitor DPI awareness (v2), as the manifest declares; said here too
// for a build without it. Where the process's awareness is already set
// this fails, harmlessly.
void BecomeDpiAware() {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

// The client area's size for the window's monitor, and the whole window's
// rectangle for it: the client area centred in the monitor's work area (as
// on Linux, where the window manager adds its frame around a centred
// window), the frame kept inside the work area.
void SizeForMonitor(HWND hwnd, const KitConfig& config) {
  const UINT dpi = GetDpiForWindow(hwnd);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  if (!config.windowed) {
    const RECT& whole = monitor.rcMonitor;
    SetWindowPos(hwnd, HWND_TOP, whole.left, whole.top, whole.right - whole.left,
                 whole.bottom - whole.top, SWP_NOACTIVATE);
    return;
  }
  const RECT work = monitor.rcWork;
  // The frame's own size comes off the work area the client may fill.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi);
  const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
  int width = config.width, height = config.height;
  WindowSizeForScale(dpi > 0 ? dpi / 96.0 : 1.0, config.width, config.height,
                     work.right - work.left - frameWidth, work.bottom - work.top - frameHeight,
                     &width, &height);
  RECT outer{0, 0, width, height};
  AdjustWindowRectExForDpi(&outer, kStyle, FALSE, kExStyle, dpi);
  const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
  const int x = std::max<int>(work.left, work.left + (work.right - work.left - width) / 2 + outer.left);
  const int y = std::max<int>(work.top, work.top + (work.bottom - work.top - height) / 2 + outer.top);
  SetWindowPos(hwnd, nullptr, x, y, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HWND OpenWindow(const KitConfig& config) {
  BecomeDpiAware();
  FindProgramName();
  window.instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;  // one device context for the window's life: the flip reuses it
  wc.lpfnWndProc = WindowMessage;
  wc.hInstance = window.instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = window.name;
  // The project's icon where the executable carries it; Windows' default
  // otherwise.
  wc.hIcon = static_cast<HICON>(LoadImageW(window.instance, MAKEINTRESOURCEW(kIconResource),
                                           IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  wc.hIconSm = static_cast<HICON>(
      LoadImageW(window.instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  window.windowClass = RegisterClassExW(&wc);
  if (!window.windowClass) {
    KitError("cannot create the window: its class cannot be registered: %s",
             SystemMessage(GetLastError()));
    return nullptr;
  }
  const DWORD style = config.windowed ? kStyle : kFullScreenStyle;
  HWND hwnd = CreateWindowExW(kExStyle, window.name, window.name, style, CW_USEDEFAULT,
                              CW_USEDEFAULT, config.width, config.height, nullptr, nullptr,
                              window.instance, nullptr);
  if (!hwnd) {
    KitError("cannot create the window: %s", SystemMessage(GetLastError()));
    UnregisterClassW(window.name, window.instance);
    window = Window{};
    return nullptr;
  }
  SizeForMonitor(hwnd, config);
  return hwnd;
}

void ShowTheWindow(HWND hwnd) {
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd);
  UpdateWindow(hwnd);
}

void EndWindow(HWND hwnd) {
  if (hwnd) DestroyWindow(hwnd);
  if (window.windowClass) UnregisterClassW(window.name, window.instance);
  window = Window{};
}

int DisplayRefreshHz() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) return 0;
  // 0 and 1 stand for the hardware's default rate, which is not said.
  return mode.dmDisplayFrequency > 1 ? static_cast<int>(mode.dmDisplayFrequency) : 0;
}
