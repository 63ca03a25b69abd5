// The software compositor against straight-alpha blending worked out in
// doubles, per channel:
//   out = round(src * w + dst * (1 - w)),  w = alpha/255 * opacity/255
// (w = opacity/255 for the Opacity blend). Every buffer is a std::vector of
// exactly the size the compositor may touch, so that a read or write past
// an edge shows under AddressSanitizer.
#include "core/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
// Background words have this top byte, not 0xFF, so that any pixel the
// compositor writes differs from what was there.
constexpr uint32_t kUntouchedTop = 0x5A000000u;

int Channel(uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFF);
}

// The blend of one pixel over another at weight w, rounded to the nearest
// level per channel (the value is never negative, so adding a half and
// truncating rounds it).
uint32_t Blended(uint32_t src, uint32_t dst, double w) {
  uint32_t out = kOpaque;
  for (const int shift : {0, 8, 16}) {
    const double mixed = Channel(src, shift) * w + Channel(dst, shift) * (1.0 - w);
    out |= static_cast<uint32_t>(mixed + 0.5) << shift;
  }
  return out;
}

// The largest difference of one channel between two pixels, and 256 if
// either top byte differs.
int ChannelError(uint32_t actual, uint32_t expected) {
  if ((actual >> 24) != (expected >> 24)) return 256;
  int worst = 0;
  for (const int shift : {0, 8, 16}) {
    worst = std::max(worst, std::abs(Channel(actual, shift) - Channel(expected, shift)));
  }
  return worst;
}

bool Inside(int64_t at, int64_t start, int64_t size) {
  return at >= start && at < start + size;
}

// What Composite should leave, worked out pixel by pixel from the rules: a
// pixel is drawn when it lies in the back screen, the clip, the target and the
// texture; a weight of 0 leaves it as it was.
void Reference(std::vector<uint32_t>& pixels, int width, int height, int pitch,
               const std::vector<DrawOp>& ops, const Rect& clip) {
  for (const DrawOp& op : ops) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!Inside(x, clip.x, clip.w) || !Inside(y, clip.y, clip.h)) continue;
        uint32_t& dst = pixels[static_cast<size_t>(y) * pitch + x];
        const Rect& t = op.target;
        if (op.blend == Blend::Clear) {
          if (Inside(x, t.x, t.w) && Inside(y, t.y, t.h)) dst = kOpaque;
          continue;
        }
        const Texture* texture = op.texture;
        if (!texture || !texture->pixels) continue;
        const int64_t u = int64_t{x} - t.x;
        const int64_t v = int64_t{y} - t.y;
        if (!Inside(u, 0, std::min(t.w, texture->width)) ||
            !Inside(v, 0, std::min(t.h, texture->height))) {
          continue;
        }
        const uint32_t src = texture->pixels[v * texture->width + u];
        double w = op.opacity / 255.0;
        if (op.blend == Blend::Copy) w = 1.0;
        if (op.blend == Blend::Alpha) w *= (src >> 24) / 255.0;
        if (w > 0.0) dst = Blended(src, dst, w);
      }
    }
  }
}

// A texture's pixels: colours and alphas spread over the whole range, with
// the fully transparent and fully opaque alphas frequent, as in text.
std::vector<uint32_t> TexturePixels(int width, int height, uint32_t seed) {
  constexpr uint32_t kAlphas[] = {0, 255, 1, 128, 0, 254, 37, 255, 127, 200};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  uint32_t state = seed;
  for (size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    pixels[i] = (kAlphas[(state >> 28) % std::size(kAlphas)] << 24) | (state >> 8);
  }
  return pixels;
}

// A back screen's words, the row padding included: varied colours, none opaque.
std::vector<uint32_t> CanvasPixels(size_t size) {
  std::vector<uint32_t> pixels(size);
  uint32_t state = 12345;
  for (uint32_t& pixel : pixels) {
    state = state * 22695477u + 1u;
    pixel = kUntouchedTop | (state >> 8);
  }
  return pixels;
}

