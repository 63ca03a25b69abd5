// A window system this build of the native kit leaves out (window_system.h),
// compiled once for each, with ABSENT_SYSTEM naming its namespace and
// ABSENT_NAME its name for the line. Start says so and fails; nothing else
// is called without a successful Start.
#include "core/log.h"
#include "unix/window_system.h"

namespace ABSENT_SYSTEM {

bool Start(const KitConfig&) {
  KitError("cannot start video: this build of the kit has no %s backend", ABSENT_NAME);
  return false;
}
void End() {}
BackScreen WindowBackScreen() {
  return {};
}
void WindowSize(int* width, int* height) { *width = *height = 0; }
void Placed() {}
bool RectsAtAnyScale() { return false; }
long PresentWhole() {
  return 0;
}
long PresentRects(const Rect*, int) {
  return 0;
}
int RefreshHz() { return 0; }
void Sleep(long long) {}
void Pump(int) {}
bool Pointer(bool, int*, int*) { return false; }
void ShowCursor(bool) {}

}  // namespace ABSENT_SYSTEM
