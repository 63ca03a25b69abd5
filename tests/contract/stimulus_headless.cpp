// The stimuli on the headless kit: messages queued on its display
// (kit_headless.h), as a window system would send them, and the window's
// pixels read from what the kit sent it.
#include <gtest/gtest.h>

#include "headless/kit_headless.h"
#include "stimulus.h"

namespace stimulus {
namespace {

constexpr int kAreaWidth = 800, kAreaHeight = 600;

// The window's pixels and size, as 0xRRGGBB.
std::vector<uint32_t> ReadWindow(int* width, int* height) {
  *width = *height = 0;
  if (TestHeadlessReadWindow(nullptr, width, height) != 0) {
    ADD_FAILURE() << "the kit has no window";
    return {};
  }
  std::vector<uint32_t> pixels(size_t(*width) * size_t(*height));
  EXPECT_EQ(TestHeadlessReadWindow(pixels.data(), width, height), 0);
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

}  // namespace

void PressKey(int scanCode) {
  TestHeadlessKey(scanCode, true);
}
void ReleaseKey(int scanCode) {
  TestHeadlessKey(scanCode, false);
}
void TapKey(int scanCode) {
  PressKey(scanCode);
  ReleaseKey(scanCode);
}

void CloseWindow() {
  TestHeadlessClose();
}
void AskToQuit() {
  TestHeadlessQuit();
}

void Deactivate() {
  TestHeadlessFocus(false);
}
void Activate() {
  TestHeadlessFocus(true);
}

// The focus comes back alone: the window was never hidden.
bool ActivatingShowsAgain() { return false; }

// Wiped to black first: the window shows again only what a repaint puts there.
void Expose() {
  TestHeadlessWipeWindow(0x000000);
  TestHeadlessExpose();
}

uint32_t ShownPixel(int x, int y) {
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = ReadWindow(&width, &height);
  if (x < 0 || y < 0 || x >= width || y >= height) {
    ADD_FAILURE() << "(" << x << ", " << y << ") is outside the window of " << width << " x "
                  << height;
    return 0;
  }
  return pixels[size_t(y) * size_t(width) + size_t(x)];
}

// The window's top-left 800 x 600, as the drawing area shows there at its
// first size.
std::vector<uint32_t> ShownScreen() {
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = ReadWindow(&width, &height);
  std::vector<uint32_t> screen(size_t(kAreaWidth) * kAreaHeight);
  if (width < kAreaWidth || height < kAreaHeight) {
    ADD_FAILURE() << "the window is " << width << " x " << height;
    return screen;
  }
  for (int y = 0; y < kAreaHeight; ++y) {
    std::copy_n(pixels.begin() + ptrdiff_t(y) * width, kAreaWidth,
                screen.begin() + ptrdiff_t(y) * kAreaWidth);
  }
  return screen;
}

std::vector<uint32_t> ShownWindow(int* width, int* height) { return ReadWindow(width, height); }

// As a desktop scale changed while the program runs makes a window manager
// size the window: the display's window has the new size now, and the kit
// hears of it at its next ProcessMessage.
void ShowAtScale(int scale) {
  TestHeadlessResize(kAreaWidth * scale, kAreaHeight * scale);
  TestHeadlessWindowState window;
  ASSERT_TRUE(TestHeadlessWindow(&window)) << "the kit has no window";
  EXPECT_EQ(window.width, kAreaWidth * scale) << "the window's width at scale " << scale;
  EXPECT_EQ(window.height, kAreaHeight * scale) << "the window's height at scale " << scale;
}

// The damaged rectangles alone are copied, at one to one and at a whole
// number's scale.
bool SendsRectangles() { return true; }

// Only the kit's pacing waits.
bool FlipsWaitForTheNextFrame() { return false; }

bool CursorShown() {
  TestHeadlessWindowState window;
  EXPECT_TRUE(TestHeadlessWindow(&window)) << "the kit has no window";
  return window.cursorShown;
}

}  // namespace stimulus
