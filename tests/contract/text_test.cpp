// Text through the kit's default font, on every backend: each label's
// glyphs in their cells, in the colour of their value and nothing else (no
// anti-aliasing, no edge whatever its colour), blended at the current
// opacity; the font's size; empty and missing texts; and the cache that
// rasterises each text once.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "contract_test.h"
#include "fixed/fixed.h"
#include "kit.h"
#include "kit_test.h"
#include "panel/panel.h"
#include "png_writer.h"
#include "program_labels.h"

namespace {

constexpr Rgb kBack{40, 80, 160};
constexpr Rgb kWhite{255, 255, 255};
constexpr int kHalfWidth = 8;   // pixels of a half-width character at size 16
constexpr int kFullWidth = 16;  // and of a full-width one
constexpr int kLineHeight = 16;

// ASCII is half-width, everything in the labels beyond it full-width.
int CellWidth(const std::string& character) {
  return static_cast<unsigned char>(character[0]) < 0x80 ? kHalfWidth : kFullWidth;
}

struct Ink {
  int count = 0;
  int left = 800, right = -1, top = 600, bottom = -1;  // bounds, inclusive
  void Add(int x, int y) {
    ++count;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

class TextTest : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    back = LoadBytes("back.png", png::SolidRgb(800, 600, kBack.r, kBack.g, kBack.b));
  }

  // Starts a frame: cleared, the background drawn opaque.
  void StartFrame() {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    ASSERT_EQ(DrawPicture(0, 0, back, 0), 0);
  }

  int back = -1;
};

// The pixels of a text drawn at (100, 100) over the background: how many
// differ from the background, and how many of those are not the expected colour.
struct InkColours {
  int count = 0;
  int wrong = 0;
  Rgb firstWrong;
};

InkColours CheckInk(const std::vector<uint32_t>& screen, Rgb expected, int tolerance) {
  InkColours ink;
  for (int y = 95; y < 125; ++y) {
    for (int x = 95; x < 400; ++x) {
      const Rgb p = Channels(screen[static_cast<size_t>(y * 800 + x)]);
      if (Near(p, kBack)) continue;
      ++ink.count;
      if (!Near(p, expected, tolerance) && ink.wrong++ == 0) ink.firstWrong = p;
    }
  }
  return ink;
}

// How many pixels of two screens differ.
int CountDifferent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int count = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    count += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
  }
  return count + int(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

TEST_F(TextTest, LabelsDrawWhiteGlyphsInTheirCellsAndNothingElsewhere) {
  constexpr int kX = 70, kY = 220;
  const int white = MakeColor(255, 255, 255);
  for (const LabelText& label : AllLabels()) {
    SCOPED_TRACE(label.reading);
    StartFrame();
    ASSERT_EQ(DrawString(kX, kY, label.bytes, white, 0), 0);
    const std::vector<uint32_t> screen = ReadScreen();

    const std::vector<std::string> chars = Characters(label.reading);
    int width = 0;
    for (const std::string& c : chars) width += CellWidth(c);

    // Every pixel is either background or white, and the white ones lie in
    // the label's box (one pixel of slack for the bold style).
    Ink ink;
    int stray = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        const Rgb c = Channels(screen[static_cast<size_t>(y * 800 + x)]);
        if (Near(c, kBack)) continue;
        if (!Near(c, kWhite)) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << ToString(c);
          return;
        }
        ink.Add(x, y);
        if (x < kX || x > kX + width || y < kY || y >= kY + kLineHeight + 1) ++stray;
      }
    }
    EXPECT_EQ(stray, 0) << "white pixels outside the box " << width << " x " << kLineHeight
                        << " at (" << kX << ", " << kY << "): the ink spans x " << ink.left
                        << ".." << ink.right << ", y " << ink.top << ".." << ink.bottom;
    ASSERT_GT(ink.count, 0);
    // The ink starts in the first cell and ends in the last one.
    EXPECT_LT(ink.left, kX + CellWidth(chars.front()));
    EXPECT_GE(ink.right, kX + width - CellWidth(chars.back()));
    EXPECT_LT(ink.top, kY + kLineHeight / 2);
    EXPECT_GE(ink.bottom, kY + kLineHeight / 2);

    // Every character but a space has ink in its own cell: 8 pixels a
    // half-width character, 16 a full-width one.
    int cellX = kX;
    for (const std::string& c : chars) {
      const int w = CellWidth(c);
      int cellInk = 0;
      for (int y = kY; y < kY + kLineHeight + 1; ++y) {
        for (int x = cellX; x < cellX + w; ++x) {
          cellInk += Near(Channels(screen[static_cast<size_t>(y * 800 + x)]), kWhite);
        }
      }
      if (c == " ") {
        EXPECT_EQ(cellInk, 0) << "the space at x " << cellX;
      } else {
        EXPECT_GT(cellInk, 0) << "character '" << c << "' at x " << cellX;
      }
      cellX += w;
    }
    ASSERT_EQ(FlipScreen(), 0);
  }
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
  StartFrame();
  const std::vector<uint32_t> before = ReadScreen();
  const long rasterised = TestTextRasterCount();
  EXPECT_EQ(DrawString(10, 10, "", MakeColor(255, 255, 255), 0), 0);
  EXPECT_EQ(TestTextRasterCount(), rasterised);
  EXPECT_TRUE(ReadScreen() == before);
}

