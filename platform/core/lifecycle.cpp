// The core's part of starting and ending the kit (see lifecycle.h).
#include "core/lifecycle.h"

#include "core/blend.h"
#include "core/config.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/pacing.h"

bool KitMayStart() {
  if (!KitRunning()) return true;
  KitError("InitKit: already initialised");
  return false;
}

void KitStarted() {
  FrameStart(Config().width, Config().height);
  SetKitRunning(true);
}

bool KitMayEnd() {
  return !KitRefuse("EndKit");
}

void KitEnding() {
  FrameEnd();
}

void KitEnded() {
  BlendReset();
  PacingReset();
  SetKitRunning(false);
}
