// The Windows kit's text against an independent drawing of the same face:
// each label the programs draw, white on black, read back from the back
// screen and compared, character cell by character cell, with FreeType's
// mask of it (label_masks.cpp, run while building): the face IPAGothic at
// the kit's 16 pixels, its outlines hinted for monochrome, emboldened by a
// 24th of the em as Wine's GDI makes a weight the face lacks (the kit's
// 600 here), and rendered one bit a pixel.
//
// How far apart they are: under Wine 8.0 with Debian 12's FreeType 2.12.1,
// which Wine draws with too, not a pixel of any label differs. (The
// baseline is found, not assumed: GDI puts it 14 rows below the line's
// top, where FreeType's rounded ascender would say 15.) The tolerance is
// for what another GDI may round otherwise, not for this machine:
// emboldening by 40 or 48 64ths of a pixel instead of 43, about a
// sixteenth of a pixel less or more, moves a cell's ink by up to 11% and
// changes up to 11% of its pixels (measured). So each cell's ink may lie
// within 12% of FreeType's, and at most 15% of its pixels may differ.
// What the test tells apart lies well outside: at the regular weight each
// of the 65 cells with ink has 30-54% less, and anti-aliased glyphs, whose
// grey edges the kit takes as ink, up to 53% more (53 of the 65 cells
// beyond the tolerance).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "fixed/fixed.h"
#include "kit.h"
#include "kit_test.h"
#include "label_masks.h"
#include "panel/panel.h"
#include "program_labels.h"
#include "read_back.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr int kX = 70, kY = 220;  // where each label is drawn
// How far a cell may be from FreeType's (see the top of this file), as
// parts of the cell's ink in FreeType's mask.
constexpr double kInkTolerance = 0.12;
constexpr double kDifferingTolerance = 0.15;

// The face the masks are drawn from, as the kit names it under Wine.
constexpr const char* kMaskFace = "IPAGothic";
// The programs draw their labels at the kit's default size.
static_assert(kExpectedSize == 16);

// Within a step of 16-bit colour's channels, as Near, without its message.
bool IsColour(Rgb c, Rgb want) {
  return std::abs(c.r - want.r) <= 1 && std::abs(c.g - want.g) <= 1 && std::abs(c.b - want.b) <= 1;
}

// A screen's worth of ink, true where a pixel is ink.
using InkMap = std::vector<uint8_t>;

// FreeType's mask on the screen with the line's start at (kX, *) and its
// baseline on row `baseline`.
InkMap Place(const ExpectedLabel& label, int baseline) {
  InkMap ink(size_t(kWidth) * kHeight, 0);
  const int left = kX - label.pen, top = baseline - label.baseline;
  for (int y = 0; y < label.height; ++y) {
    for (int x = 0; x < label.width; ++x) {
      const int sx = left + x, sy = top + y;
      if (label.mask[y * label.width + x] == '#' && sx >= 0 && sx < kWidth && sy >= 0 &&
          sy < kHeight) {
        ink[size_t(sy) * kWidth + size_t(sx)] = 1;
      }
    }
  }
  return ink;
}

long Differing(const InkMap& a, const InkMap& b) {
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

class WindowsText : public ::testing::Test {
 protected:
  void SetUp() override {
    ChangeWindowMode(1);
    SetScreenMode(kWidth, kHeight, 16, 60);
    ASSERT_EQ(InitKit(), 0);
    TestSetPacing(false);
    SetDrawTarget(kBackScreen);
  }
  void TearDown() override { EndKit(); }
};

TEST_F(WindowsText, LabelsAreTheFacesGlyphsAtWeight600WithoutAntiAliasingInTheirCells) {
  ASSERT_NE(TestFontName(), nullptr);
  ASSERT_STREQ(TestFontName(), kMaskFace) << "the expected masks are drawn from " << kMaskFace;
  const std::vector<LabelText> labels = AllLabels();
  ASSERT_EQ(labels.size(), std::size(kExpectedLabels));
  const int white = MakeColor(255, 255, 255);
  for (size_t n = 0; n < labels.size(); ++n) {
    const LabelText& text = labels[n];
    const ExpectedLabel& expected = kExpectedLabels[n];
    SCOPED_TRACE(text.reading);
    ASSERT_STREQ(expected.reading, text.reading);
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawString(kX, kY, text.bytes, white, 0), 0);
    const std::vector<uint32_t> screen = ReadScreen();

    // Every pixel is the text's colour or the background's: no grey.
    InkMap drawn(screen.size(), 0);
    for (size_t i = 0; i < screen.size(); ++i) {
      const Rgb c = Channels(screen[i]);
      drawn[i] = IsColour(c, kWhite);
      if (!drawn[i] && !IsColour(c, kBlack)) {
        FAIL() << "pixel (" << i % kWidth << ", " << i / kWidth << ") is " << ToString(c)
               << ", neither the text's white nor the background's black";
      }
    }

    // The baseline: the row within the line where FreeType's mask and the
    // drawing agree best.
    int baseline = kY;
    long fewest = -1;
    for (int row = kY + 1; row <= kY + kExpectedSize; ++row) {
      const long differing = Differing(Place(expected, row), drawn);
      if (fewest < 0 || differing < fewest) {
        fewest = differing;
        baseline = row;
      }
    }
    const InkMap want = Place(expected, baseline);

    // Cell by cell, each character's advance wide from where the one
    // before it ends (the first from the screen's left edge, the last to
    // its right edge, so that every pixel is in a cell): the ink, and the
    // pixels that differ.
    const std::vector<std::string> chars = Characters(text.reading);
    ASSERT_EQ(chars.size(), size_t(std::count_if(std::begin(expected.advances),
                                                 std::end(expected.advances),
                                                 [](int a) { return a > 0; })));
    int start = kX;
    for (size_t i = 0; i < chars.size(); ++i) {
      const int end = i + 1 < chars.size() ? start + expected.advances[i] : kWidth;
      const int from = i == 0 ? 0 : start;
      long wantInk = 0, gotInk = 0, differing = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = from; x < end; ++x) {
          const size_t at = size_t(y) * kWidth + size_t(x);
          wantInk += want[at];
          gotInk += drawn[at];
          differing += want[at] != drawn[at];
        }
      }
      const long inkAllowed = std::lround(kInkTolerance * double(wantInk));
      const long differingAllowed = std::lround(kDifferingTolerance * double(wantInk));
      EXPECT_TRUE(std::labs(gotInk - wantInk) <= inkAllowed && differing <= differingAllowed)
          << "character " << i << " '" << chars[i] << "', cell x " << start << ".."
          << start + expected.advances[i] - 1 << " (baseline on row " << baseline
          << "): ink " << gotInk << ", FreeType's " << wantInk << " (within " << inkAllowed
          << "); " << differing << " pixels differ (at most " << differingAllowed << ")";
      start += expected.advances[i];
    }
    ASSERT_EQ(FlipScreen(), 0);
  }
}

}  // namespace
