// The limits of the configuration calls (platform/core/config.cpp), at
// their edges: no window needed, the core alone.
#include <gtest/gtest.h>

#include "core/config.h"
#include "kit.h"

namespace {

// A side of the drawing area may be as large as kMaxScreenSide (16384), the
// largest a picture may have too; one more is refused with one line. The
// kit's own tests ask for 800 x 600 and refuse 20000: an off-by-one at the
// limit passed them.
TEST(ConfigurationLimits, TheLargestSideIsAllowedAndOneMoreRefused) {
  ASSERT_EQ(kMaxScreenSide, 16384);
  const struct {
    int width, height;
    int want;
  } kCases[] = {
      {16384, 600, 0},  {800, 16384, 0},  {16384, 16384, 0},
      {16385, 600, -1}, {800, 16385, -1}, {16385, 16385, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(SetScreenMode(c.width, c.height, 16, 60), c.want);
    if (c.want == 0) {
      EXPECT_EQ(Config().width, c.width);
      EXPECT_EQ(Config().height, c.height);
    }
  }
  // Back to the programs' mode.
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  EXPECT_EQ(Config().width, 800);
  EXPECT_EQ(Config().height, 600);
}

}  // namespace
