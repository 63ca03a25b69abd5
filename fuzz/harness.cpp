/*
 * Starts the kit once for the fuzz targets, windowed at 800x600 and 16 bits with pacing off, and
 * restarts it after every `restartEvery` later calls; StartKit resets the count.
 */
#include "harness.h"

#include <cstdio>
#include <cstdlib>

#include "kit.h"
#include "kit_test.h"

namespace {

struct Harness {
  bool started = false;
  int callsSinceStart = 0;
};

Harness h;

void StartKit() {
  ChangeWindowMode(1);
  SetScreenMode(800, 600, 16, 60);
  if (InitKit() != 0) {
    std::fprintf(stderr, "fuzz: the kit did not start on the dummy video driver\n");
    std::exit(1);
  }
  SetDrawTarget(kBackScreen);
  SetFontSize(16);
  TestSetPacing(false);
  h.started = true;
  h.callsSinceStart = 0;
}

}  // namespace

void FuzzKitReady(int restartEvery) {
  if (!h.started) {
    StartKit();
    return;
  }
  // With `restartEvery` at 64, the first call only starts the kit, and the 65th call is the 64th
  // one counted here, so it restarts.
  if (++h.callsSinceStart >= restartEvery) {
    EndKit();
    StartKit();
  }
}

int FuzzWhite() {
  return MakeColor(255, 255, 255);
}
