// What the programs' window should show, computed from the real pictures, and
// comparisons of an image read back from the window against it.
//
// The expected screen is the background picture (or black when there is
// none) with the box picture blended on top at each box's opacity, using
// straight alpha: out = box * a + under * (1 - a), a = box alpha / 255 *
// opacity / 255. The white labels are not modelled pixel by pixel: inside
// the label areas a pixel may be either the expected colour or white, and
// the tests count the white ones.
#pragma once

#include <string>
#include <vector>

#include "hover_spots.h"
#include "image.h"

namespace screen_check {

struct Rect {
  int x;
  int y;
  int w;
  int h;
};

// The window's drawing area and the panel's layout, as both programs draw it.
inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;
inline constexpr int kBoxX = hover::kBoxLeft;
inline constexpr int kBoxY[2] = {hover::kBoxTop[0], hover::kBoxTop[1]};
inline constexpr int kHalfOpacity = 128;
inline constexpr int kFullOpacity = 255;
// Where label 1 (drawn at (70, 220)) and label 2 (at (70, 270)) may put white
// pixels: a few pixels of margin around the 16-pixel text, and wide enough
// for the longest label (28 bytes, 224 pixels).
inline constexpr Rect kLabelAreas[2] = {{66, 216, 244, 26}, {66, 266, 244, 26}};
// Label 2 past x = 140: "選択肢2 あいうえお" (F2) and practice_fixed's label
// reach past it, "選択肢2" (F1) ends at x = 126.
inline constexpr Rect kLongLabelTwo = {140, 266, 90, 26};
// Channel tolerance for blended pixels. The kit rounds each blend once, as
// the expected screens do; the tolerance is slack, not a known error.
inline constexpr int kTolerance = 3;

// Reads a PNG with SDL2_image into straight-alpha 0xAARRGGBB pixels.
// Returns false with the reason in `error`.
bool LoadPng(const std::string& path, Image* picture, std::string* error);

// How the panel is drawn in a frame: not at all, or both boxes at their opacities.
struct PanelLook {
  bool shown;
  int opacity[2];
};
inline constexpr PanelLook kNoPanel = {false, {0, 0}};
inline constexpr PanelLook kBothHalf = {true, {kHalfOpacity, kHalfOpacity}};
inline constexpr PanelLook kFirstFull = {true, {kFullOpacity, kHalfOpacity}};
inline constexpr PanelLook kSecondFull = {true, {kHalfOpacity, kFullOpacity}};
inline constexpr PanelLook kBothFull = {true, {kFullOpacity, kFullOpacity}};
// The panel with the pointer at `spot`: the boxes it lights opaque, the
// others half transparent.
constexpr PanelLook LookFor(const hover::Spot& spot) {
  return {true,
          {spot.lit[0] ? kFullOpacity : kHalfOpacity, spot.lit[1] ? kFullOpacity : kHalfOpacity}};
}

// The expected 800 x 600 screen without the labels. `back` or `box` may be
// null for a picture that failed to load (black background, no boxes).
Image ComposeScreen(const Image* back, const Image* box, const PanelLook& look);

// Pixels of `got` that differ from `want` by more than `tolerance` in some
// channel; inside `textAreas` a white pixel counts as matching.
struct Difference {
  long count = 0;
  int x = -1;  // the first differing pixel
  int y = -1;
  uint32_t got = 0;
  uint32_t want = 0;
};
Difference Compare(const Image& got, const Image& want, const std::vector<Rect>& textAreas,
                   int tolerance = kTolerance);
// "12 pixels differ, first at (300, 210): got #112233, want #445566", or "same".
std::string Describe(const Difference& difference);

// White pixels of `got` inside `area` where `want` is not white: text.
long CountWhite(const Image& got, const Image& want, const Rect& area);

// A part of an image (e.g. the program's window out of the whole root
// window), and an image with a rectangle painted over (e.g. a window on top).
// Both clip the rectangle to the image.
Image Crop(const Image& from, const Rect& area);
void Fill(Image* image, const Rect& area, uint32_t colour);

// Whether a frame is `scale` times a drawing-area screen, each drawing-area
// pixel a scale x scale block of one colour (as at a whole-number scale);
// if so, that screen in `area`.
bool WholeBlocks(const Image& frame, int scale, Image* area);

// The label areas as a list, for Compare.
std::vector<Rect> LabelAreas();

// A window of another size than the drawing area, as a window manager may
// impose: the drawing area is shown scaled to fit, aspect kept, centred
// between black bars; by a whole number (nearest pixel) when that loses at
// most 5 % of the full fit in each direction, else by the full fit
// (smoothly). The place in window pixels:
struct Place {
  Rect rect;
  bool whole;
};
Place FitPlace(int windowWidth, int windowHeight);
// A drawing-area rectangle in window pixels (rounded outwards).
Rect ToWindow(const Place& place, const Rect& area);
// The window pixel that shows the centre of drawing-area pixel (x, y).
void PointToWindow(const Place& place, int x, int y, int* windowX, int* windowY);
// The expected window: `area` (a drawing-area screen) scaled into the place,
// nearest pixel for a whole-number scale, bilinear otherwise; black around.
Image ScaleScreen(const Image& area, int windowWidth, int windowHeight);
// The mean absolute channel difference of two frames inside `area`, pixels
// inside `skip` (in the same coordinates) left out.
double MeanDifference(const Image& a, const Image& b, const Rect& area,
                      const std::vector<Rect>& skip = {});
// Whether every pixel of `image` inside `area` is black (within `tolerance`),
// pixels inside `skip` left out.
bool AllBlack(const Image& image, const Rect& area, const std::vector<Rect>& skip = {},
              int tolerance = 0);

}  // namespace screen_check
