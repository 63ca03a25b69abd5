// Skipping the present of an unchanged screen: a screen drawn with the same
// operations as the one before is not presented again; any change, an
// expose, or a screen too long to compare is.
#include <gtest/gtest.h>

#include "kit.h"
#include "support.h"
#include "window.h"

namespace {

// What the test draws for one screen, like the programs' frames: cleared, a
// background, a translucent box and a label. Each field is one thing that
// can change between two screens.
struct Scene {
  bool clear = true;
  int picture = 0;  // index into the test's handles
  int x = 50;
  int opacity = 128;
  int transparent = 1;
  const char* text = "abc";
  int colour = 0xFFFF;
};

class IdleSkipTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    back = LoadBytes("back.png", png::SolidRgb(64, 64, 40, 80, 160));
    // Two pictures with the same content: a change of handle still counts.
    boxes[0] = LoadBytes("box.png", png::SolidRgba(32, 16, 200, 100, 50, 200));
    boxes[1] = LoadBytes("box.png", png::SolidRgba(32, 16, 200, 100, 50, 200));
  }

  // Draws the scene and flips; true when the screen was presented.
  bool Flip(const Scene& f) {
    const long before = TestPresentCount();
    if (f.clear) {
      EXPECT_EQ(ClearDrawTarget(), 0);
    }
    EXPECT_EQ(SetBlendMode(kBlendNone, 0), 0);
    EXPECT_EQ(DrawPicture(0, 0, back, 0), 0);
    EXPECT_EQ(SetBlendMode(kBlendAlpha, f.opacity), 0);
    EXPECT_EQ(DrawPicture(f.x, 20, boxes[f.picture], f.transparent), 0);
    EXPECT_EQ(DrawString(10, 10, f.text, f.colour, 0), 0);
    EXPECT_EQ(FlipScreen(), 0);
    return TestPresentCount() - before == 1;
  }

  int back = -1;
  int boxes[2] = {-1, -1};
};

TEST_F(IdleSkipTest, OnlyAChangedFrameIsPresentedAgain) {
  const Scene same;
  auto with = [&same](auto change) {
    Scene f = same;
    change(f);
    return f;
  };
  const struct {
    const char* step;
    Scene scene;
    bool presented;
  } steps[] = {
      {"the first frame", same, true},
      {"the same frame", same, false},
      {"and again", same, false},
      {"opacity 127", with([](Scene& f) { f.opacity = 127; }), true},
      {"opacity 127 again", with([](Scene& f) { f.opacity = 127; }), false},
      {"back to 128", same, true},
      {"moved one pixel", with([](Scene& f) { f.x = 51; }), true},
      {"another text", with([](Scene& f) { f.text = "abd"; }), true},
      {"another text colour", with([](Scene& f) { f.colour = 0xF800; }), true},
      {"another picture with the same pixels", with([](Scene& f) { f.picture = 1; }), true},
      {"the transparency flag off", with([](Scene& f) { f.transparent = 0; }), true},
      {"the first frame again", same, true},
      {"unchanged", same, false},
      {"not starting with a clear", with([](Scene& f) { f.clear = false; }), true},
      {"not starting with a clear, again", with([](Scene& f) { f.clear = false; }), true},
      {"cleared once more", same, true},
      {"unchanged once more", same, false},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(Flip(s.scene), s.presented) << s.step;
  }
}

TEST_F(IdleSkipTest, ExposedWindowIsPresentedAgain) {
  const Scene same;
  ASSERT_TRUE(Flip(same));
  ASSERT_FALSE(Flip(same));
  TestHeadlessExpose();
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_TRUE(Flip(same));
  EXPECT_FALSE(Flip(same));
}

TEST_F(IdleSkipTest, EmptyAndClearOnlyFrames) {
  long before = TestPresentCount();
  ASSERT_EQ(FlipScreen(), 0);  // nothing drawn: does not start with a clear
  ASSERT_EQ(FlipScreen(), 0);
  EXPECT_EQ(TestPresentCount() - before, 2);
  before = TestPresentCount();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FlipScreen(), 0);
  }
  EXPECT_EQ(TestPresentCount() - before, 1);
}

// More operations than a frame records are drawn at once; the frame still
// shows all of them and, not being comparable, is always presented.
TEST_F(IdleSkipTest, FrameWithManyOperationsIsDrawnWhole) {
  constexpr int kPictures = 300;
  const int dot = LoadBytes("dot.png", png::SolidRgb(1, 1, 255, 255, 0));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const long before = TestPresentCount();
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    for (int i = 0; i < kPictures; ++i) ASSERT_EQ(DrawPicture(2 * i, 300, dot, 0), 0);
    for (int i : {0, 1, 150, 255, 256, 299}) {
      EXPECT_TRUE(Near(PixelAt(2 * i, 300), Rgb{255, 255, 0})) << "picture " << i;
      EXPECT_TRUE(Near(PixelAt(2 * i + 1, 300), Rgb{})) << "between pictures " << i;
    }
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(TestPresentCount() - before, 1);
  }
}

}  // namespace