TEST_F(TextTest, NoTextIsRefused) {
  StartStderrCapture();
  EXPECT_EQ(DrawString(10, 10, nullptr, 0, 0), -1);
  const auto lines = StopStderrCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u);
}

TEST_F(TextTest, SameTextIsRasterisedOnceAndNewTextOrColourAgain) {
  const int white = MakeColor(255, 255, 255);
  const int red = MakeColor(255, 0, 0);
  const char* first = kFixedLabels[0].bytes;
  const char* second = kFixedLabels[1].bytes;
  const struct {
    const char* step;
    const char* text;
    int colour;
    long newRasters;
  } frames[] = {
      {"first text", first, white, 1},
      {"the same again", first, white, 0},
      {"and again", first, white, 0},
      {"another colour", first, red, 1},
      {"another text", second, white, 1},
      {"the first text is still cached", first, white, 0},
      {"so is the red one", first, red, 0},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.step);
    const long before = TestTextRasterCount();
    StartFrame();
    ASSERT_EQ(DrawString(70, 220, f.text, f.colour, 0), 0);
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(TestTextRasterCount() - before, f.newRasters);
  }
}

TEST(ColourValue, MakeColorGivesRgb565) {
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  const struct {
    int r, g, b;
    int value;
  } cases[] = {
      {255, 255, 255, 0xFFFF}, {0, 0, 0, 0},          {255, 0, 0, 0xF800},
      {0, 255, 0, 0x07E0},     {0, 0, 255, 0x001F},   {128, 64, 32, 0x8204},
      {7, 3, 7, 0},            {8, 4, 8, 0x0821},     // the low bits are dropped
      {300, -5, 1000, 0xF81F}, {256, 256, 256, 0xFFFF}, {-1, -100, -255, 0},  // clamped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeColor(c.r, c.g, c.b), c.value) << c.r << ", " << c.g << ", " << c.b;
  }
}

TEST_F(TextTest, TextShowsTheColourOfItsValue) {
  const struct {
    Rgb requested;
    int tolerance;  // 16-bit colour values keep 5 or 6 bits a channel
  } cases[] = {
      {{255, 255, 255}, 1}, {{255, 0, 0}, 1}, {{0, 255, 0}, 1},   {{0, 0, 255}, 1},
      {{255, 255, 0}, 1},   {{0, 0, 0}, 1},   {{128, 64, 32}, 8}, {{90, 200, 17}, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToString(c.requested));
    StartFrame();
    const int value = MakeColor(c.requested.r, c.requested.g, c.requested.b);
    ASSERT_EQ(DrawString(100, 100, kFixedLabels[0].bytes, value, 0), 0);
    const InkColours ink = CheckInk(ReadScreen(), c.requested, c.tolerance);
    EXPECT_GT(ink.count, 50);
    EXPECT_EQ(ink.wrong, 0) << "e.g. " << ToString(ink.firstWrong);
    ASSERT_EQ(FlipScreen(), 0);
  }
}

// The edge colour has no effect with the default font: a text drawn with
// any edge colour has exactly the pixels it has with 0, all of them its own
// colour, whether its raster is made anew or taken from the cache.
TEST_F(TextTest, TheEdgeColourChangesNoPixel) {
  const int edges[] = {MakeColor(255, 0, 0), MakeColor(0, 0, 255), 0xFFFF, 1, -1, 0x10000,
                       INT_MIN, INT_MAX};
  const struct {
    Rgb colour;
    int tolerance;  // 16-bit colour values keep 5 or 6 bits a channel
  } texts[] = {{{255, 255, 255}, 1}, {{90, 200, 17}, 8}};
  const char* label = kFixedLabels[0].bytes;
  for (const auto& t : texts) {
    const int value = MakeColor(t.colour.r, t.colour.g, t.colour.b);
    StartFrame();
    ASSERT_EQ(DrawString(100, 100, label, value, 0), 0);
    const std::vector<uint32_t> plain = ReadScreen();
    const InkColours ink = CheckInk(plain, t.colour, t.tolerance);
    ASSERT_GT(ink.count, 50) << ToString(t.colour);
    ASSERT_EQ(ink.wrong, 0) << ToString(t.colour) << ": e.g. " << ToString(ink.firstWrong);
    ASSERT_EQ(FlipScreen(), 0);
    for (int edge : edges) {
      SCOPED_TRACE(testing::Message() << "text " << ToString(t.colour) << ", edge colour "
                                      << edge);
      // A change of size empties the cache: the text is rasterised anew
      // with the edge colour, then drawn from that raster with 0.
      ASSERT_EQ(SetFontSize(17), 0);
      ASSERT_EQ(SetFontSize(16), 0);
      const long rasterised = TestTextRasterCount();
      StartFrame();
      ASSERT_EQ(DrawString(100, 100, label, value, edge), 0);
      EXPECT_EQ(TestTextRasterCount(), rasterised + 1) << "rasterised anew";
      EXPECT_EQ(CountDifferent(ReadScreen(), plain), 0) << "pixels unlike the text with edge 0";
      ASSERT_EQ(FlipScreen(), 0);
      StartFrame();
      ASSERT_EQ(DrawString(100, 100, label, value, 0), 0);
      EXPECT_EQ(CountDifferent(ReadScreen(), plain), 0) << "edge 0 after this edge colour";
      StartFrame();
      ASSERT_EQ(DrawString(100, 100, label, value, edge), 0);
      EXPECT_EQ(CountDifferent(ReadScreen(), plain), 0) << "this edge colour from the cache";
      ASSERT_EQ(FlipScreen(), 0);
    }
  }
}

