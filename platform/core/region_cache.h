// Regions of the back screen kept as they were drawn, so that a frame that
// brings a region back to a state it had shortly before (a pointer going
// back and forth between two boxes) copies it in instead of drawing it.
//
// A region's state is named by the operations that draw in it: those that
// touch the rectangle, from the last one that covers it wholly and opaquely
// (core/compositor.h). Textures never change while they exist (core/types.h),
// so equal operations in an equal rectangle give equal pixels; a texture
// destroyed takes every state that names it with it.
//
// The back screen holds the frame on screen when a frame is drawn as damage
// (core/compose.h): just before a damaged rectangle is drawn anew, its old
// state is there to be kept. It is kept only when the new state is one this
// rectangle had before and lost (a state that comes back), so a scene that
// never repeats itself copies nothing. A state kept that comes back is
// exchanged with what the back screen holds, which is then the one kept:
// one region's memory serves a region that goes back and forth.
#pragma once

#include "core/compositor.h"

// Regions kept at most (a change may damage a few rectangles: two labels),
// and the memory of all of them together as a share of the drawing area: a
// panel's change, not most of the screen.
inline constexpr int kRegionCacheSlots = 4;
inline constexpr int kRegionCacheAreaShare = 4;  // a quarter of the drawing area in all

// For a damaged rectangle of the back screen, which holds the frame on screen
// (`shown`): true when the new frame's state of it (`ops`) was kept and is
// now in the back screen. False when it must be drawn; the old state may have
// been kept first.
bool RegionCacheRestore(const BackScreen& backScreen, const DrawOp* shown, int shownCount,
                        const DrawOp* ops, int count, const Rect& rect);

// A texture about to be destroyed: the states that name it are forgotten.
void RegionCacheForget(const Texture* texture);
// Forgets every state and lets go of the memory (EndKit).
void RegionCacheEnd();
