// Damage: a frame equal to the one on screen sends nothing; one that
// differs in some operations redraws and sends only where those operations
// were and are, where the backend sends rectangles (else the whole frame),
// at one to one and at a desktop scale of 2. What the window shows
// afterwards must equal a whole redraw of the same operations, over a
// table of the transitions the programs make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "damage_pictures.h"
#include "contract_test.h"
#include "kit.h"
#include "kit_test.h"
#include "png_writer.h"
#include "stimulus.h"

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr long kWholeScreen = long(kWidth) * kHeight;
using damage_pictures::kBoxHeight;
using damage_pictures::kBoxWidth;

// What the test draws for one screen of a choice panel: the background, then
// maybe the panel (two boxes from one picture at their opacities, two labels
// over them).
struct Point {
  int x, y;
};

struct PanelScene {
  bool panel = true;
  int opacity[2] = {128, 128};
  const char* labels[2] = {"F1: choice one", "choice 2"};
  Point box1 = {50, 200};
};

class DamageTest : public ContractTest {
 protected:
  void SetUp() override {
    ContractTest::SetUp();
    back = LoadBytes("back.png", damage_pictures::Background(kWidth, kHeight));
    box = LoadBytes("box.png", damage_pictures::Box());
  }

  void Flip(const PanelScene& f) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    ASSERT_EQ(DrawPicture(0, 0, back, 0), 0);
    if (f.panel) {
      const Point corners[2] = {f.box1, {50, 250}};
      for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(SetBlendMode(kBlendAlpha, f.opacity[i]), 0);
        ASSERT_EQ(DrawPicture(corners[i].x, corners[i].y, box, 1), 0);
      }
      ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
      ASSERT_EQ(DrawString(70, 220, f.labels[0], 0xFFFF, 0), 0);
      ASSERT_EQ(DrawString(70, 270, f.labels[1], 0xFFFF, 0), 0);
    }
    ASSERT_EQ(FlipScreen(), 0);
  }

  // What the window shows, read from its own pixels: where only rectangles
  // are sent, it keeps every pixel not redrawn.
  std::vector<uint32_t> Window() { return stimulus::ShownScreen(); }

  void Expose() {
    stimulus::Expose();
    ASSERT_EQ(ProcessMessage(), 0);
  }

  int back = -1;
  int box = -1;
};

// "12 pixels differ, first at (x, y)", or empty when none do; screens
// `width` pixels wide.
std::string Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                        int width = kWidth) {
  if (a.size() != b.size()) {
    return std::to_string(a.size()) + " pixels against " + std::to_string(b.size());
  }
  long count = 0;
  size_t first = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF) && count++ == 0) first = i;
  }
  if (count == 0) return "";
  return std::to_string(count) + " pixels differ, first at (" +
         std::to_string(first % size_t(width)) + ", " + std::to_string(first / size_t(width)) + ")";
}

PanelScene With(void (*change)(PanelScene&)) {
  PanelScene f;
  change(f);
  return f;
}

struct Transition {
  const char* name;
  PanelScene from;
  PanelScene to;
  bool whole;  // not matched operation for operation: drawn and sent whole
};

const Transition kTransitions[] = {
    {"hover into box 1", {}, With([](PanelScene& f) { f.opacity[0] = 255; }), false},
    {"hover out of box 1", With([](PanelScene& f) { f.opacity[0] = 255; }), {}, false},
    {"hover from box 1 to box 2", With([](PanelScene& f) { f.opacity[0] = 255; }),
     With([](PanelScene& f) { f.opacity[1] = 255; }), false},
    {"F1 to F2: both labels", {},
     With([](PanelScene& f) { f.labels[0] = "F2: choice one", f.labels[1] = "choice 2 is longer"; }),
     false},
    {"label 2 gets shorter", With([](PanelScene& f) { f.labels[1] = "choice 2 is longer"; }),
     With([](PanelScene& f) { f.labels[1] = "c2"; }), false},
    {"box 1 moved off the left edge", {}, With([](PanelScene& f) { f.box1 = {-300, 200}; }), false},
    {"box 1 moved off the bottom right corner", {},
     With([](PanelScene& f) { f.box1 = {500, 580}; }), false},
    {"box 1 moved wholly off the screen and back",
     With([](PanelScene& f) { f.box1 = {900, 700}; }), {}, false},
    {"the panel appears", With([](PanelScene& f) { f.panel = false; }), {}, true},
    {"the panel goes", {}, With([](PanelScene& f) { f.panel = false; }), true},
};

TEST_F(DamageTest, DamageRedrawEqualsAWholeRedraw) {
  const bool lean = stimulus::SendsRectangles();
  for (const Transition& t : kTransitions) {
    SCOPED_TRACE(t.name);
    Flip(t.from);
    const std::vector<uint32_t> before = lean ? Window() : std::vector<uint32_t>{};
    Flip(t.to);
    const long sent = TestLastPresentPixels();
    if (!lean) {
      EXPECT_EQ(sent, kWholeScreen) << "whole frames are presented";
      continue;
    }
    if (t.whole) {
      EXPECT_EQ(sent, kWholeScreen);
    } else {
      EXPECT_GT(sent, 0);
      EXPECT_LT(sent, kWholeScreen / 2) << "only the changed operations' rectangles";
    }
    const std::vector<uint32_t> damaged = Window();
    // The same operations drawn whole, after an expose.
    Expose();
    Flip(t.to);
    EXPECT_EQ(TestLastPresentPixels(), kWholeScreen) << "an expose redraws whole";
    const std::vector<uint32_t> whole = Window();
    EXPECT_FALSE(Differences(before, whole).empty()) << "the transition changes nothing";
    EXPECT_EQ(Differences(damaged, whole), "");
  }
}

