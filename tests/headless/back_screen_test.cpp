// The back screen: clearing fills it with black, and it is the only draw
// target there is.
#include <gtest/gtest.h>

#include <cstdint>

#include "kit.h"
#include "support.h"

namespace {

TEST_F(KitTest, ClearFillsWithBlackOverAnything) {
  const int white = LoadBytes("white.png", png::SolidRgb(800, 600, 255, 255, 255));
  ASSERT_EQ(DrawPicture(0, 0, white, 0), 0);
  ASSERT_EQ(ClearDrawTarget(), 0);
  for (uint32_t pixel : ReadScreen()) {
    ASSERT_TRUE(Near(Channels(pixel), Rgb{}));
  }
}

TEST_F(KitTest, OnlyTheBackScreenIsADrawTarget) {
  EXPECT_EQ(SetDrawTarget(kBackScreen), 0);
  StartStderrCapture();
  for (int target : {0, -1, -3, 1}) EXPECT_EQ(SetDrawTarget(target), -1) << target;
  EXPECT_EQ(StopStderrCapture().size(), 4u);
}

}  // namespace
