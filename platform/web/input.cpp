// The page's events, reported to the core, and the pointer (core/backend.h).
// kit_library.js queues the events as the page gets them, keys already as
// scan codes (its table by KeyboardEvent.code); the pump hands them on.
#include "core/backend.h"
#include "core/reports.h"
#include "web/web.h"

namespace {

// Hands every queued event on; whether there was one.
bool HandleQueued() {
  bool any = false;
  int value = 0;
  for (int type; (type = kit_next_event(&value)) != kWebNone;) {
    any = true;
    switch (type) {
      case kWebKey:
        ReportKeyChanged(value > 0 ? value : -value, value > 0);
        break;
      case kWebFocus:
        ReportFocusChanged(value != 0);
        break;
      case kWebContentLost:
        ReportContentLost();
        break;
      case kWebResized:
        ReportWindowResized();
        break;
      case kWebQuit:
        ReportQuitAsked();
        break;
      default:
        break;
    }
  }
  return any;
}

}  // namespace

void BackendPump(int waitMs) {
  if (HandleQueued() || waitMs <= 0) return;
  kit_wait_event(waitMs);
  HandleQueued();
}

// Over the page, the pointer is known wherever it is: over the canvas, or
// outside its rectangle (outside the drawing area). Once it has left the
// page it is not known.
bool BackendPointer(bool assumeOver, int* x, int* y) {
  (void)assumeOver;
  return kit_pointer(x, y) != 0;
}

void BackendShowCursor(bool show) { kit_show_cursor(show ? 1 : 0); }
