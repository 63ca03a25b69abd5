// The scenes every part of the benchmark runs: one program in one state,
// with what the floor draws for it, and the steps that put the kit in that
// state (start, first frame, pointer moves).
#pragma once

#include <span>
#include <string>

#include "frame/frame.h"

// Where the pointer goes: nowhere, one spot, or between the two boxes every
// frame (Changing) or every third frame (Crossing: about 20 times a second at
// 60 Hz, a hand moving over the panel).
enum class Pointer { Unused, Still, Changing, Crossing };

// A scene: one program in one state, and what the floor draws for it.
struct Scene {
  const char* name;
  const ProgramHooks* program;
  bool holdF1;            // practice shows its panel after F1
  Pointer pointer;        // where the pointer is, frame after frame
  const char* labels[2];  // the floor's texts (the readings of the program's labels)
  int opacity[2][2];      // the floor's box opacities with the pointer on spot 0 or 1
};

// practice_still, practice_changing, practice_crossing and fixed_still.
extern const std::span<const Scene> kScenes;

// The scene of this name, or nullptr.
const Scene* FindScene(const std::string& name);

// Moves the pointer to this frame's spot: in a changing scene every frame,
// in a still one only before the first.
void MovePointer(const Scene& scene, long frame);
// The same over the floor's window: pointer moves cost the X server work,
// so the floor gets them too.
void MoveFloorPointer(const Scene& scene, long frame);

// Whether the kit reports the pointer on this frame's spot, so that the
// scene changes (or stays) as meant.
bool PointerSeen(const Scene& scene, long frame);

// The floor's two box opacities on this frame.
const int* FloorOpacity(const Scene& scene, long frame);

// Whether the scene on this frame differs from the frame before (the kit
// presents exactly these frames once the panel is up).
bool SceneChanges(const Scene& scene, long frame);

// Starts the program and runs its first frame (F1 held for practice, so the
// panel is up from then on). Returns false after saying why; with
// checkPointer, also when the kit does not see the pointer where it was put.
bool KitStart(const Scene& scene, bool paced, bool checkPointer, std::string* why);
