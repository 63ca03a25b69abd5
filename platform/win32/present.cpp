// The back screen and how it reaches the window (see present.h).
//
// The back screen is a DIB section: the core's compositor draws into its
// pixels (0xFFRRGGBB words, which is a 32-bit DIB's BGRX byte order), and
// GDI copies them into the window. Between flips it holds the frame on
// screen.
//
// Where the window is not the drawing area's size (a desktop scale, full
// screen), the drawing area is placed by the view's rules (core/view.h):
// scaled by a whole number, pixel for pixel (COLORONCOLOR keeps whole
// pixels), else smoothly (HALFTONE), between black bars.
//
// The flip's wait is a waitable timer: GDI's copy does not wait for the
// vertical blank, and DwmFlush does not wait under Wine (it returns at
// once), so no wait of the system's is relied on.
#include "win32/present.h"

#include "core/backend.h"
#include "core/compositor.h"
#include "core/log.h"
#include "core/view.h"
#include "win32/window.h"

// Windows 10 1803's high-resolution timer; older headers lack its name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

struct Present {
  HWND window = nullptr;
  HDC windowDc = nullptr;  // the window's own (CS_OWNDC), for its whole life
  HDC memoryDc = nullptr;  // holds the DIB section
  HBITMAP dib = nullptr;
  HGDIOBJ previousBitmap = nullptr;
  BackScreen backScreen;  // the DIB section's pixels
  int width = 0;  // the drawing area
  int height = 0;
  HANDLE timer = nullptr;  // the flip's wait
};

Present present;

Rect WholeArea() { return Rect{0, 0, present.width, present.height}; }

bool MakeBackScreen() {
  present.memoryDc = CreateCompatibleDC(present.windowDc);
  if (!present.memoryDc) return false;
  uint32_t* pixels = nullptr;  // black
  present.dib = MakeDibSection(present.memoryDc, present.width, present.height, &pixels);
  if (!present.dib) return false;
  present.previousBitmap = SelectObject(present.memoryDc, present.dib);
  present.backScreen = BackScreen{pixels, present.width, present.height, present.width};
  return true;
}

// A high-resolution timer where the system has one (Windows 10 1803 on);
// a plain one otherwise.
HANDLE MakeTimer() {
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
  if (!timer) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  return timer;
}

// The bars around a drawing area that does not fill the window.
void PaintBars() {
  RECT client;
  GetClientRect(present.window, &client);
  const Rect& place = ViewPlace().rect;
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT bars[] = {
      {0, 0, client.right, place.y},                                     // above
      {0, place.y + place.h, client.right, client.bottom},               // below
      {0, place.y, place.x, place.y + place.h},                          // left
      {place.x + place.w, place.y, client.right, place.y + place.h},     // right
  };
  for (const RECT& bar : bars) {
    if (bar.right > bar.left && bar.bottom > bar.top) FillRect(present.windowDc, &bar, black);
  }
}

// One rectangle of the back screen into the window, where the view puts it.
long Send(const Rect& r) {
  if (ViewOneToOne()) {
    BitBlt(present.windowDc, r.x, r.y, r.w, r.h, present.memoryDc, r.x, r.y, SRCCOPY);
    return long(r.w) * r.h;
  }
  const DrawingAreaPlace& place = ViewPlace();
  if (place.whole) {
    const int scale = place.rect.w / present.width;
    StretchBlt(present.windowDc, place.rect.x + r.x * scale, place.rect.y + r.y * scale,
               r.w * scale, r.h * scale, present.memoryDc, r.x, r.y, r.w, r.h, SRCCOPY);
    return long(r.w) * r.h * scale * scale;
  }
  StretchBlt(present.windowDc, place.rect.x, place.rect.y, place.rect.w, place.rect.h,
             present.memoryDc, 0, 0, present.width, present.height, SRCCOPY);
  return long(place.rect.w) * place.rect.h;
}

}  // namespace

bool BackScreenStart(HWND window, const KitConfig& config) {
  present.window = window;
  present.width = config.width;
  present.height = config.height;
  present.windowDc = GetDC(window);
  if (!present.windowDc || !MakeBackScreen()) {
    KitError("cannot make the back screen (%d x %d, 32 bits): %s", config.width, config.height,
             SystemMessage(GetLastError()));
    BackScreenEnd();
    return false;
  }
  present.timer = MakeTimer();
  return true;
}

void BackScreenEnd() {
  if (present.memoryDc) {
    if (present.previousBitmap) SelectObject(present.memoryDc, present.previousBitmap);
    DeleteDC(present.memoryDc);
  }
  if (present.dib) DeleteObject(present.dib);
  if (present.windowDc) ReleaseDC(present.window, present.windowDc);
  if (present.timer) CloseHandle(present.timer);
  present = Present{};
}

BackScreen BackendBackScreen() {
  return present.backScreen;
}

void BackendWindowSize(int* width, int* height) {
  RECT client{0, 0, 0, 0};
  GetClientRect(present.window, &client);
  *width = client.right;
  *height = client.bottom;
}

// Whole pixels at a whole-number scale (COLORONCOLOR), smooth otherwise.
void BackendPlaced() {
  SetStretchBltMode(present.windowDc, ViewPlace().whole ? COLORONCOLOR : HALFTONE);
  SetBrushOrgEx(present.windowDc, 0, 0, nullptr);  // as HALFTONE needs after its mode is set
}

// GDI scales a rectangle alone only by a whole number.
bool BackendRectsAtAnyScale() { return false; }

long BackendPresentWhole() {
  if (!ViewOneToOne()) PaintBars();
  const long pixels = Send(WholeArea());
  GdiFlush();
  return pixels;
}

long BackendPresentRects(const Rect* damage, int count) {
  long pixels = 0;
  for (int d = 0; d < count; ++d) pixels += Send(damage[d]);
  GdiFlush();
  return pixels;
}

int BackendRefreshHz() {
  return DisplayRefreshHz();
}

void BackendSleep(long long nanoseconds) {
  if (nanoseconds <= 0) return;  // due now: nothing to wait for
  LARGE_INTEGER due;
  due.QuadPart = -(nanoseconds / 100);  // relative, in 100 ns units
  if (present.timer && SetWaitableTimer(present.timer, &due, 0, nullptr, nullptr, FALSE)) {
    WaitForSingleObject(present.timer, INFINITE);
  } else {
    Sleep(static_cast<DWORD>((nanoseconds + 999'999) / 1'000'000));
  }
}
