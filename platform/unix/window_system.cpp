// The window hooks of the native Linux kit, handed to the window system
// chosen at start-up (window_system.h). One branch a call: the choice is
// made once, in BackendStart, and holds until BackendEnd.
#include "unix/window_system.h"

#include <cstdlib>

#include "unix/font.h"
#include "unix/process.h"

namespace {

// The display's descriptors, the stderr capture's and those fontconfig has
// open at once, with room to spare: below this the font is not chosen on a
// thread beside the display's start.
constexpr int kDescriptorsForTheFontsThread = 24;

struct WindowSystem {
  bool wayland = false;
};

WindowSystem chosen;

}  // namespace

bool WaylandNamed() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  return (display && *display) || (socket && *socket);
}

// A build without the Wayland backend runs on Wayland desktops through
// Xwayland, as an X client.
#ifndef PRACTICE_HAS_WAYLAND
#define PRACTICE_HAS_WAYLAND 1
#endif

bool BackendStart(const KitConfig& config) {
  chosen.wayland = PRACTICE_HAS_WAYLAND && WaylandNamed();
  // The font chosen meanwhile, for the text the core starts next; the
  // descriptors and signals set first, before the thread or the window
  // system opens a file. A process held
  // to a few descriptors starts one step at a time, as the thread's files
  // would take some the display needs, at moments no one could foresee.
  ProcessPrepare();
  if (ProcessHasFreeDescriptors(kDescriptorsForTheFontsThread)) FontsPrepare();
  const bool started = chosen.wayland ? wayland::Start(config) : x11::Start(config);
  if (!started) FontsDropPrepared();
  return started;
}

void BackendEnd() { chosen.wayland ? wayland::End() : x11::End(); }

BackScreen BackendBackScreen() {
  return chosen.wayland ? wayland::WindowBackScreen() : x11::WindowBackScreen();
}

void BackendWindowSize(int* width, int* height) {
  chosen.wayland ? wayland::WindowSize(width, height) : x11::WindowSize(width, height);
}

void BackendPlaced() { chosen.wayland ? wayland::Placed() : x11::Placed(); }

bool BackendRectsAtAnyScale() {
  return chosen.wayland ? wayland::RectsAtAnyScale() : x11::RectsAtAnyScale();
}

long BackendPresentWhole() {
  return chosen.wayland ? wayland::PresentWhole() : x11::PresentWhole();
}

long BackendPresentRects(const Rect* rects, int count) {
  return chosen.wayland ? wayland::PresentRects(rects, count) : x11::PresentRects(rects, count);
}

int BackendRefreshHz() { return chosen.wayland ? wayland::RefreshHz() : x11::RefreshHz(); }

void BackendSleep(long long nanoseconds) {
  chosen.wayland ? wayland::Sleep(nanoseconds) : x11::Sleep(nanoseconds);
}

void BackendPump(int waitMs) { chosen.wayland ? wayland::Pump(waitMs) : x11::Pump(waitMs); }

bool BackendPointer(bool assumeOver, int* windowX, int* windowY) {
  return chosen.wayland ? wayland::Pointer(assumeOver, windowX, windowY)
                        : x11::Pointer(assumeOver, windowX, windowY);
}

void BackendShowCursor(bool show) {
  chosen.wayland ? wayland::ShowCursor(show) : x11::ShowCursor(show);
}
