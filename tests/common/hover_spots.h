// The choice panel's boxes as the tests state them, and the pointer spots
// that try its hover: inside each box, on the row the two share, at every
// edge of each box's hover region and at the regions' outer corners, just
// inside and just outside. Which
// box a spot lights is worked out from the regions below, so the table and
// its expectations cannot disagree. In drawing-area pixels (800 x 600).
//
// Every suite that moves a pointer over the panel uses this table: the unit
// tests against the fake kit, the window tests under X (at the window's own
// size, resized, and on a scaled desktop) and under Wayland.
#pragma once

namespace hover {

// Box i is drawn with its top-left corner at (kBoxLeft, kBoxTop[i]),
// kBoxWidth x kBoxHeight pixels; the second box sits right below the first.
inline constexpr int kBoxLeft = 50;
inline constexpr int kBoxTop[2] = {200, 250};
inline constexpr int kBoxWidth = 700;
inline constexpr int kBoxHeight = 50;

// A box lights while the pointer is in its hover region: its rectangle with
// the column past its right edge and the row past its bottom edge, x from
// kBoxLeft to kBoxLeft + kBoxWidth and y from kBoxTop[i] to kBoxTop[i] +
// kBoxHeight, every edge included. So the row y = 250 lies in both regions.
constexpr bool Lights(int box, int x, int y) {
  return x >= kBoxLeft && x <= kBoxLeft + kBoxWidth && y >= kBoxTop[box] &&
         y <= kBoxTop[box] + kBoxHeight;
}

struct Spot {
  const char* where;
  int x;
  int y;
  bool lit[2];  // which boxes are opaque with the pointer here
};

constexpr Spot At(const char* where, int x, int y) {
  return {where, x, y, {Lights(0, x, y), Lights(1, x, y)}};
}

// Right of the longest label (which ends before x = 310), so that a spot's
// row is away from the text.
inline constexpr int kClearOfLabels = 600;
inline constexpr int kMiddle[2] = {kBoxTop[0] + kBoxHeight / 2, kBoxTop[1] + kBoxHeight / 2};
inline constexpr int kRight = kBoxLeft + kBoxWidth;      // the regions' right edge
inline constexpr int kBottom = kBoxTop[1] + kBoxHeight;  // box 2's region's bottom edge

inline constexpr Spot kInBoxOne = At("box 1", kClearOfLabels, kMiddle[0]);
inline constexpr Spot kInBoxTwo = At("box 2", kClearOfLabels, kMiddle[1]);
inline constexpr Spot kOnSharedRow = At("shared row", kBoxLeft + kBoxWidth / 2, kBoxTop[1]);
inline constexpr Spot kBoxOneLeftEdge = At("box 1 left edge", kBoxLeft, kMiddle[0]);
inline constexpr Spot kLeftOfBoxOne = At("left of box 1", kBoxLeft - 1, kMiddle[0]);
inline constexpr Spot kBoxOneRightEdge = At("box 1 right edge", kRight, kMiddle[0]);
inline constexpr Spot kRightOfBoxOne = At("right of box 1", kRight + 1, kMiddle[0]);
inline constexpr Spot kBoxOneTopEdge = At("box 1 top edge", kClearOfLabels, kBoxTop[0]);
inline constexpr Spot kAboveBoxOne = At("above box 1", kClearOfLabels, kBoxTop[0] - 1);
inline constexpr Spot kBoxTwoBottomEdge = At("box 2 bottom edge", kClearOfLabels, kBottom);
inline constexpr Spot kBelowBoxTwo = At("below box 2", kClearOfLabels, kBottom + 1);
// Well below both boxes, in the middle of the window.
inline constexpr Spot kBelowBoxes = At("below the boxes", kBoxLeft + kBoxWidth / 2, 450);

// Each box, the shared row, and both sides of each edge.
inline constexpr Spot kEdgeSpots[] = {
    kInBoxOne,     kInBoxTwo,         kOnSharedRow,   kBoxOneLeftEdge,
    kLeftOfBoxOne, kBoxOneRightEdge,  kRightOfBoxOne, kBoxOneTopEdge,
    kAboveBoxOne,  kBoxTwoBottomEdge, kBelowBoxTwo,
};

// The regions' outer corners: box 1's top-left and box 2's bottom-right,
// each with the pixel outside it across its edges.
inline constexpr Spot kBoxOneTopLeft = At("box 1 top-left corner", kBoxLeft, kBoxTop[0]);
inline constexpr Spot kLeftOfBoxOneTopLeft =
    At("left of box 1's top-left corner", kBoxLeft - 1, kBoxTop[0]);
inline constexpr Spot kBoxTwoBottomRight = At("box 2 bottom-right corner", kRight, kBottom);
inline constexpr Spot kRightOfBoxTwoBottomRight =
    At("right of box 2's bottom-right corner", kRight + 1, kBottom);
inline constexpr Spot kBelowBoxTwoBottomRight =
    At("below box 2's bottom-right corner", kRight, kBottom + 1);
inline constexpr Spot kCornerSpots[] = {
    kBoxOneTopLeft,          kLeftOfBoxOneTopLeft, kBoxTwoBottomRight, kRightOfBoxTwoBottomRight,
    kBelowBoxTwoBottomRight,
};

// What the table says, checked where it is stated: a spot on each side of
// an edge, and the shared row in both regions.
static_assert(kInBoxOne.lit[0] && !kInBoxOne.lit[1]);
static_assert(!kInBoxTwo.lit[0] && kInBoxTwo.lit[1]);
static_assert(kOnSharedRow.lit[0] && kOnSharedRow.lit[1]);
static_assert(kBoxOneLeftEdge.lit[0] && !kLeftOfBoxOne.lit[0]);
static_assert(kBoxOneRightEdge.lit[0] && !kRightOfBoxOne.lit[0]);
static_assert(kBoxOneTopEdge.lit[0] && !kAboveBoxOne.lit[0]);
static_assert(kBoxTwoBottomEdge.lit[1] && !kBelowBoxTwo.lit[1]);
static_assert(!kBelowBoxes.lit[0] && !kBelowBoxes.lit[1]);
static_assert(kBoxOneTopLeft.lit[0] && !kBoxOneTopLeft.lit[1]);
static_assert(!kLeftOfBoxOneTopLeft.lit[0] && !kLeftOfBoxOneTopLeft.lit[1]);
static_assert(!kBoxTwoBottomRight.lit[0] && kBoxTwoBottomRight.lit[1]);
static_assert(!kRightOfBoxTwoBottomRight.lit[0] && !kRightOfBoxTwoBottomRight.lit[1]);
static_assert(!kBelowBoxTwoBottomRight.lit[0] && !kBelowBoxTwoBottomRight.lit[1]);

}  // namespace hover
