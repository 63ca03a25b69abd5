// The drawing area's place in the window (see view.h).
//
// The scale is a whole number when one comes close to the full fit: losing at
// most 5 % of the width and height keeps every pixel square and
// the 16-pixel text crisp for almost no loss of size. Otherwise the scale is
// the full fit, filtered smoothly: at 1.235 a whole-number scale of 1 would
// leave a third of a tiled window black, and nearest-pixel filtering at a
// fractional scale doubles every fourth or fifth column, which makes text
// uneven; a slight softness reads better.
#include "core/view.h"


#include <algorithm>
#include <cmath>

namespace {

// A whole-number scale is used when it is at least this share of the full
// fit in each direction (0.95: it loses at most 5 % of the width and height).
constexpr double kWholeScaleShare = 0.95;

struct View {
  DrawingAreaPlace place;
  int areaWidth = 0;
  int areaHeight = 0;
};

View view;

}  // namespace

DrawingAreaPlace FitDrawingArea(int windowWidth, int windowHeight, int areaWidth, int areaHeight) {
  DrawingAreaPlace place;
  if (windowWidth <= 0 || windowHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) {
    place.rect = Rect{0, 0, areaWidth, areaHeight};
    return place;
  }
  const double fit = std::min(static_cast<double>(windowWidth) / areaWidth,
                              static_cast<double>(windowHeight) / areaHeight);
  const double whole = std::floor(fit);
  place.whole = whole >= 1 && whole >= kWholeScaleShare * fit;
  const double scale = place.whole ? whole : fit;
  const int width = std::min(windowWidth, static_cast<int>(std::lround(areaWidth * scale)));
  const int height = std::min(windowHeight, static_cast<int>(std::lround(areaHeight * scale)));
  place.rect = Rect{(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
  return place;
}

void ViewResize(int windowWidth, int windowHeight, int areaWidth, int areaHeight) {
  view.areaWidth = areaWidth;
  view.areaHeight = areaHeight;
  view.place = FitDrawingArea(windowWidth, windowHeight, areaWidth, areaHeight);
}

const DrawingAreaPlace& ViewPlace() {
  return view.place;
}

bool ViewOneToOne() {
  return view.place.rect.x == 0 && view.place.rect.y == 0 && view.place.rect.w == view.areaWidth &&
         view.place.rect.h == view.areaHeight;
}

// The drawing-area pixel shown at a window pixel: the one under that pixel's
// centre. Over a black bar that is a position outside the drawing area
// (negative on the left and top, past the size on the right and bottom).
void ViewWindowToArea(int windowX, int windowY, int* areaX, int* areaY) {
  const Rect& rect = view.place.rect;
  if (rect.w <= 0 || rect.h <= 0) {
    *areaX = windowX;
    *areaY = windowY;
    return;
  }
  *areaX = static_cast<int>(
      std::floor((windowX + 0.5 - rect.x) * view.areaWidth / static_cast<double>(rect.w)));
  *areaY = static_cast<int>(
      std::floor((windowY + 0.5 - rect.y) * view.areaHeight / static_cast<double>(rect.h)));
}

void ViewEnd() {
  view = View{};
}

