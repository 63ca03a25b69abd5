#include "panel/panel.h"

#include <cstring>

#include "panel/geometry.h"

namespace {

struct Panel {
  char labels[2][kLabelSize];
  int visible;
  int textColor;
  int boxPicture;
};

Panel panel;

// Bounded copy: the text's bytes, then zero bytes to the buffer's end, so a
// shorter text leaves no trace of a longer one.
void CopyLabel(char (&label)[kLabelSize], const char* text) {
  std::size_t length = 0;
  while (length < kLabelSize && text[length] != '\0') ++length;
  std::memcpy(label, text, length);
  std::memset(label + length, 0, kLabelSize - length);
}

void PanelStart() {
  panel.textColor = MakeColor(255, 255, 255);
  panel.boxPicture = LoadPicture(kBoxPicturePath, 0);
  std::memset(panel.labels[0], 0, kLabelSize);
  std::memset(panel.labels[1], 0, kLabelSize);
  panel.visible = 0;
}

// F1 or F2 copies its label set in and shows the panel for the rest of the run.
void PanelInput() {
  for (const LabelSet& set : kLabelSets) {
    if (IsKeyDown(set.key) == 1) {
      CopyLabel(panel.labels[0], set.label1.bytes);
      CopyLabel(panel.labels[1], set.label2.bytes);
      panel.visible = 1;
      return;
    }
  }
}

// Each box reads the pointer just before it is drawn.
void PanelDraw() {
  if (!panel.visible) return;
  for (const Point& corner : kBoxCorners) {
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    SetBlendMode(kBlendAlpha, InHoverRegion(corner, x, y) ? kBoxOpacityHover : kBoxOpacityRest);
    DrawPicture(corner.x, corner.y, panel.boxPicture, 1);
  }
  SetBlendMode(kBlendNone, 0);
  for (int i = 0; i < 2; ++i) {
    DrawString(kLabelCorners[i].x, kLabelCorners[i].y, panel.labels[i], panel.textColor, 0);
  }
}

}  // namespace

const ProgramHooks kPracticeProgram = {
    .showCursor = true,
    .startBeforeBackground = PanelStart,  // white, box picture, empty labels, hidden
    .startAfterBackground = nullptr,
    .frameInput = PanelInput,
    .frameDraw = PanelDraw,
};
