// Extras of the headless kit for the kit's own tests, besides kit.h and
// kit_test.h. The headless kit has no display: its "display" is a few
// fields in memory, and these calls stand in for what a user and a window
// system would do to it. Messages are queued, as a display queues them, and
// the kit handles them at its next ProcessMessage; any thread may send one.
// The programs never call these.
#pragma once

#include <cstdint>

// The display the next InitKit finds: its size (the work area as well), and
// the desktop's scale, which makes a window that many times the drawing
// area's size where it fits (core/scale.h). Until called: 1024 x 768 at
// scale 1.
void TestHeadlessSetDisplay(int width, int height, double scale);

// ---- Messages, queued for the kit's window ----

// A key (a PC scan code, set 1, 0x80 added for an extended key) went down,
// or up.
void TestHeadlessKey(int scanCode, bool down);
// The user closed the window (its close box).
void TestHeadlessClose();
// The process was asked to quit, not through the window.
void TestHeadlessQuit();
// The window gained, or lost, the keyboard focus.
void TestHeadlessFocus(bool active);
// The window's content was lost and must be shown again (a window over it
// went away). See TestHeadlessWipeWindow for what it shows meanwhile.
void TestHeadlessExpose();
// The window was given another size (a window manager, a desktop scale
// changed): it has that size now, black; the kit hears of it next.
void TestHeadlessResize(int width, int height);
// The window was moved on the display; nothing it shows changes.
void TestHeadlessMove(int x, int y);
// The pointer moved to (x, y) in the window's pixels, which may lie outside
// the window's rectangle; `covered`: another window lies over the kit's
// there, so the position is not the kit's to report.
void TestHeadlessPointer(int x, int y, bool covered);

// ---- What the window shows ----

// The window as it is now: where it is on the display, its size, and what
// the kit asked of it. False while the kit is not running.
struct TestHeadlessWindowState {
  int x = 0, y = 0;  // on the display
  int width = 0, height = 0;
  bool fullScreen = false;
  bool resizable = false;
  bool shown = false;
  bool cursorShown = false;
  const char* title = "";
  int iconWidth = 0, iconHeight = 0;  // 0: no icon
};
bool TestHeadlessWindow(TestHeadlessWindowState* state);

// The window's own pixels as last sent to it (the drawing area, scaled
// between black bars where the window has another size), 0xFFRRGGBB, row
// by row; with null `pixels`, only the size. -1 while the kit is not
// running.
int TestHeadlessReadWindow(uint32_t* pixels, int* width, int* height);
// Fills the window's pixels with 0xRRGGBB, as a window that covered it
// leaves them: only a repaint shows the kit's frame there again.
void TestHeadlessWipeWindow(uint32_t rgb);