// Every weight the two blends can have (alpha 0..255 times opacity
// 0..255, and opacity 0..255), against every difference between source and
// background channel. The blended value less the background depends only on
// the weight and that difference; each difference is placed three ways,
// with the background as low as it can be (red), as high (green) and in the
// middle (blue). The exact value is never halfway between two levels
// (255 * 255 is odd), so the result must match the rounded double exactly.
TEST(Compositor, EveryWeightAndDifferenceRoundsToTheNearestLevel) {
  constexpr int kWidth = 511;   // column x: difference x - 255
  constexpr int kHeight = 256;  // row y: source alpha y
  std::vector<uint32_t> texture(kWidth * kHeight);
  std::vector<uint32_t> background(kWidth * kHeight);
  for (int x = 0; x < kWidth; ++x) {
    const int diff = x - 255;
    const int lowD = std::max(0, -diff);
    const int highD = std::min(255, 255 - diff);
    const int midD = (255 - diff) / 2;
    const uint32_t src =
        static_cast<uint32_t>(((lowD + diff) << 16) | ((highD + diff) << 8) | (midD + diff));
    const uint32_t dst = kOpaque | static_cast<uint32_t>((lowD << 16) | (highD << 8) | midD);
    for (int y = 0; y < kHeight; ++y) {
      texture[y * kWidth + x] = (static_cast<uint32_t>(y) << 24) | src;
      background[y * kWidth + x] = dst;
    }
  }
  const Texture picture{kWidth, kHeight, texture.data()};
  std::vector<uint32_t> backScreen(background.size());
  const BackScreen target{backScreen.data(), kWidth, kHeight, kWidth};

  int worst = 0;
  long mismatches = 0;
  for (const Blend blend : {Blend::Alpha, Blend::Opacity}) {
    for (int opacity = 0; opacity <= 255; ++opacity) {
      std::copy(background.begin(), background.end(), backScreen.begin());
      const DrawOp op{&picture, {0, 0, kWidth, kHeight}, blend, static_cast<uint8_t>(opacity)};
      Composite(target, &op, 1, Rect{0, 0, kWidth, kHeight});
      for (int y = 0; y < kHeight; ++y) {
        const double alpha = blend == Blend::Alpha ? y / 255.0 : 1.0;
        const double w = alpha * opacity / 255.0;
        for (int x = 0; x < kWidth; ++x) {
          const size_t i = static_cast<size_t>(y) * kWidth + x;
          const uint32_t expected = Blended(texture[i], background[i], w);
          const int error = ChannelError(backScreen[i], expected);
          if (error == 0) continue;
          if (++mismatches <= 5) {
            ADD_FAILURE() << (blend == Blend::Alpha ? "Alpha" : "Opacity") << " alpha " << y
                          << " opacity " << opacity << " difference " << x - 255 << ": got "
                          << std::hex << backScreen[i] << ", expected " << expected;
          }
          worst = std::max(worst, error);
        }
      }
    }
  }
  std::cout << "worst error over every weight and difference: " << worst << " levels\n";
  RecordProperty("worst_error", worst);
  EXPECT_EQ(mismatches, 0);
}

