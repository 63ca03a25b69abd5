// Blend modes, their parameter and the transparency flag, on every
// backend: a picture with its own alpha drawn over a known opaque
// background, compared with straight-alpha blending
//   out = src * a + dst * (1 - a),  a = pictureAlpha/255 * opacity/255.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "contract_test.h"
#include "kit.h"
#include "kit_test.h"
#include "png_writer.h"

namespace {

constexpr Rgb kBack{40, 80, 160};
constexpr Rgb kFront{200, 100, 50};
constexpr int kSide = 32;
constexpr int kAt = 100;  // both pictures are drawn with their top-left here

Rgb Blend(Rgb src, Rgb dst, double a) {
  auto mix = [a](int s, int d) { return static_cast<int>(std::lround(s * a + d * (1.0 - a))); };
  return Rgb{mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b)};
}

class BlendTest : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    back = LoadBytes("back.png", png::SolidRgb(kSide, kSide, kBack.r, kBack.g, kBack.b));
  }

  // One frame: the background opaque, then the front picture with its own
  // alpha under the given blend mode and flag.
  void DrawFrame(int frontAlpha, int mode, int param, int transparent) {
    const int front = LoadBytes("front.png", png::SolidRgba(kSide, kSide, kFront.r, kFront.g,
                                                            kFront.b, static_cast<uint8_t>(frontAlpha)));
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 255), 0);
    ASSERT_EQ(DrawPicture(kAt, kAt, back, 0), 0);
    ASSERT_EQ(SetBlendMode(mode, param), 0);
    ASSERT_EQ(DrawPicture(kAt, kAt, front, transparent), 0);
  }

  // The whole front picture shows one colour, and the screen around it is untouched.
  void ExpectFrame(Rgb inside, int tolerance = 1) {
    for (const auto& [x, y] : {std::pair{kAt, kAt}, std::pair{kAt + kSide - 1, kAt},
                               std::pair{kAt + 13, kAt + 17}, std::pair{kAt + kSide - 1, kAt + kSide - 1}}) {
      EXPECT_TRUE(Near(PixelAt(x, y), inside, tolerance)) << "at (" << x << ", " << y << ")";
    }
    EXPECT_TRUE(Near(PixelAt(kAt - 1, kAt), Rgb{})) << "left of the picture";
    EXPECT_TRUE(Near(PixelAt(kAt, kAt + kSide), Rgb{})) << "below the picture";
  }

  int back = -1;
};

struct BlendCase {
  const char* name;
  int frontAlpha;
  int mode;
  int param;
  int transparent;
  double a;  // the front colour's share in the result
};

TEST_F(BlendTest, MatchesStraightAlphaBlending) {
  const BlendCase cases[] = {
      // Alpha blending honouring the picture's alpha, scaled by the opacity.
      {"opaque picture at full opacity", 255, kBlendAlpha, 255, 1, 1.0},
      {"half alpha at full opacity", 128, kBlendAlpha, 255, 1, 128 / 255.0},
      {"opaque picture at half opacity", 255, kBlendAlpha, 128, 1, 128 / 255.0},
      {"half alpha at half opacity", 128, kBlendAlpha, 128, 1, 128 / 255.0 * 128 / 255.0},
      {"quarter alpha at 200", 64, kBlendAlpha, 200, 1, 64 / 255.0 * 200 / 255.0},
      {"clear picture at full opacity", 0, kBlendAlpha, 255, 1, 0.0},
      {"opacity 0", 255, kBlendAlpha, 0, 1, 0.0},
      // Flag 0 ignores the picture's alpha: its colours at the opacity alone.
      {"flag 0, half alpha at full opacity", 128, kBlendAlpha, 255, 0, 1.0},
      {"flag 0, half alpha at half opacity", 128, kBlendAlpha, 128, 0, 128 / 255.0},
      {"flag 0, clear picture at half opacity", 0, kBlendAlpha, 128, 0, 128 / 255.0},
      {"flag 0, opaque picture at 77", 255, kBlendAlpha, 77, 0, 77 / 255.0},
      // No blending: the parameter is ignored.
      {"mode 0, flag 0 copies", 128, kBlendNone, 50, 0, 1.0},
      {"mode 0, flag 0 copies a clear picture", 0, kBlendNone, 0, 0, 1.0},
      {"mode 0, flag 1 honours the picture's alpha", 128, kBlendNone, 50, 1, 128 / 255.0},
      {"mode 0, flag 1, clear picture", 0, kBlendNone, 255, 1, 0.0},
  };
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    DrawFrame(c.frontAlpha, c.mode, c.param, c.transparent);
    ExpectFrame(Blend(kFront, kBack, c.a));
    ASSERT_EQ(FlipScreen(), 0);
  }
}

TEST_F(BlendTest, ParameterIsClampedToByteRange) {
  constexpr int kFrontAlpha = 200;
  const struct {
    int param;
    int clamped;
  } cases[] = {{255, 255}, {256, 255}, {1000, 255}, {0, 0}, {-1, 0}, {-50, 0}, {128, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "parameter " << c.param);
    for (int transparent : {0, 1}) {
      DrawFrame(kFrontAlpha, kBlendAlpha, c.param, transparent);
      const double pictureShare = transparent ? kFrontAlpha / 255.0 : 1.0;
      // Exactly: each blend is rounded once, and a parameter clamped to 1
      // instead of 0 would differ by a level.
      ExpectFrame(Blend(kFront, kBack, pictureShare * c.clamped / 255.0), 0);
      ASSERT_EQ(FlipScreen(), 0);
    }
  }
}

TEST_F(BlendTest, ModeStaysUntilTheNextCall) {
  const int front = LoadBytes("front.png", png::SolidRgba(kSide, kSide, kFront.r, kFront.g,
                                                          kFront.b, 255));
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
  ASSERT_EQ(DrawPicture(0, 0, back, 0), 0);
  ASSERT_EQ(DrawPicture(200, 0, back, 0), 0);
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  ASSERT_EQ(DrawPicture(0, 0, front, 1), 0);
  ASSERT_EQ(DrawPicture(200, 0, front, 1), 0);  // still at 128
  const Rgb half = Blend(kFront, kBack, 128 / 255.0);
  EXPECT_TRUE(Near(PixelAt(5, 5), half));
  EXPECT_TRUE(Near(PixelAt(205, 5), half));
}

TEST_F(BlendTest, UnknownModeIsRefusedAndKeepsTheCurrentOne) {
  const int front = LoadBytes("front.png", png::SolidRgba(kSide, kSide, kFront.r, kFront.g,
                                                          kFront.b, 255));
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 128), 0);
  StartStderrCapture();
  EXPECT_EQ(SetBlendMode(7, 255), -1);
  const auto lines = StopStderrCapture();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u) << lines[0];
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(DrawPicture(0, 0, front, 1), 0);
  EXPECT_TRUE(Near(PixelAt(5, 5), Blend(kFront, Rgb{}, 128 / 255.0)));
}

}  // namespace