TEST_F(TextTest, TextIsBlendedAtTheCurrentOpacity) {
  StartFrame();
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  ASSERT_EQ(DrawString(100, 100, kFixedLabels[0].bytes, MakeColor(255, 255, 255), 0), 0);
  const double a = 128 / 255.0;
  auto mix = [a](int back) { return static_cast<int>(std::lround(255 * a + back * (1 - a))); };
  // Blended by the kit's compositor, rounded once: the exact value on both
  // paths (BlendSweepTest sweeps every alpha and opacity); 2 is allowed.
  const InkColours ink = CheckInk(ReadScreen(), Rgb{mix(kBack.r), mix(kBack.g), mix(kBack.b)}, 2);
  EXPECT_GT(ink.count, 50);
  EXPECT_EQ(ink.wrong, 0) << "e.g. " << ToString(ink.firstWrong);
}

TEST_F(TextTest, FontSizeScalesTheGlyphsAndDropsTheCache) {
  const char* text = kFixedLabels[0].bytes;  // 選択肢1 あいうえおかきくけこ: 16 characters
  StartFrame();
  ASSERT_EQ(DrawString(0, 0, text, MakeColor(255, 255, 255), 0), 0);
  ASSERT_EQ(FlipScreen(), 0);
  const long rasterised = TestTextRasterCount();

  ASSERT_EQ(SetFontSize(32), 0);
  StartFrame();
  ASSERT_EQ(DrawString(0, 0, text, MakeColor(255, 255, 255), 0), 0);
  EXPECT_EQ(TestTextRasterCount(), rasterised + 1);
  const std::vector<uint32_t> screen = ReadScreen();
  Ink ink;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (Near(Channels(screen[static_cast<size_t>(y * 800 + x)]), kWhite)) ink.Add(x, y);
    }
  }
  // Twice the size: 13 full-width and 2 half-width characters of 32 and 16
  // pixels, so the last one's cell is 416..447 (at size 16 the text ends at 224).
  constexpr int kEnd = 13 * 32 + 2 * 16;
  EXPECT_GE(ink.right, kEnd - 32);
  EXPECT_LE(ink.right, kEnd);
  EXPECT_GT(ink.bottom - ink.top, 20);

  StartStderrCapture();
  EXPECT_EQ(SetFontSize(0), -1);
  EXPECT_EQ(SetFontSize(-16), -1);
  EXPECT_EQ(StopStderrCapture().size(), 2u);
}

// More distinct texts in one frame than the kit keeps rasterised: every one
// of them is still drawn.
TEST_F(TextTest, FrameWithManyDistinctTextsDrawsThemAll) {
  constexpr int kTexts = 100;
  const int white = MakeColor(255, 255, 255);
  auto where = [](int i) { return std::pair{10 + (i % 10) * 75, 20 + (i / 10) * 40}; };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    StartFrame();
    for (int i = 0; i < kTexts; ++i) {
      const std::string text = "#" + std::to_string(i + round * kTexts);
      const auto [x, y] = where(i);
      ASSERT_EQ(DrawString(x, y, text.c_str(), white, 0), 0);
    }
    const std::vector<uint32_t> screen = ReadScreen();
    for (int i = 0; i < kTexts; ++i) {
      const auto [x0, y0] = where(i);
      int inked = 0;
      for (int y = y0; y < y0 + 17; ++y) {
        for (int x = x0; x < x0 + 40; ++x) {
          inked += Near(Channels(screen[static_cast<size_t>(y * 800 + x)]), kWhite);
        }
      }
      EXPECT_GT(inked, 0) << "text " << i << " is missing";
    }
    ASSERT_EQ(FlipScreen(), 0);
  }
}

}  // namespace
