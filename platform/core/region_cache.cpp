// Regions of the back screen kept as they were drawn (see region_cache.h).
#include "core/region_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/recorder.h"
#include "kit_test.h"

namespace {

// Operations that may name one region's state; a region drawn by more is
// not kept (the programs' panel has six, the clear among them).
constexpr int kMaxStateOps = 16;
// States lost lately, remembered by a hash to tell one that comes back.
constexpr int kLostStates = 8;

struct State {
  Rect rect{};
  int count = 0;
  DrawOp ops[kMaxStateOps];
};

struct Region {
  State state;
  bool held = false;
  uint32_t* pixels = nullptr;  // state.rect's pixels, rows packed
  size_t capacity = 0;         // words allocated
  uint64_t lastUse = 0;
};

struct RegionCache {
  Region regions[kRegionCacheSlots];
  uint64_t lost[kLostStates] = {};
  int nextLost = 0;
  uint64_t clock = 0;
  State now, shown;   // a flip's two states of a rectangle, worked out here
  long restored = 0;  // rectangles copied back since InitKit
};

RegionCache cache;

bool SameRect(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The operations that draw in the rectangle, from the last that covers it;
// false when there are more than a state holds.
bool StateOf(const DrawOp* ops, int count, const Rect& rect, State* state) {
  state->rect = rect;
  state->count = 0;
  for (int i = FirstShown(ops, count, rect); i < count; ++i) {
    Rect inside;
    if (!Intersect(OpArea(ops[i]), rect, &inside)) continue;
    if (state->count == kMaxStateOps) return false;
    state->ops[state->count++] = ops[i];
  }
  return true;
}

bool SameState(const State& a, const State& b) {
  return SameRect(a.rect, b.rect) && a.count == b.count &&
         std::memcmp(a.ops, b.ops, sizeof(DrawOp) * size_t(a.count)) == 0;
}

// FNV-1a over the rectangle and the operations (DrawOp has no padding).
uint64_t Hash(const State& state) {
  uint64_t hash = 0xcbf29ce484222325ull;
  const auto mix = [&hash](const void* data, size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
  };
  mix(&state.rect, sizeof state.rect);
  mix(state.ops, sizeof(DrawOp) * size_t(state.count));
  return hash | 1;  // 0 marks an empty entry
}

bool WasLost(uint64_t hash) {
  return std::find(std::begin(cache.lost), std::end(cache.lost), hash) != std::end(cache.lost);
}

void Lose(uint64_t hash) {
  cache.lost[cache.nextLost] = hash;
  cache.nextLost = (cache.nextLost + 1) % kLostStates;
}

uint32_t* Row(const BackScreen& backScreen, const Rect& rect, int y) {
  return backScreen.pixels + ptrdiff_t{rect.y + y} * backScreen.pitch + rect.x;
}

// The back screen's pixels of the state's rectangle into a region (the least
// recently used); nothing kept when there is no memory for it.
void Keep(const BackScreen& backScreen, const State& state) {
  Region* region = &cache.regions[0];
  for (Region& r : cache.regions) {
    if (!r.held) {
      region = &r;
      break;
    }
    if (r.lastUse < region->lastUse) region = &r;
  }
  const Rect& rect = state.rect;
  const size_t words = size_t(rect.w) * size_t(rect.h);
  if (words > region->capacity) {
    size_t others = 0;
    for (const Region& r : cache.regions) others += &r == region ? 0 : r.capacity;
    if (others + words >
        size_t(backScreen.width) * size_t(backScreen.height) / kRegionCacheAreaShare) {
      return;  // past the memory all regions may have
    }
    std::free(region->pixels);
    region->pixels = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
    region->capacity = region->pixels ? words : 0;
    region->held = false;
    if (!region->pixels) return;
  }
  for (int y = 0; y < rect.h; ++y) {
    std::memcpy(region->pixels + size_t(y) * size_t(rect.w), Row(backScreen, rect, y),
                size_t(rect.w) * sizeof(uint32_t));
  }
  region->state = state;
  region->held = true;
  region->lastUse = ++cache.clock;
}

// The region's pixels and the back screen's exchanged: the back screen shows the
// region's state, and the region holds `shown`, the back screen's before.
void Exchange(const BackScreen& backScreen, Region& region, const State& shown) {
  const Rect& rect = region.state.rect;
  for (int y = 0; y < rect.h; ++y) {
    uint32_t* row = Row(backScreen, rect, y);
    std::swap_ranges(row, row + rect.w, region.pixels + size_t(y) * size_t(rect.w));
  }
  region.state = shown;
  region.lastUse = ++cache.clock;
}

}  // namespace

bool RegionCacheRestore(const BackScreen& backScreen, const DrawOp* shown, int shownCount,
                        const DrawOp* ops, int count, const Rect& rect) {
  Rect inside;
  if (!backScreen.pixels ||
      !Intersect(rect, Rect{0, 0, backScreen.width, backScreen.height}, &inside) ||
      !SameRect(inside, rect)) {
    return false;
  }
  State& now = cache.now;
  State& before = cache.shown;
  if (!StateOf(ops, count, rect, &now) || !StateOf(shown, shownCount, rect, &before)) {
    return false;
  }
  for (Region& region : cache.regions) {
    if (region.held && SameState(region.state, now)) {
      Exchange(backScreen, region, before);
      Lose(Hash(before));
      ++cache.restored;
      return true;
    }
  }
  if (WasLost(Hash(now))) Keep(backScreen, before);
  Lose(Hash(before));
  return false;
}

void RegionCacheForget(const Texture* texture) {
  for (Region& region : cache.regions) {
    const State& state = region.state;
    for (int i = 0; region.held && i < state.count; ++i) {
      if (state.ops[i].texture == texture) region.held = false;
    }
  }
}

void RegionCacheEnd() {
  for (Region& region : cache.regions) std::free(region.pixels);
  cache = RegionCache{};
}

long TestRegionsRestored() {
  return cache.restored;
}