// Two translucent layers over a background: each is blended over what the
// one before left and rounded on its own, so the overlap is the formula
// applied twice.
TEST(Compositor, StackedLayersBlendOverWhatIsBelow) {
  struct Layer {
    uint32_t pixel;  // the whole texture is this pixel
    Blend blend;
    uint8_t opacity;
  };
  struct Case {
    uint32_t background;
    Layer first;
    Layer second;
  };
  const Case cases[] = {
      {0xFF204060, {0x80F0A010, Blend::Alpha, 255}, {0xC00FFF7F, Blend::Alpha, 255}},
      {0xFF000000, {0x80FFFFFF, Blend::Alpha, 200}, {0x33FF0080, Blend::Opacity, 90}},
      {0xFFFFFFFF, {0x01000000, Blend::Opacity, 128}, {0xFE123456, Blend::Alpha, 77}},
      {0xFF7F8081, {0xFF000000, Blend::Opacity, 1}, {0x7FFFFFFF, Blend::Alpha, 254}},
  };
  constexpr int kWidth = 12, kHeight = 9;
  const Rect firstAt{1, 1, 6, 4};
  const Rect secondAt{4, 2, 5, 5};
  for (const Case& c : cases) {
    std::vector<uint32_t> first(firstAt.w * firstAt.h, c.first.pixel);
    std::vector<uint32_t> second(secondAt.w * secondAt.h, c.second.pixel);
    const Texture firstTexture{firstAt.w, firstAt.h, first.data()};
    const Texture secondTexture{secondAt.w, secondAt.h, second.data()};
    std::vector<uint32_t> backScreen(kWidth * kHeight, c.background);
    const DrawOp ops[] = {{&firstTexture, firstAt, c.first.blend, c.first.opacity},
                          {&secondTexture, secondAt, c.second.blend, c.second.opacity}};
    Composite(BackScreen{backScreen.data(), kWidth, kHeight, kWidth}, ops, 2,
              Rect{0, 0, kWidth, kHeight});

    auto weight = [](const Layer& layer) {
      const double alpha = layer.blend == Blend::Alpha ? (layer.pixel >> 24) / 255.0 : 1.0;
      return alpha * layer.opacity / 255.0;
    };
    const uint32_t overFirst = Blended(c.first.pixel, c.background, weight(c.first));
    const uint32_t overSecond = Blended(c.second.pixel, c.background, weight(c.second));
    const uint32_t overBoth = Blended(c.second.pixel, overFirst, weight(c.second));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const bool inFirst = Inside(x, firstAt.x, firstAt.w) && Inside(y, firstAt.y, firstAt.h);
        const bool inSecond =
            Inside(x, secondAt.x, secondAt.w) && Inside(y, secondAt.y, secondAt.h);
        const uint32_t expected =
            inSecond ? (inFirst ? overBoth : overSecond) : (inFirst ? overFirst : c.background);
        EXPECT_EQ(backScreen[y * kWidth + x], expected)
            << "background " << std::hex << c.background << " at (" << std::dec << x << ", " << y
            << ")";
      }
    }
  }
}

// What each kind does with the source alpha, and the operations that draw
// nothing. The texture holds every alpha the compositor treats apart (0,
// 1, 128, 254, 255).
TEST(Compositor, EachKindUsesOrIgnoresTheSourceAlpha) {
  std::vector<uint32_t> pixels = {0x00C08040, 0x01C08040, 0x80C08040, 0xFEC08040,
                                  0xFFC08040, 0x00FFFFFF, 0x80000000, 0xFF102030};
  const Texture texture{4, 2, pixels.data()};
  const Texture empty{4, 2, nullptr};
  constexpr uint32_t kBack = 0xFF305070;
  enum class Expect { Formula, Copied, Black, Unchanged };
  struct Case {
    const char* name;
    DrawOp op;
    Expect expect;
  };
  const Case cases[] = {
      {"copy ignores the alpha", {&texture, {0, 0, 4, 2}, Blend::Copy, 255}, Expect::Copied},
      {"opacity 255 copies", {&texture, {0, 0, 4, 2}, Blend::Opacity, 255}, Expect::Copied},
      {"opacity ignores the alpha", {&texture, {0, 0, 4, 2}, Blend::Opacity, 100}, Expect::Formula},
      {"alpha at full opacity", {&texture, {0, 0, 4, 2}, Blend::Alpha, 255}, Expect::Formula},
      {"alpha at part opacity", {&texture, {0, 0, 4, 2}, Blend::Alpha, 129}, Expect::Formula},
      {"clear", {nullptr, {0, 0, 4, 2}, Blend::Clear, 255}, Expect::Black},
      {"alpha at opacity 0", {&texture, {0, 0, 4, 2}, Blend::Alpha, 0}, Expect::Unchanged},
      {"opacity 0", {&texture, {0, 0, 4, 2}, Blend::Opacity, 0}, Expect::Unchanged},
      {"no texture", {nullptr, {0, 0, 4, 2}, Blend::Copy, 255}, Expect::Unchanged},
      {"a texture without pixels", {&empty, {0, 0, 4, 2}, Blend::Alpha, 255}, Expect::Unchanged},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> backScreen(8, kBack);
    Composite(BackScreen{backScreen.data(), 4, 2, 4}, &c.op, 1, Rect{0, 0, 4, 2});
    for (size_t i = 0; i < backScreen.size(); ++i) {
      const uint32_t src = pixels[i];
      double w = c.op.opacity / 255.0;
      if (c.op.blend == Blend::Alpha) w *= (src >> 24) / 255.0;
      uint32_t expected = kBack;
      if (c.expect == Expect::Formula) expected = Blended(src, kBack, w);
      if (c.expect == Expect::Copied) expected = src | kOpaque;
      if (c.expect == Expect::Black) expected = kOpaque;
      EXPECT_EQ(backScreen[i], expected) << c.name << ", pixel " << i;
    }
  }
}

