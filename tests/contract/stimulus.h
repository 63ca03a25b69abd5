// What the kit-contract tests need the platform to do, each through the
// platform's own event path (the events or messages its display or system
// would send), so that the kit handles them as it handles real input. One
// adapter a backend: stimulus_headless.cpp, stimulus_x11.cpp and
// stimulus_wayland.cpp (the Linux kit on an X display or a Wayland
// compositor, driven through the X server or the compositor alone),
// stimulus_win32.cpp, stimulus_web.cpp (with the test page's
// contract_page.js). Each
// may be called from an action run by Later unless said otherwise.
#pragma once

#include <cstdint>
#include <vector>

namespace stimulus {

// A key (a PC scan code, set 1, 0x80 added for an extended key) goes down,
// or up. Queued: ProcessMessage handles it.
void PressKey(int scanCode);
void ReleaseKey(int scanCode);
// Down and up, both queued before the next ProcessMessage.
void TapKey(int scanCode);

// The user closes the window (its close box).
void CloseWindow();
// The process is asked to quit (not through the window).
void AskToQuit();

// The window loses, or gains, the keyboard focus (another window is
// activated, or ours again).
void Deactivate();
void Activate();
// Whether Activate shows the window again as well (where the platform's
// inactive window is a hidden one, the web's page), which the kit takes
// as its content lost: the frame on screen may be presented once more
// while the focus has not come back yet.
bool ActivatingShowsAgain();

// The window's content is lost and must be shown again (a window that
// covered it went away). Wipes what the window shows where the backend can,
// so that a repaint is seen in the window's pixels.
void Expose();

// What the window itself shows at (x, y) of the drawing area (the window
// at its first size, 800 x 600), as 0xRRGGBB, read from the window's own
// pixels rather than the kit's back screen; and all of it, row by row.
// Called on the kit's thread.
uint32_t ShownPixel(int x, int y);
std::vector<uint32_t> ShownScreen();

// What the window shows, all of it at its present size (the drawing area
// times the scale ShowAtScale set), row by row, as 0xRRGGBB; its size in
// `width` and `height`. Called on the kit's thread.
std::vector<uint32_t> ShownWindow(int* width, int* height);

// The window made `scale` (1 or 2) times the drawing area's size, as a
// desktop scale of that much makes it on the platform; 1 puts it back.
// Returns once the platform has changed it: the kit hears of it at its
// next ProcessMessage. Fails the test where the platform cannot. Called on
// the kit's thread.
void ShowAtScale(int scale);

// Whether a frame's changed rectangles alone reach the window (else every
// present sends the whole frame), with the drawing area at one to one or
// scaled by a whole number.
bool SendsRectangles();

// Whether every flip waits for the display's next frame, paced or not
// (the browser's: what the program drew is shown only once it hands
// control back).
bool FlipsWaitForTheNextFrame();

// Whether the pointer is drawn over the kit's window, as the platform
// shows it. Called on the kit's thread.
bool CursorShown();

// Runs `action` once `ms` have passed, while the kit's thread goes on (and
// waits in ProcessMessage): on another thread where the platform has
// threads (stimulus_thread.cpp), from the browser's event loop, while the
// program is suspended, on the web.
void Later(int ms, void (*action)());
// Returns once every action handed to Later has run. Called on the kit's
// thread.
void AwaitLater();

// The CPU time (user and system) the kit's thread has used, in
// microseconds, as the platform measures it: how a test tells a wait from
// a busy loop. Called on the kit's thread.
int64_t KitThreadCpuUs();

}  // namespace stimulus
