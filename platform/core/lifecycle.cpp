// InitKit and EndKit (see lifecycle.h).
#include "core/lifecycle.h"

#include "core/backend.h"
#include "core/blend.h"
#include "core/config.h"
#include "core/input.h"
#include "core/log.h"
#include "core/pacing.h"
#include "core/pictures.h"
#include "core/present.h"
#include "core/recorder.h"
#include "core/text.h"
#include "core/texture.h"
#include "kit.h"

int InitKit() {
  if (KitRunning()) {
    KitError("InitKit: already initialised");
    return -1;
  }
  const KitConfig& config = Config();
  InputStart();
  if (!BackendStart(config)) return -1;
  PresentStart();
  InputReady();
  TextStart();  // without a font the kit runs on without text, as said
  RecorderStart(config.width, config.height);
  SetKitRunning(true);
  return 0;
}

// Everything goes back to its default but the configuration made before
// InitKit (window mode, screen mode), which the next InitKit uses again.
int EndKit() {
  if (KitRefuse("EndKit")) return -1;
  RecorderEnd();
  PicturesRelease();
  TextEnd();
  TexturesEnd();
  InputEnd();
  BackendEnd();
  PresentEnd();
  BlendReset();
  PacingReset();
  SetKitRunning(false);
  return 0;
}
