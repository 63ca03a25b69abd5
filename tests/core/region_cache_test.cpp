// The region cache on its own (core/region_cache.h), with textures of the
// test's own, so that a texture's content can change at the same address as
// a texture destroyed and another made in its place would. After every flip
// the back screen must equal the frame composited whole, the reference.
#include "core/region_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/compositor.h"

namespace {

constexpr int kW = 64, kH = 48;

std::vector<uint32_t> Pixels(int width, int height, uint32_t seed, uint32_t alpha) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  uint32_t state = seed;
  for (uint32_t& pixel : pixels) {
    state = state * 1664525u + 1013904223u;
    pixel = (alpha << 24) | (state >> 8);
  }
  return pixels;
}

class RegionCacheCore : public testing::Test {
 protected:
  void TearDown() override { RegionCacheEnd(); }

  // The programs' panel in small: a clear, an opaque background, two
  // translucent boxes one above the other, the lit one at full opacity.
  std::vector<DrawOp> Frame(int lit) const {
    const Rect all{0, 0, kW, kH};
    return {DrawOp{nullptr, all, Blend::Clear, 255}, DrawOp{&background, all, Blend::Copy, 255},
            DrawOp{&box, {4, 10, 40, 8}, Blend::Alpha, uint8_t(lit == 0 ? 255 : 128)},
            DrawOp{&box, {4, 18, 40, 8}, Blend::Alpha, uint8_t(lit == 1 ? 255 : 128)}};
  }

  std::vector<uint32_t> Whole(const std::vector<DrawOp>& ops) const {
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    Composite(BackScreen{pixels.data(), kW, kH, kW}, ops.data(), int(ops.size()),
              Rect{0, 0, kW, kH});
    return pixels;
  }

  // A flip from the frame on screen to `next`, drawn as damage in the
  // rectangle of both boxes as the flip does: copied back or drawn.
  bool Flip(const std::vector<DrawOp>& shown, const std::vector<DrawOp>& next) {
    const Rect damage{4, 10, 40, 16};
    const BackScreen target{backScreen.data(), kW, kH, kW};
    const bool restored = RegionCacheRestore(target, shown.data(), int(shown.size()), next.data(),
                                             int(next.size()), damage);
    if (!restored) Composite(target, next.data(), int(next.size()), damage);
    return restored;
  }

  std::vector<uint32_t> backgroundPixels = Pixels(kW, kH, 1, 255);
  std::vector<uint32_t> boxPixels = Pixels(40, 8, 2, 200);
  Texture background{kW, kH, backgroundPixels.data()};
  Texture box{40, 8, boxPixels.data()};
  std::vector<uint32_t> backScreen;
};

TEST_F(RegionCacheCore, AStateThatComesBackIsCopiedBackAsItWasDrawn) {
  backScreen = Whole(Frame(0));
  // The second frame is new, the third comes back (the second is kept
  // then); from the fourth on, each is copied back.
  const bool restoredExpected[] = {false, false, true, true, true, true};
  int shown = 0;
  for (const bool expected : restoredExpected) {
    const int next = 1 - shown;
    SCOPED_TRACE(testing::Message() << "to box " << next << " lit");
    EXPECT_EQ(Flip(Frame(shown), Frame(next)), expected);
    ASSERT_EQ(backScreen, Whole(Frame(next)));
    shown = next;
  }
}

// A texture destroyed is forgotten: a texture made later at the same address
// with other pixels names operations equal to the old ones byte for byte,
// and must be drawn, not taken for the state kept. As in the kit, the
// texture is destroyed only once the frame on screen no longer names it.
TEST_F(RegionCacheCore, ATextureForgottenIsNotTakenForItsSuccessorAtTheSameAddress) {
  const std::vector<DrawOp> panel = Frame(0);
  const std::vector<DrawOp> hidden(panel.begin(), panel.begin() + 2);  // no boxes
  backScreen = Whole(Frame(0));
  Flip(Frame(0), Frame(1));
  Flip(Frame(1), Frame(0));  // box 1 lit is kept
  Flip(Frame(0), hidden);
  ASSERT_EQ(backScreen, Whole(hidden));
  RegionCacheForget(&box);
  boxPixels = Pixels(40, 8, 3, 90);  // the texture made in its place
  box.pixels = boxPixels.data();
  Flip(hidden, Frame(0));
  ASSERT_EQ(backScreen, Whole(Frame(0)));
  EXPECT_FALSE(Flip(Frame(0), Frame(1))) << "copied back what a texture destroyed drew";
  EXPECT_EQ(backScreen, Whole(Frame(1)));
}

}  // namespace
