// The recorded frame and its damage (see frame.h).
#include "core/recorder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/region_cache.h"
#include "kit.h"

namespace {

constexpr size_t kInitialOps = 256;  // room made at start: a frame of the programs needs 7

struct Frame {
  int width = 0;
  int height = 0;

  std::vector<DrawOp> ops;  // this frame's
  int drawn = 0;            // ops[0, drawn) are in the back screen already
  bool drawnEarly = false;  // drawn before the flip: cannot be drawn as damage

  std::vector<DrawOp> shown;  // the frame on screen, when comparable
  bool shownValid = false;
  bool invalid = true;  // exposed, restored or resized since the last present

  Rect damage[kMaxDamageRects];
  int damageCount = 0;
};

Frame frame;

bool SameOp(const DrawOp& a, const DrawOp& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Touch(const Rect& a, const Rect& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

Rect Union(const Rect& a, const Rect& b) {
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  const int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
  return Rect{x, y, right - x, bottom - y};
}

// Adds a rectangle to the damage, clipped to the drawing area. Rectangles
// that touch or overlap are merged, so no pixel is redrawn twice; past
// kMaxDamageRects everything merges into one bounding rectangle.
void AddDamage(const Rect& target) {
  Rect rect;
  if (!Intersect(target, Rect{0, 0, frame.width, frame.height}, &rect)) return;
  for (int i = 0; i < frame.damageCount;) {
    if (!Touch(rect, frame.damage[i])) {
      ++i;
      continue;
    }
    rect = Union(rect, frame.damage[i]);
    frame.damage[i] = frame.damage[--frame.damageCount];
    i = 0;  // the grown rectangle may touch one already passed
  }
  if (frame.damageCount == kMaxDamageRects) {
    for (int i = 0; i < frame.damageCount; ++i) rect = Union(rect, frame.damage[i]);
    frame.damageCount = 0;
  }
  frame.damage[frame.damageCount++] = rect;
}

}  // namespace

bool Intersect(const Rect& a, const Rect& b, Rect* out) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  if (right <= x || bottom <= y) return false;
  *out = Rect{x, y, right - x, bottom - y};
  return true;
}

void RecorderStart(int width, int height) {
  RecorderEnd();
  frame.width = width;
  frame.height = height;
  frame.ops.reserve(kInitialOps);
  frame.shown.reserve(kInitialOps);
}

void RecorderEnd() {
  RegionCacheEnd();  // its states name this frame's textures
  frame.ops.clear();
  frame.shown.clear();
  frame.drawn = 0;
  frame.drawnEarly = false;
  frame.shownValid = false;
  frame.invalid = true;
  frame.damageCount = 0;
}

void RecordOp(const DrawOp& op) {
  frame.ops.push_back(op);
}

const DrawOp* RecorderOps() {
  return frame.ops.data();
}
int RecorderCount() {
  return static_cast<int>(frame.ops.size());
}
int RecorderDrawn() {
  return frame.drawn;
}

void RecorderDrawnNow() {
  frame.drawn = RecorderCount();
  frame.drawnEarly = true;
}

void RecorderRepainted() {
  frame.drawn = 0;
  frame.drawnEarly = false;
  frame.invalid = false;
}

const DrawOp* RecorderShownOps() {
  return frame.shown.data();
}
int RecorderShownCount() {
  return static_cast<int>(frame.shown.size());
}

bool RecorderUses(const Texture* texture) {
  const auto names = [texture](const DrawOp& op) { return op.texture == texture; };
  return std::any_of(frame.ops.begin(), frame.ops.end(), names) ||
         std::any_of(frame.shown.begin(), frame.shown.end(), names);
}

void RecorderInvalidate() {
  frame.invalid = true;
}
bool RecorderInvalid() {
  return frame.invalid;
}

bool RecorderUnchanged() {
  return !frame.invalid && !frame.drawnEarly && frame.shownValid &&
         frame.ops.size() == frame.shown.size() &&
         std::memcmp(frame.ops.data(), frame.shown.data(), sizeof(DrawOp) * frame.ops.size()) == 0;
}

bool RecorderDamage(const Rect** damage, int* count) {
  if (frame.invalid || !frame.shownValid || frame.drawnEarly || frame.drawn != 0 ||
      frame.ops.size() != frame.shown.size()) {
    return false;
  }
  frame.damageCount = 0;
  for (size_t i = 0; i < frame.ops.size(); ++i) {
    if (SameOp(frame.ops[i], frame.shown[i])) continue;
    AddDamage(frame.shown[i].target);
    AddDamage(frame.ops[i].target);
  }
  *damage = frame.damage;
  *count = frame.damageCount;
  return true;
}

void RecorderPresented() {
  // Only a frame that starts from a cleared screen can be compared with the
  // next, or drawn again.
  frame.shownValid = !frame.ops.empty() && frame.ops[0].blend == Blend::Clear;
  frame.shown.assign(frame.ops.begin(), frame.ops.end());
  frame.drawn = RecorderCount();
  frame.invalid = false;
}

void RecorderNext() {
  frame.ops.clear();
  frame.drawn = 0;
  frame.drawnEarly = false;
}

int SetDrawTarget(int target) {
  if (target != kBackScreen) {
    KitError("SetDrawTarget: only the back screen (%d) can be drawn to, not %d", kBackScreen,
             target);
    return -1;
  }
  return 0;
}

int ClearDrawTarget() {
  if (KitRefuse("ClearDrawTarget")) return -1;
  DrawOp clear;  // no texture: black over the whole back screen
  clear.blend = Blend::Clear;
  clear.target = Rect{0, 0, frame.width, frame.height};
  RecordOp(clear);
  return 0;
}
