// The configuration calls and the kit's running state (see config.h).
#include "core/config.h"

#include "core/log.h"
#include "kit.h"

namespace {

// One instance at file scope: the configuration starts at KitConfig's defaults (a window, 800 x
// 600, 16 bits), and only ChangeWindowMode and SetScreenMode change it, so it survives
// SetKitRunning(false).
struct ConfigState {
  KitConfig config;
  bool running = false;
};

ConfigState state;

}  // namespace

const KitConfig& Config() {
  return state.config;
}
bool KitRunning() {
  return state.running;
}
void SetKitRunning(bool running) {
  state.running = running;
}

// Returns false while the kit runs, so the caller goes on; otherwise it says which operation was
// refused, naming the subject when one is given, and returns true.
bool KitRefuse(const char* operation, const char* subject) {
  if (state.running) return false;
  if (subject) {
    KitError("%s '%s': the kit is not initialised", operation, subject);
  } else {
    KitError("%s: the kit is not initialised", operation);
  }
  return true;
}

// Any nonzero `windowed` is stored as 1; while running the call is refused with -1 and the
// configuration is left as it was.
int ChangeWindowMode(int windowed) {
  if (state.running) {
    KitError("ChangeWindowMode: must be called before InitKit");
    return -1;
  }
  state.config.windowed = windowed ? 1 : 0;
  return 0;
}

int SetScreenMode(int width, int height, int colorBits, int refreshRate) {
  if (state.running) {
    KitError("SetScreenMode: must be called before InitKit");
    return -1;
  }
  // Each side must be 1..kMaxScreenSide and the depth 16 or 32: 800 x 600 at 24 bits is refused
  // and changes nothing.
  if (width <= 0 || height <= 0 || width > kMaxScreenSide || height > kMaxScreenSide ||
      (colorBits != 16 && colorBits != 32)) {
    KitError("SetScreenMode: %d x %d at %d bits is not supported", width, height, colorBits);
    return -1;
  }
  state.config.width = width;
  state.config.height = height;
  state.config.colorBits = colorBits;
  (void)refreshRate;  // full screen keeps the desktop's mode; flips follow the display
  return 0;
}
