// The scenes every part of the benchmark runs: one program in one state,
// with what the floor draws for it, and the steps that put the kit in that
// state (start, first frame, pointer moves).
#pragma once

#include <span>
#include <string>

#include "frame/frame.h"

enum class Pointer { Unused, Still, Changing };

// A scene: one program in one state, and what the floor draws for it.
struct Scene {
  const char* name;
  const ProgramHooks* program;
  bool holdF1;            // practice shows its panel after F1
  Pointer pointer;        // where the pointer is, frame after frame
  const char* labels[2];  // the floor's texts (the readings of the program's labels)
  int opacity[2][2];      // the floor's box opacities on even and odd frames
};

// practice_still, practice_changing and fixed_still.
extern const std::span<const Scene> kScenes;

// The scene of this name, or nullptr.
const Scene* FindScene(const std::string& name);

// Moves the pointer to this frame's spot: in a changing scene every frame,
// in a still one only before the first.
void MovePointer(const Scene& scene, long frame);

// Whether the kit reports the pointer on this frame's spot, so that the
// scene changes (or stays) as meant.
bool PointerSeen(const Scene& scene, long frame);

// The floor's two box opacities on this frame.
const int* FloorOpacity(const Scene& scene, long frame);

// Starts the program and runs its first frame (F1 held for practice, so the
// panel is up from then on). Returns false after saying why; with
// checkPointer, also when the kit does not see the pointer where it was put.
bool KitStart(const Scene& scene, bool paced, bool checkPointer, std::string* why);
