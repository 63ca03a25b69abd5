// The scene table and the steps that put the kit in a scene's state.
#include "scenes.h"

#include <SDL.h>


#include "fixed/fixed.h"
#include "floor.h"
#include "kit.h"
#include "panel/panel.h"
#include "headless/kit_headless.h"
#include "kit_test.h"

namespace {

// Where the pointer stands: over the first box only, or over the second only.
constexpr SDL_Point kPointerSpots[2] = {{400, 220}, {400, 280}};

const Scene kSceneTable[] = {
    {"practice_still",
     &kPracticeProgram,
     true,
     Pointer::Still,
     {kLabelSets[0].label1.reading, kLabelSets[0].label2.reading},
     {{255, 128}, {255, 128}}},
    {"practice_changing",
     &kPracticeProgram,
     true,
     Pointer::Changing,
     {kLabelSets[0].label1.reading, kLabelSets[0].label2.reading},
     {{255, 128}, {128, 255}}},
    {"practice_crossing",
     &kPracticeProgram,
     true,
     Pointer::Crossing,
     {kLabelSets[0].label1.reading, kLabelSets[0].label2.reading},
     {{255, 128}, {128, 255}}},
    {"fixed_still",
     &kFixedProgram,
     false,
     Pointer::Unused,
     {kFixedLabels[0].reading, kFixedLabels[1].reading},
     {{128, 128}, {128, 128}}},
};

constexpr long kCrossingFrames = 3;  // frames between two crossings

int SpotIndex(const Scene& scene, long frame) {
  switch (scene.pointer) {
    case Pointer::Changing:
      return int(frame & 1);
    case Pointer::Crossing:
      return int((frame / kCrossingFrames) & 1);
    default:
      return 0;
  }
}

SDL_Point PointerSpot(const Scene& scene, long frame) {
  return kPointerSpots[SpotIndex(scene, frame)];
}

}  // namespace

extern const std::span<const Scene> kScenes{kSceneTable};

const Scene* FindScene(const std::string& name) {
  for (const Scene& scene : kScenes) {
    if (name == scene.name) return &scene;
  }
  return nullptr;
}

namespace {

bool MovesOn(const Scene& scene, long frame) {
  return scene.pointer != Pointer::Unused && (frame == 0 || SceneChanges(scene, frame));
}

void WarpTo(SDL_Window* window, const Scene& scene, long frame) {
  if (!MovesOn(scene, frame)) return;
  // The spots are drawing-area pixels; a window sized for a scaled desktop
  // is larger by the scale.
  const SDL_Point spot = PointerSpot(scene, frame);
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  const int areaWidth = 800, areaHeight = 600;
  SDL_WarpMouseInWindow(window, spot.x * width / areaWidth, spot.y * height / areaHeight);
}

}  // namespace

// The headless kit's window is the drawing area's size (scale 1): the spot
// is where the pointer goes.
void MovePointer(const Scene& scene, long frame) {
  if (!MovesOn(scene, frame)) return;
  const SDL_Point spot = PointerSpot(scene, frame);
  TestHeadlessPointer(spot.x, spot.y, false);
}

void MoveFloorPointer(const Scene& scene, long frame) { WarpTo(FloorWindow(), scene, frame); }

bool PointerSeen(const Scene& scene, long frame) {
  if (scene.pointer == Pointer::Unused) return true;
  const SDL_Point spot = PointerSpot(scene, frame);
  int x = 0, y = 0;
  GetMousePosition(&x, &y);
  return x == spot.x && y == spot.y;
}

const int* FloorOpacity(const Scene& scene, long frame) {
  return scene.opacity[SpotIndex(scene, frame)];
}

bool SceneChanges(const Scene& scene, long frame) {
  return frame > 0 && SpotIndex(scene, frame) != SpotIndex(scene, frame - 1);
}

bool KitStart(const Scene& scene, bool paced, bool checkPointer, std::string* why) {
  if (StartProgram(*scene.program) != 0) {
    *why = "the kit did not start";
    return false;
  }
  TestSetPacing(paced);
  // The pointer reaches the kit with the first frame's messages.
  MovePointer(scene, 0);
  if (scene.holdF1) TestHoldKey(kKeyF1, true);
  const bool ran = RunFrame(*scene.program);
  TestHoldKey(kKeyF1, false);
  if (!ran) *why = "the first frame ended the program";
  if (ran && checkPointer && !PointerSeen(scene, 0)) {
    *why = "the kit does not report the pointer where it was put";
  }
  // Both labels are rasterised when the panel is first drawn.
  if (ran && TestTextRasterCount() != 2) *why = "the panel was not drawn in the first frame";
  if (!why->empty()) {
    EndProgram();
    return false;
  }
  return true;
}
