// The recorder: the drawing operations since the last flip, those of the
// frame on screen, and the damage between the two.
//
// Drawing operations are recorded, not drawn at once; the flip draws them. A frame whose list equals the one on screen (and that starts
// by clearing, so it does not build on what was there) need not be drawn or
// presented again. A frame that differs only in some operations can be
// drawn as damage: only the rectangles those operations covered before and
// cover now, each operation clipped to them.
//
// The list grows as a frame needs (it never shrinks), so no operation is
// ever drawn early or lost; a steady scene allocates nothing.
#pragma once

#include "core/types.h"

// Separate damaged rectangles a flip presents at most; past that they merge
// into one bounding rectangle.
inline constexpr int kMaxDamageRects = 8;

void RecorderStart(int width, int height);  // an empty frame, nothing on screen
void RecorderEnd();                         // forgets every operation

void RecordOp(const DrawOp& op);

// This frame's operations, in order; the first `drawn` are already in the
// back screen (a read-back drew them before the flip).
const DrawOp* RecorderOps();
int RecorderCount();
int RecorderDrawn();
// The back screen now holds this frame's operations up to the last
// recorded: a read-back drew them. The frame is then presented whole.
void RecorderDrawnNow();
// The frame on screen was drawn again, whole, into the back screen and
// presented (a repaint while paused): the window is whole again, and this
// frame's operations are drawn again from the first at the flip.
void RecorderRepainted();

// The frame on screen, as its operations: a repaint clears the back screen
// and draws them again. Empty before the first present.
const DrawOp* RecorderShownOps();
int RecorderShownCount();

// Whether this frame or the frame on screen uses the texture: it must not
// be destroyed yet.
bool RecorderUses(const Texture* texture);

// The window's content was lost or changed size (an expose, a restore, a
// resize) since the last present: the next one is whole.
void RecorderInvalidate();
bool RecorderInvalid();

// The flip's choices, in this order.
// This frame equals the one on screen: nothing to draw or present.
bool RecorderUnchanged();
// The rectangles (in drawing-area pixels) where this frame differs from the
// frame on screen, when it can be drawn as damage: nothing drawn yet and
// operation-for-operation comparable. False when it must be drawn whole.
bool RecorderDamage(const Rect** damage, int* count);
// The frame was presented: it is now the frame on screen.
void RecorderPresented();
// After the flip: an empty list for the next frame.
void RecorderNext();

// Rectangle helpers shared with the backends.
bool Intersect(const Rect& a, const Rect& b, Rect* out);