// The damage of a hover is the box's own rectangle: the rest of the window
// is neither redrawn nor sent (where rectangles are sent at all).
TEST_F(DamageTest, HoverSendsOnlyTheBox) {
  const long box = long(kBoxWidth) * kBoxHeight;
  const bool rects = stimulus::SendsRectangles();
  Flip(PanelScene{});
  EXPECT_EQ(TestLastPresentPixels(), kWholeScreen) << "the first frame is sent whole";
  Flip(With([](PanelScene& f) { f.opacity[0] = 255; }));
  EXPECT_EQ(TestLastPresentPixels(), rects ? box : kWholeScreen);
  Flip(With([](PanelScene& f) { f.opacity[1] = 255; }));
  EXPECT_EQ(TestLastPresentPixels(), rects ? box * 2 : kWholeScreen) << "both boxes changed";
}

// At a desktop scale of 2 the drawing area is shown in 2 x 2 blocks, and a
// change still sends only its damaged rectangles, scaled (where rectangles
// are sent at all): a hover sends the same share of the window as its box
// has of the drawing area, however the backend counts the pixels it sends.
// The window then shows the frame, every pixel a 2 x 2 block.
class DamageAtScaleTwoTest : public DamageTest {
 protected:
  static constexpr int kScale = 2;

  void SetUp() override {
    DamageTest::SetUp();
    stimulus::ShowAtScale(kScale);
    ASSERT_FALSE(HasFailure()) << "the window cannot be shown at scale " << kScale;
    ASSERT_EQ(ProcessMessage(), 0);  // the kit hears of the window's new size
  }

  // The scale is put back before the kit ends: a browser's outlives it.
  void TearDown() override {
    stimulus::ShowAtScale(1);
    DamageTest::TearDown();
  }

  // The back screen (the frame on screen after a flip), every pixel made a
  // block of kScale x kScale.
  static std::vector<uint32_t> Scaled(const std::vector<uint32_t>& area) {
    std::vector<uint32_t> out(area.size() * kScale * kScale);
    const size_t outWidth = size_t(kWidth) * kScale;
    for (size_t y = 0; y < size_t(kHeight) * kScale; ++y) {
      for (size_t x = 0; x < outWidth; ++x) {
        out[y * outWidth + x] = area[(y / kScale) * kWidth + x / kScale] & 0xFFFFFF;
      }
    }
    return out;
  }
};

TEST_F(DamageAtScaleTwoTest, HoverSendsOnlyTheBoxScaled) {
  const long box = long(kBoxWidth) * kBoxHeight;
  const bool rects = stimulus::SendsRectangles();
  // The window as it must show the frame just flipped. Reading the back
  // screen has the next flip draw and send it whole: read after a frame's
  // present only, never between the two flips of a transition.
  auto expectShownScaled = []() {
    int width = 0, height = 0;
    const std::vector<uint32_t> shown = stimulus::ShownWindow(&width, &height);
    ASSERT_EQ(width, kWidth * kScale);
    ASSERT_EQ(height, kHeight * kScale);
    EXPECT_EQ(Differences(shown, Scaled(ReadScreen()), width), "");
  };
  // The first frame at the new size is sent whole: what the whole window
  // costs, as the backend counts the pixels it sends.
  Flip(PanelScene{});
  const long whole = TestLastPresentPixels();
  ASSERT_GT(whole, 0);
  expectShownScaled();
  const struct {
    const char* name;
    PanelScene from;
    PanelScene to;
    long boxes;  // boxes changed
  } cases[] = {
      {"hover into box 1", {}, With([](PanelScene& f) { f.opacity[0] = 255; }), 1},
      {"hover from box 1 to box 2", With([](PanelScene& f) { f.opacity[0] = 255; }),
       With([](PanelScene& f) { f.opacity[1] = 255; }), 2},
      {"hover out of box 2", With([](PanelScene& f) { f.opacity[1] = 255; }), {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Flip(c.from);
    Flip(c.to);
    const long sent = TestLastPresentPixels();
    if (rects) {
      EXPECT_EQ(sent * kWholeScreen, c.boxes * box * whole)
          << sent << " sent, " << whole << " for the whole window: only the boxes' share";
    } else {
      EXPECT_EQ(sent, whole) << "whole frames are presented";
    }
    expectShownScaled();
  }
}

// A frame equal to the one on screen is not sent at all; a small picture
// moved sends its old and its new place.
TEST_F(DamageTest, AnEqualFrameSendsNothingAndAMoveItsTwoPlaces) {
  const int small = LoadBytes("small.png", png::SolidRgba(20, 10, 0, 0, 255, 255));
  auto flip = [&](int x) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(x, 100, small, 1), 0);
    ASSERT_EQ(FlipScreen(), 0);
  };
  flip(100);
  const long presents = TestPresentCount();
  flip(100);
  EXPECT_EQ(TestPresentCount(), presents) << "the same frame again was sent";
  flip(104);  // moved 4 pixels: the old and the new place, 24 x 10 in all
  EXPECT_EQ(TestPresentCount(), presents + 1);
  EXPECT_EQ(TestLastPresentPixels(), stimulus::SendsRectangles() ? 24 * 10 : kWholeScreen);
}

}  // namespace
