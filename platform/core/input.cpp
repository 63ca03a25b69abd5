// The kit's input state and the operations on it (see input.h).
#include "core/input.h"

#include <cstring>

#include "core/backend.h"
#include "core/config.h"
#include "core/log.h"
#include "core/present.h"
#include "core/recorder.h"
#include "core/reports.h"
#include "core/view.h"
#include "kit.h"
#include "kit_test.h"

namespace {

constexpr int kKeys = 256;  // scan codes, 0x80 added for extended keys

// The longest a paused ProcessMessage waits for a message before it looks
// again (a signal that arrived just before the wait).
constexpr int kPausedWaitMs = 250;

struct Input {
  bool quit = false;      // sticks: once quit, always quit
  bool active = true;     // headless drivers never report focus, so start active
  bool showCursor = true; // visible by default in a window
  bool down[kKeys] = {};      // keys down now, as the messages said
  bool wentDown[kKeys] = {};  // went down during the last ProcessMessage
  bool held[kKeys] = {};      // held through TestHoldKey
  bool assumeOver = false;    // TestAssumePointerFocus
};

Input input;

bool KeyInRange(int code) { return code >= 0 && code < kKeys; }

}  // namespace

void ReportKeyChanged(int scanCode, bool down) {
  if (!KeyInRange(scanCode) || scanCode == 0) return;
  input.down[scanCode] = down;
  if (down) input.wentDown[scanCode] = true;
}

void ReportQuitAsked() {
  input.quit = true;
}

void ReportFocusChanged(bool active) {
  input.active = active;
  // A key released while another window has the focus is not reported.
  if (!active) std::memset(input.down, 0, sizeof input.down);
}

void InputStart() {
  input.quit = false;
  input.active = true;
  std::memset(input.down, 0, sizeof input.down);
  std::memset(input.wentDown, 0, sizeof input.wentDown);
}

void InputReady() { BackendShowCursor(input.showCursor); }

void InputEnd() { input = Input{}; }

int ProcessMessage() {
  if (KitRefuse("ProcessMessage")) return -1;
  std::memset(input.wentDown, 0, sizeof input.wentDown);
  BackendPump(0);
  // Inactive: wait until the window is active again or a quit arrives. No
  // program code runs meanwhile, but a window whose content was lost (an
  // expose, a restore) gets the frame on screen presented again.
  while (!input.quit && !input.active) {
    if (RecorderInvalid()) PresentShownAgain();
    BackendPump(kPausedWaitMs);
  }
  return input.quit ? -1 : 0;
}

int IsKeyDown(int keyCode) {
  if (!KitRunning() || !KeyInRange(keyCode)) return 0;
  const auto k = static_cast<size_t>(keyCode);
  return input.held[k] || input.down[k] || input.wentDown[k] ? 1 : 0;
}

int ShowMouseCursor(int show) {
  input.showCursor = show != 0;
  if (KitRunning()) BackendShowCursor(input.showCursor);
  return 0;
}

int GetMousePosition(int* x, int* y) {
  if (!x || !y) {
    KitError("GetMousePosition: no place given for the position");
    return -1;
  }
  *x = *y = -1;  // no position, unless the backend knows one
  if (KitRefuse("GetMousePosition")) return -1;
  int windowX = 0, windowY = 0;
  // The drawing area may be scaled and placed between bars (core/view.h):
  // over a bar, and outside the window, the position lies outside it.
  if (BackendPointer(input.assumeOver, &windowX, &windowY)) {
    ViewWindowToArea(windowX, windowY, x, y);
  }
  return 0;
}

void TestHoldKey(int keyCode, bool down) {
  if (KeyInRange(keyCode)) input.held[keyCode] = down;
}

void TestAssumePointerFocus(bool on) {
  input.assumeOver = on;
}
