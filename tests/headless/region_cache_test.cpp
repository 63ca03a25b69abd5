// Regions kept as they were drawn (core/region_cache.h): a frame that brings
// a region back to a state it had shortly before copies it in instead of
// drawing it. After every flip the window must show what a whole redraw of
// the same frame shows, whatever was kept: a pointer going back and forth
// between the two boxes, a third state in between, and texts drawn again in
// another font size, whose textures are new but may sit where the old ones
// were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "damage_pictures.h"
#include "kit.h"
#include "kit_test.h"
#include "support.h"
#include "window.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr long kWholeScreen = long(kWidth) * kHeight;

// One screen of the panel: which box is lit, and the labels' colour.
struct Panel {
  const char* name;
  int lit;  // 0 or 1; -1: neither
  int labelColor;
};

class RegionCacheTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    back = LoadBytes("back.png", damage_pictures::Background(kWidth, kHeight));
    box = LoadBytes("box.png", damage_pictures::Box());
    ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up events
  }

  void Flip(const Panel& panel) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    ASSERT_EQ(DrawPicture(0, 0, back, 0), 0);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(SetBlendMode(kBlendAlpha, panel.lit == i ? 255 : 128), 0);
      ASSERT_EQ(DrawPicture(50, 200 + 50 * i, box, 1), 0);
    }
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    // One text for both labels: one texture a colour.
    ASSERT_EQ(DrawString(70, 220, "choice", panel.labelColor, 0), 0);
    ASSERT_EQ(DrawString(70, 270, "choice", panel.labelColor, 0), 0);
    ASSERT_EQ(FlipScreen(), 0);
  }

  static std::vector<uint32_t> Window() {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    EXPECT_EQ(TestHeadlessReadWindow(pixels.data(), &width, &height), 0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    return pixels;
  }

  // The panel drawn whole: the window's content lost first, so nothing of
  // what it showed or of what was kept is used.
  std::vector<uint32_t> DrawnWhole(const Panel& panel) {
    TestHeadlessWipeWindow(0x000000);
    TestHeadlessExpose();
    EXPECT_EQ(ProcessMessage(), 0);
    Flip(panel);
    EXPECT_EQ(TestLastPresentPixels(), kWholeScreen) << "an expose redraws whole";
    return Window();
  }

  // Flips through the panels in order, each as damage after the one
  // before; after each, the window equals that panel drawn whole.
  void FlipThrough(const std::vector<Panel>& order, const std::vector<std::vector<uint32_t>>& whole,
                   const std::vector<Panel>& panels) {
    for (const Panel& panel : order) {
      SCOPED_TRACE(panel.name);
      Flip(panel);
      ASSERT_LT(TestLastPresentPixels(), kWholeScreen / 2) << "drawn as damage";
      size_t index = 0;
      while (std::string(panels[index].name) != panel.name) ++index;
      const std::vector<uint32_t> shown = Window();
      long differ = 0;
      for (size_t i = 0; i < shown.size(); ++i) {
        differ += (shown[i] & 0xFFFFFF) != (whole[index][i] & 0xFFFFFF);
      }
      ASSERT_EQ(differ, 0) << "pixels unlike the panel drawn whole";
    }
  }

  int back = -1;
  int box = -1;
};

TEST_F(RegionCacheTest, GoingBackAndForthShowsWhatAWholeRedrawShows) {
  const std::vector<Panel> panels = {
      {"upper lit", 0, 0xFFFF}, {"lower lit", 1, 0xFFFF}, {"neither lit", -1, 0xFFFF}};
  std::vector<std::vector<uint32_t>> whole;
  for (const Panel& panel : panels) whole.push_back(DrawnWhole(panel));
  ASSERT_NE(whole[0], whole[1]);

  const long restoredBefore = TestRegionsRestored();
  // Each change is the rectangle of both boxes, or of the box that changed.
  FlipThrough({panels[0], panels[1], panels[0], panels[1], panels[0], panels[2], panels[0],
               panels[2], panels[0], panels[1], panels[0], panels[1]},
              whole, panels);
  EXPECT_GE(TestRegionsRestored() - restoredBefore, 4)
      << "the states that came back were copied back, not drawn";
}

// The labels' textures are made again (the text cache emptied by a change
// of font size and back): the one of the state kept is destroyed, and the
// texture of a new colour, of the same size, may take its place in memory.
// The frame that names it is then equal byte for byte to the state kept,
// and must show the new colour all the same.
TEST_F(RegionCacheTest, ATextureMadeAgainIsNotTakenForTheOneKept) {
  const Panel dim{"dim labels", 0, MakeColor(90, 90, 90)};
  const Panel bright{"bright labels", 0, MakeColor(255, 255, 255)};
  const Panel red{"red labels", 0, MakeColor(255, 0, 0)};
  // Only the labels change: their rectangles are kept and copied back.
  Flip(dim);
  for (int i = 0; i < 4; ++i) {
    Flip(bright);
    Flip(dim);
  }
  EXPECT_GT(TestRegionsRestored(), 0) << "nothing kept: this case would not test the keeping";

  ASSERT_EQ(SetFontSize(24), 0);
  ASSERT_EQ(SetFontSize(16), 0);
  Flip(red);
  ASSERT_LT(TestLastPresentPixels(), kWholeScreen / 2) << "drawn as damage";
  const std::vector<uint32_t> shown = Window();
  const std::vector<uint32_t> whole = DrawnWhole(red);
  long differ = 0;
  for (size_t i = 0; i < shown.size(); ++i)
    differ += (shown[i] & 0xFFFFFF) != (whole[i] & 0xFFFFFF);
  EXPECT_EQ(differ, 0) << "pixels unlike the frame drawn whole";
}

}  // namespace
