// What a backend reports to the core while BackendPump handles its
// messages (core/backend.h). The core keeps the state these make: keys,
// quit, focus, the window's content and size.
#pragma once

// A key went down or up: its PC scan code (set 1, 0x80 added for an
// extended key). A repeat of a key held is another down.
void ReportKeyChanged(int scanCode, bool down);
// The window was closed, or the process asked to quit: from now on
// ProcessMessage returns -1.
void ReportQuitAsked();
// The window gained or lost the keyboard focus. While it is inactive
// ProcessMessage waits.
void ReportFocusChanged(bool active);
// The window's content was lost (exposed, restored, shown): the next
// present takes it whole, and a paused loop presents the frame on screen
// again.
void ReportContentLost();
// The window has another size: the drawing area is placed anew in it.
void ReportWindowResized();