// Clipping: each case draws a texture at `target` on a back screen, within
// `clip`. `drawn` is the back screen rectangle that must change, worked out by
// hand. The back screen vector ends at the last pixel of the last row (no
// padding after it), the texture's at its last pixel.
TEST(Compositor, DrawsOnlyInsideTheClipTheCanvasTheTargetAndTheTexture) {
  struct Case {
    const char* name;
    int width, height, pitch;  // the back screen
    int textureWidth, textureHeight;
    Rect target;
    Rect clip;
    Rect drawn;  // by the texture kinds; Clear fills target, clip and backScreen
  };
  constexpr Rect kAll{0, 0, 16, 12};
  const Case cases[] = {
      {"clip inside the op", 16, 12, 16, 10, 8, {2, 2, 10, 8}, {5, 4, 4, 3}, {5, 4, 4, 3}},
      {"off the left and top", 16, 12, 16, 6, 5, {-3, -2, 6, 5}, kAll, {0, 0, 3, 3}},
      {"off the right and bottom", 16, 12, 16, 6, 5, {13, 10, 6, 5}, kAll, {13, 10, 3, 2}},
      {"past every edge", 16, 12, 16, 24, 18, {-4, -3, 24, 18}, kAll, {0, 0, 16, 12}},
      {"clip over the top-left corner",
       16,
       12,
       16,
       10,
       8,
       {1, 1, 10, 8},
       {-5, -5, 10, 9},
       {1, 1, 4, 3}},
      {"clip over the bottom-right corner",
       16,
       12,
       16,
       10,
       8,
       {3, 2, 10, 8},
       {10, 8, 100, 100},
       {10, 8, 3, 2}},
      {"clip around everything",
       16,
       12,
       16,
       7,
       5,
       {-2, 9, 7, 5},
       {-1000, -1000, 5000, 5000},
       {0, 9, 5, 3}},
      {"clip reaching past INT_MAX",
       16,
       12,
       16,
       7,
       5,
       {12, -1, 7, 5},
       {-5, -5, INT_MAX, INT_MAX},
       {12, 0, 4, 4}},
      {"clip from INT_MIN, ending before the back screen",
       16,
       12,
       16,
       7,
       5,
       {3, 3, 7, 5},
       {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
       {}},
      {"target at INT_MAX", 16, 12, 16, 7, 5, {INT_MAX - 3, 0, 7, 5}, kAll, {}},
      {"target at INT_MIN", 16, 12, 16, 7, 5, {INT_MIN, INT_MIN, 7, 5}, kAll, {}},
      {"clip of no width", 16, 12, 16, 7, 5, {3, 3, 7, 5}, {3, 3, 0, 5}, {}},
      {"clip of negative size", 16, 12, 16, 7, 5, {3, 3, 7, 5}, {5, 5, -4, -4}, {}},
      {"clip outside the back screen", 16, 12, 16, 7, 5, {3, 3, 7, 5}, {16, 0, 5, 12}, {}},
      {"target just past the right", 16, 12, 16, 7, 5, {16, 3, 7, 5}, kAll, {}},
      {"target just before the left", 16, 12, 16, 7, 5, {-7, 3, 7, 5}, kAll, {}},
      {"target just past the bottom", 16, 12, 16, 7, 5, {3, 12, 7, 5}, kAll, {}},
      {"clip and target apart", 16, 12, 16, 7, 5, {8, 7, 7, 5}, {0, 0, 8, 7}, {}},
      {"target smaller than the texture", 16, 12, 16, 9, 8, {2, 2, 3, 2}, kAll, {2, 2, 3, 2}},
      {"target larger than the texture", 16, 12, 16, 4, 3, {2, 2, 9, 9}, kAll, {2, 2, 4, 3}},
      {"target of negative size", 16, 12, 16, 4, 3, {2, 2, -4, 3}, kAll, {}},
      {"pitch wider than the back screen",
       9,
       7,
       13,
       12,
       9,
       {-2, -1, 12, 9},
       {0, 0, 9, 7},
       {0, 0, 9, 7}},
      {"pitch wider, clip past the right",
       9,
       7,
       13,
       5,
       4,
       {6, 2, 5, 4},
       {5, 0, 20, 7},
       {6, 2, 3, 4}},
      {"one-pixel backScreen", 1, 1, 1, 3, 3, {-1, -1, 3, 3}, {0, 0, 1, 1}, {0, 0, 1, 1}},
  };
  struct Kind {
    Blend blend;
    uint8_t opacity;
  };
  const Kind kinds[] = {{Blend::Copy, 255},  {Blend::Clear, 255},   {Blend::Alpha, 255},
                        {Blend::Alpha, 150}, {Blend::Opacity, 100}, {Blend::Opacity, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t size = static_cast<size_t>(c.pitch) * (c.height - 1) + c.width;
    const std::vector<uint32_t> before = CanvasPixels(size);
    std::vector<uint32_t> texturePixels = TexturePixels(c.textureWidth, c.textureHeight, 99);
    const Texture texture{c.textureWidth, c.textureHeight, texturePixels.data()};

    // The texture's own pixels land in `drawn`, and no other word changes.
    std::vector<uint32_t> backScreen = before;
    const DrawOp copy{&texture, c.target, Blend::Copy, 255};
    Composite(BackScreen{backScreen.data(), c.width, c.height, c.pitch}, &copy, 1, c.clip);
    for (size_t i = 0; i < size; ++i) {
      const int x = static_cast<int>(i % c.pitch);
      const int y = static_cast<int>(i / c.pitch);
      uint32_t expected = before[i];
      if (Inside(x, c.drawn.x, c.drawn.w) && Inside(y, c.drawn.y, c.drawn.h)) {
        expected = texturePixels[(y - c.target.y) * c.textureWidth + (x - c.target.x)] | kOpaque;
      }
      ASSERT_EQ(backScreen[i], expected) << "at (" << x << ", " << y << ")";
    }

    // Every kind against the pixel-by-pixel reference.
    for (const Kind& kind : kinds) {
      backScreen = before;
      std::vector<uint32_t> expected = before;
      const DrawOp op{kind.blend == Blend::Clear ? nullptr : &texture, c.target, kind.blend,
                      kind.opacity};
      Composite(BackScreen{backScreen.data(), c.width, c.height, c.pitch}, &op, 1, c.clip);
      Reference(expected, c.width, c.height, c.pitch, {op}, c.clip);
      EXPECT_EQ(backScreen, expected) << "blend " << static_cast<int>(kind.blend) << " opacity "
                                      << static_cast<int>(kind.opacity);
    }
  }
}

// What lies under an operation that covers the clip wholly and opaquely is
// not drawn: FirstShown names that operation (by hand below), and the back screen
// equals the pixel-by-pixel reference drawing every operation, which the
// skipped ones could only have changed if they showed through.
TEST(Compositor, WhatAnOpaqueCoverHidesIsNotDrawn) {
  constexpr int kW = 16, kH = 12;
  std::vector<uint32_t> small = TexturePixels(6, 5, 7);
  std::vector<uint32_t> full = TexturePixels(kW, kH, 8);
  const Texture smallTexture{6, 5, small.data()};
  const Texture fullTexture{kW, kH, full.data()};
  const Texture empty{kW, kH, nullptr};
  const Rect all{0, 0, kW, kH};
  const DrawOp clear{nullptr, all, Blend::Clear, 255};
  const DrawOp below{&smallTexture, {3, 2, 6, 5}, Blend::Alpha, 200};
  const DrawOp over{&smallTexture, {5, 4, 6, 5}, Blend::Alpha, 255};
  const auto op = [](const Texture* t, Rect target, Blend blend, uint8_t opacity) {
    return DrawOp{t, target, blend, opacity};
  };
  struct Case {
    const char* name;
    std::vector<DrawOp> ops;
    Rect clip;
    int firstShown;
  };
  const Case cases[] = {
      {"a copy of the whole screen hides the clear",
       {clear, op(&fullTexture, all, Blend::Copy, 255), over},
       all,
       1},
      {"the last cover counts",
       {clear, op(&fullTexture, all, Blend::Copy, 255), below, clear, over},
       all,
       3},
      {"a clear of part of the screen covers a clip inside it",
       {op(&fullTexture, all, Blend::Copy, 255), below,
        op(nullptr, {2, 2, 8, 6}, Blend::Clear, 255), over},
       {3, 3, 5, 4},
       2},
      {"a clear of part of the screen does not cover a clip past it",
       {op(&fullTexture, all, Blend::Copy, 255), below,
        op(nullptr, {2, 2, 8, 6}, Blend::Clear, 255), over},
       {3, 3, 8, 4},
       0},
      {"a copy smaller than the clip covers nothing",
       {clear, below, op(&smallTexture, {3, 2, 6, 5}, Blend::Copy, 255)},
       all,
       0},
      {"a copy covers a clip inside it",
       {clear, below, op(&smallTexture, {3, 2, 6, 5}, Blend::Copy, 255), over},
       {4, 3, 4, 3},
       2},
      {"a target larger than its texture covers only the texture",
       {clear, below, op(&smallTexture, {3, 2, 12, 10}, Blend::Copy, 255)},
       {4, 3, 8, 6},
       0},
      {"opacity at full covers",
       {clear, below, op(&fullTexture, all, Blend::Opacity, 255), over},
       all,
       2},
      {"opacity below full does not",
       {clear, below, op(&fullTexture, all, Blend::Opacity, 254), over},
       all,
       0},
      {"alpha at full opacity does not",
       {clear, below, op(&fullTexture, all, Blend::Alpha, 255)},
       all,
       0},
      {"a texture with no pixels does not",
       {clear, below, op(&empty, all, Blend::Copy, 255)},
       all,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstShown(c.ops.data(), int(c.ops.size()), c.clip), c.firstShown);
    const std::vector<uint32_t> before = CanvasPixels(size_t(kW) * kH);
    std::vector<uint32_t> backScreen = before;
    std::vector<uint32_t> expected = before;
    Composite(BackScreen{backScreen.data(), kW, kH, kW}, c.ops.data(), int(c.ops.size()), c.clip);
    Reference(expected, kW, kH, kW, c.ops, c.clip);
    EXPECT_EQ(backScreen, expected);
  }
}

}  // namespace
