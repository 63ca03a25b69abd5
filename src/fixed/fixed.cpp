/*
 * Supplies the fixed choice screen's hooks for RunProgram: the text colour is made before the
 * background loads and the box picture after it, and each frame draws both boxes at the resting
 * opacity, then both labels.
 */
#include "fixed/fixed.h"

#include "panel/geometry.h"
#include "kit.h"

namespace {

struct FixedScreen {
  int textColor;
  int boxPicture;
};

FixedScreen screen;

void MakeTextColor() { screen.textColor = MakeColor(255, 255, 255); }

void LoadBoxPicture() { screen.boxPicture = LoadPicture(kBoxPicturePath, 0); }

void DrawFixedPanel() {
  SetBlendMode(kBlendAlpha, kBoxOpacityRest);
  for (const Point& corner : kBoxCorners) DrawPicture(corner.x, corner.y, screen.boxPicture, 1);
  // Blending goes back off before the labels, so the text is not drawn at the boxes' opacity.
  SetBlendMode(kBlendNone, 0);
  for (int i = 0; i < 2; ++i) {
    DrawString(kLabelCorners[i].x, kLabelCorners[i].y, kFixedLabels[i].bytes, screen.textColor, 0);
  }
}

}  // namespace

const ProgramHooks kFixedProgram = {
    .showCursor = false,  // the pointer is visible in a window all the same
    .startBeforeBackground = MakeTextColor,
    .startAfterBackground = LoadBoxPicture,
    .frameInput = nullptr,
    .frameDraw = DrawFixedPanel,
};
