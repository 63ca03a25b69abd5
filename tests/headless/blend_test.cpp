// Blending in the kit's compositor, swept over every alpha
// (the blend modes, their parameter and the transparency flag are the
// contract suite's, tests/contract/blend_test.cpp, run on every backend).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kit.h"
#include "support.h"

// Every picture alpha, at opacities across the range, over backgrounds of
// many colours, once as one translucent layer and once as two stacked ones.
// Each blend is compared with the straight-alpha formula, rounded once a
// layer:  round(src * a * op / 255^2 + dst * (1 - a * op / 255^2)).
// The picture is 256 pixels wide, its alpha the column; every pixel of the
// three pictures has its own colour, so channels, alphas and backgrounds mix.
class BlendSweepTest : public KitTest {
 protected:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 6;

  // A colour channel that differs by pixel and by picture (`salt`).
  static uint8_t Channel(int x, int y, int channel, int salt) {
    return static_cast<uint8_t>((x * (37 + 14 * channel) + y * 91 + salt * 53 + channel * 71) % 256);
  }
  // The alpha of a layer: the column, running up or down.
  static uint8_t Alpha(int x, bool rising) { return static_cast<uint8_t>(rising ? x : 255 - x); }

  int Picture(const char* name, int salt, bool withAlpha, bool rising) {
    std::vector<std::vector<uint8_t>> rows(kHeight);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) rows[size_t(y)].push_back(Channel(x, y, c, salt));
        if (withAlpha) rows[size_t(y)].push_back(Alpha(x, rising));
      }
    }
    return LoadBytes(name, png::Encode(kWidth, kHeight, 8, withAlpha ? png::kRgba : png::kRgb, rows));
  }

  static int Mix(int src, int dst, int weight) {  // weight = a * op, out of 255^2
    return static_cast<int>(std::lround((src * weight + dst * (65025.0 - weight)) / 65025.0));
  }
};

TEST_F(BlendSweepTest, EveryAlphaAndOpacityRoundsOnceALayer) {
  const int back = Picture("back.png", 0, false, true);
  const int lower = Picture("lower.png", 1, true, true);
  const int upper = Picture("upper.png", 2, true, false);
  const struct {
    const char* name;
    int lowerTransparent;  // 0: the picture's alpha ignored
    bool stacked;          // the upper layer drawn too
  } kLayers[] = {
      {"one layer, its alpha honoured", 1, false},
      {"one layer, its alpha ignored", 0, false},
      {"two stacked layers", 1, true},
  };
  const int kOpacities[] = {0, 1, 2, 64, 127, 128, 129, 200, 253, 254, 255};
  const int tolerance = 1;
  int worst = 0;
  for (const auto& layers : kLayers) {
    for (int opacity : kOpacities) {
      SCOPED_TRACE(testing::Message() << layers.name << ", opacity " << opacity);
      const int upperOpacity = 255 - opacity / 2;
      ASSERT_EQ(ClearDrawTarget(), 0);
      ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
      ASSERT_EQ(DrawPicture(0, 0, back, 0), 0);
      ASSERT_EQ(SetBlendMode(kBlendAlpha, opacity), 0);
      ASSERT_EQ(DrawPicture(0, 0, lower, layers.lowerTransparent), 0);
      if (layers.stacked) {
        ASSERT_EQ(SetBlendMode(kBlendAlpha, upperOpacity), 0);
        ASSERT_EQ(DrawPicture(0, 0, upper, 1), 0);
      }
      std::vector<uint32_t> got(size_t(kWidth) * kHeight);
      ASSERT_EQ(TestReadPixels(0, 0, kWidth, kHeight, got.data()), 0);
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          const int lowerWeight = (layers.lowerTransparent ? Alpha(x, true) : 255) * opacity;
          const int upperWeight = Alpha(x, false) * upperOpacity;
          const uint32_t pixel = got[size_t(y) * kWidth + size_t(x)];
          for (int c = 0; c < 3; ++c) {
            int want = Mix(Channel(x, y, c, 1), Channel(x, y, c, 0), lowerWeight);
            if (layers.stacked) want = Mix(Channel(x, y, c, 2), want, upperWeight);
            const int have = static_cast<int>((pixel >> (16 - 8 * c)) & 0xFF);
            worst = std::max(worst, std::abs(have - want));
            if (std::abs(have - want) > tolerance && ++wrong <= 3) {
              ADD_FAILURE() << "at (" << x << ", " << y << ") channel " << c << ": " << have
                            << ", want " << want;
            }
          }
        }
      }
      EXPECT_EQ(wrong, 0);
      ASSERT_EQ(FlipScreen(), 0);
    }
  }
  RecordProperty("worst_error", worst);
  std::printf("worst error: %d\n", worst);
}
