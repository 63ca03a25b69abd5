// The real `practice` and `practice_fixed` executables in an X window: keys,
// pointer, exits, missing pictures, and redrawing of an idle screen. Each test
// runs the program in a fresh temporary folder holding a copy of pic/ and
// compares what the window shows with screens computed from the pictures.
#include <X11/keysym.h>

#include <iterator>
#include <string>
#include <vector>

#include "hover_spots.h"
#include "program_fixture.h"
#include "screen_check.h"
#include "timing.h"
#include "xdriver.h"
// After GoogleTest (through the fixture): X11's macros break it.
#include <X11/Xutil.h>

namespace {

using namespace e2e;
using hover::kBelowBoxes;
using hover::kInBoxOne;
using hover::kInBoxTwo;
using hover::kOnSharedRow;
using screen_check::Compare;
using screen_check::ComposeScreen;
using screen_check::CountWhite;
using screen_check::Describe;
using screen_check::kLongLabelTwo;
using screen_check::LabelAreas;
using screen_check::PanelLook;

// The digit of "F1..." / "F2..." in label 1.
constexpr Rect kLabelOneDigit = {76, 216, 12, 26};

using PracticeTest = ProgramTest;
using FixedTest = ProgramTest;
using ExitTest = ProgramTest;
using IdleScreenTest = ProgramTest;
using WindowTest = ProgramTest;

// The pictures tell the opacities apart, or the hover tests would prove nothing.
TEST(ExpectedScreens, OpacitiesDifferInEachBox) {
  const Image half = Expected(screen_check::kBothHalf);
  EXPECT_GT(Compare(half, Expected(screen_check::kNoPanel), {}).count, 1000);
  for (const PanelLook& look : {screen_check::kFirstFull, screen_check::kSecondFull}) {
    const Image full = Expected(look);
    EXPECT_GT(Compare(full, half, {}).count, 1000);
    for (int box = 0; box < 2; ++box) {
      const Rect area = {screen_check::kBoxX, screen_check::kBoxY[box], RealPictures().box.width,
                         RealPictures().box.height};
      EXPECT_EQ(SameArea(full, half, area), look.opacity[box] == screen_check::kHalfOpacity)
          << "box " << box + 1;
    }
  }
}

TEST_F(PracticeTest, OnlyTheBackgroundBeforeAnyKeyWhereverThePointerIs) {
  Start(kPractice);
  const Image background = Expected(screen_check::kNoPanel);
  ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, background); }))
      << Describe(Compare(last, background, {}));
  // Null: outside the window.
  const hover::Spot* const kSpots[] = {&kInBoxOne, &kInBoxTwo, &kOnSharedRow, &kBelowBoxes,
                                       nullptr};
  for (const hover::Spot* spot : kSpots) {
    SCOPED_TRACE(spot ? spot->where : "outside the window");
    if (spot) {
      MoveTo(*spot);
    } else {
      PointOutside();
    }
    EXPECT_TRUE(StaysSo([&](const Image& f) { return ShowsExactly(f, background); }))
        << Describe(Compare(last, background, {}));
  }
}

TEST_F(PracticeTest, FunctionKeysShowThePanelWithTheirLabels) {
  Start(kPractice);
  const Image half = Expected(screen_check::kBothHalf);
  // Each step presses a key and checks label 2's length: F2's is longer, and
  // F1 after F2 leaves no trace of it.
  const struct {
    const char* key;
    unsigned long keysym;
    bool longLabelTwo;
  } kSteps[] = {{"F1", XK_F1, false}, {"F2", XK_F2, true}, {"F1 after F2", XK_F1, false}};
  Image labelOne[2];
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.key);
    auto shown = [&](const Image& f) {
      const long longPart = CountWhite(f, half, kLongLabelTwo);
      return ShowsPanel(f, half) &&
             (step.longLabelTwo ? longPart >= kMinLabelWhite : longPart == 0);
    };
    EXPECT_TRUE(PressUntil(step.keysym, shown))
        << Describe(Compare(last, half, LabelAreas()))
        << "; white in label 1: " << CountWhite(last, half, screen_check::kLabelAreas[0])
        << ", label 2: " << CountWhite(last, half, screen_check::kLabelAreas[1])
        << ", label 2 past x=140: " << CountWhite(last, half, kLongLabelTwo);
    // The panel stays once the key is up.
    EXPECT_TRUE(StaysSo(shown));
    labelOne[step.keysym == XK_F2] = last;
  }
  // Label 1 is "F1..." or "F2...": the digit differs.
  EXPECT_FALSE(SameArea(labelOne[0], labelOne[1], kLabelOneDigit));
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

TEST_F(PracticeTest, TheBoxUnderThePointerIsOpaque) {
  Start(kPractice);
  ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) {
    return ShowsPanel(f, Expected(screen_check::kBothHalf));
  })) << Describe(Compare(last, Expected(screen_check::kBothHalf), LabelAreas()));
  const struct {
    const char* where;
    const hover::Spot* spot;  // null: outside the window, where no box lights
  } kSteps[] = {
      {"box 1", &kInBoxOne},         {"box 2", &kInBoxTwo},
      {"shared row", &kOnSharedRow}, {"below the boxes", &kBelowBoxes},
      {"box 1 again", &kInBoxOne},   {"outside the window", nullptr},
      {"box 2 again", &kInBoxTwo},   {"outside once more", nullptr},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.where);
    if (step.spot) {
      MoveTo(*step.spot);
    } else {
      PointOutside();
    }
    const Image want =
        Expected(step.spot ? screen_check::LookFor(*step.spot) : screen_check::kBothHalf);
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, want); }))
        << Describe(Compare(last, want, LabelAreas()));
  }
}

// At the window's own size, every spot of the hover table and the regions'
// outer corners light the boxes they lie in, and no other: each box's
// opacity read from the window's pixels against the screen composed from
// the pictures. Before each spot the pointer goes where the look differs,
// so that the look checked is the one the spot brought about.
TEST_F(PracticeTest, HoverEdgesAndCornersHoldAtTheWindowsOwnSize) {
  Start(kPractice);
  ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) {
    return ShowsPanel(f, Expected(screen_check::kBothHalf));
  })) << Describe(Compare(last, Expected(screen_check::kBothHalf), LabelAreas()));
  std::vector<hover::Spot> spots(std::begin(hover::kEdgeSpots), std::end(hover::kEdgeSpots));
  spots.insert(spots.end(), std::begin(hover::kCornerSpots), std::end(hover::kCornerSpots));
  for (const hover::Spot& spot : spots) {
    SCOPED_TRACE(std::string(spot.where) + " (" + std::to_string(spot.x) + ", " +
                 std::to_string(spot.y) + ")");
    const hover::Spot& other = spot.lit[0] || spot.lit[1] ? kBelowBoxes : kOnSharedRow;
    const Image before = Expected(screen_check::LookFor(other));
    MoveTo(other);
    ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, before); }))
        << Describe(Compare(last, before, LabelAreas()));
    const Image want = Expected(screen_check::LookFor(spot));
    MoveTo(spot);
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, want); }))
        << "box 1 " << (spot.lit[0] ? "opaque" : "half") << ", box 2 "
        << (spot.lit[1] ? "opaque" : "half")
        << " wanted: " << Describe(Compare(last, want, LabelAreas()));
  }
}

// A window of another program on top, under the pointer: the pointer is not
// over the panel, though it lies within the panel window's bounds.
TEST_F(PracticeTest, AWindowOnTopUnderThePointerCountsAsOutside) {
  Start(kPractice);
  MoveTo(kInBoxOne);
  const Image firstFull = Expected(screen_check::kFirstFull);
  ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, firstFull); }))
      << Describe(Compare(last, firstFull, LabelAreas()));
  const Rect area = {kInBoxOne.x - 30, kInBoxOne.y - 30, 60, 60};
  const Window cover = Cover(area);
  Image covered = Expected(screen_check::kBothHalf);
  screen_check::Fill(&covered, area, kCoverColour);
  EXPECT_TRUE(WaitForScreen([&](const Image& f) { return ShowsPanel(f, covered); }))
      << Describe(Compare(last, covered, LabelAreas()));
  Uncover(cover);
  // Back over box 1.
  EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, firstFull); }))
      << Describe(Compare(last, firstFull, LabelAreas()));
}

TEST_F(PracticeTest, RunsWithoutPicturesShowingWhiteLabelsOnBlack) {
  Start(kPractice, /*withPictures=*/false);
  const Image black = ComposeScreen(nullptr, nullptr, screen_check::kNoPanel);
  ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, black); }))
      << Describe(Compare(last, black, {}));
  EXPECT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, black); }))
      << Describe(Compare(last, black, LabelAreas()));
  EXPECT_EQ(EndWithEscape(), 0);
  // One line per failed load, naming the file.
  const std::vector<std::string> lines = KitLines(Stderr());
  EXPECT_EQ(lines.size(), 2u) << Stderr();
  for (const char* name : {"back.png", "select.png"}) {
    EXPECT_NE(Stderr().find(name), std::string::npos) << Stderr();
  }
}

// Both programs end with status 0 on Escape and on a polite window close.
TEST_F(ExitTest, EscapeAndWindowCloseEndWithStatusZero) {
  const struct {
    const char* how;
    const ProgramKind* kind;
    bool escape;
  } kCases[] = {
      {"practice, Escape", &kPractice, true},
      {"practice, window closed", &kPractice, false},
      {"practice_fixed, Escape", &kFixed, true},
      {"practice_fixed, window closed", &kFixed, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    Start(*c.kind);
    // Wait for the first frame, so the end is not a race with start-up.
    const Image want =
        Expected(c.kind == &kFixed ? screen_check::kBothHalf : screen_check::kNoPanel);
    ASSERT_TRUE(WaitFor([&](const Image& f) { return Compare(f, want, LabelAreas()).count == 0; }));
    int status = child::kExitTimedOut;
    if (c.escape) {
      status = EndWithEscape();
    } else {
      EXPECT_TRUE(xdriver::CloseWindow(display, window));
      status = child::WaitForExit(&program, kExitMs);
    }
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }
}

// The window is 800 x 600 and cannot be resized: its size hints hold the
// minimum and the maximum at that size, so a window manager floats it. It
// asks to open centred on the screen: (112, 84) on the 1024 x 768 display.
// Without a window manager the window is there itself; a manager puts its
// frame's outer corner there (the window's gravity is the default,
// north-west) and the window inside it by the frame's left and top borders.
TEST_F(WindowTest, FixedSizeAndCentredOnTheScreen) {
  for (const ProgramKind* kind : {&kPractice, &kFixed}) {
    SCOPED_TRACE(kind->windowName);
    Start(*kind);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(display, window, &hints, &supplied), 0) << "no WM_NORMAL_HINTS";
    EXPECT_TRUE(hints.flags & PMinSize) << "no minimum size";
    EXPECT_TRUE(hints.flags & PMaxSize) << "no maximum size";
    EXPECT_EQ(hints.min_width, screen_check::kScreenWidth);
    EXPECT_EQ(hints.min_height, screen_check::kScreenHeight);
    EXPECT_EQ(hints.max_width, screen_check::kScreenWidth);
    EXPECT_EQ(hints.max_height, screen_check::kScreenHeight);
    XWindowAttributes attributes{};
    ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
    EXPECT_EQ(attributes.width, screen_check::kScreenWidth);
    EXPECT_EQ(attributes.height, screen_check::kScreenHeight);
    const Screen* screen = attributes.screen;
    const int centredX = (WidthOfScreen(screen) - screen_check::kScreenWidth) / 2;
    const int centredY = (HeightOfScreen(screen) - screen_check::kScreenHeight) / 2;
    EXPECT_EQ(centredX, 112) << "on the 1024 x 768 test screen";
    EXPECT_EQ(centredY, 84);
    // The frame's corner: the window's own where there is no frame. A
    // manager may set the extents a moment after the window shows.
    int x = -1, y = -1;
    xdriver::FrameExtents frame;
    const bool placed = timing::WaitUntil(
        [&] {
          frame = xdriver::WindowFrameExtents(display, window);
          return xdriver::WindowOrigin(display, window, &x, &y) && x - frame.left == centredX &&
                 y - frame.top == centredY;
        },
        kSettleMs, 20);
    EXPECT_TRUE(placed) << "the window at (" << x << ", " << y << "), its frame's borders left "
                        << frame.left << ", top " << frame.top << "; want the frame's corner at ("
                        << centredX << ", " << centredY << ")";
    const int status = EndWithEscape();
    EXPECT_EQ(status, 0) << child::DescribeExit(status);
  }
}

TEST_F(FixedTest, ShowsThePanelFromTheFirstFrame) {
  Start(kFixed);
  const Image half = Expected(screen_check::kBothHalf);
  const Image background = Expected(screen_check::kNoPanel);
  // Until the panel shows, no frame may show the background alone (or
  // anything else that has the background's pixels in the box area).
  bool sawBackgroundAlone = false;
  ASSERT_TRUE(WaitFor([&](const Image& f) {
    sawBackgroundAlone = sawBackgroundAlone || ShowsExactly(f, background);
    return ShowsPanel(f, half);
  })) << Describe(Compare(last, half, LabelAreas()));
  EXPECT_FALSE(sawBackgroundAlone);
  // The fixed labels are longer than F1's label 2.
  EXPECT_GE(CountWhite(last, half, kLongLabelTwo), kMinLabelWhite);
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

TEST_F(FixedTest, IgnoresThePointerAndFunctionKeys) {
  Start(kFixed);
  const Image half = Expected(screen_check::kBothHalf);
  ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, half); }))
      << Describe(Compare(last, half, LabelAreas()));
  const Image first = last;
  auto unchanged = [&](const Image& f) { return Compare(f, first, {}, 0).count == 0; };
  const struct {
    const char* what;
    hover::Spot spot;
    unsigned long keysym;  // 0: none
  } kInputs[] = {
      {"pointer in box 1", kInBoxOne, 0},
      {"pointer in box 2", kInBoxTwo, 0},
      {"pointer on the shared row", kOnSharedRow, 0},
      {"F1", kInBoxOne, XK_F1},
      {"F2", kInBoxTwo, XK_F2},
  };
  for (const auto& input : kInputs) {
    SCOPED_TRACE(input.what);
    MoveTo(input.spot);
    if (input.keysym) {
      EnsureFocus();
      EXPECT_TRUE(xdriver::HoldKey(display, input.keysym));
    }
    EXPECT_TRUE(StaysSo(unchanged)) << Describe(Compare(last, first, {}, 0));
  }
}

// The kit skips presenting a frame identical to the one on screen; every
// change must still reach the screen promptly after the screen was idle.
TEST_F(IdleScreenTest, EveryChangeShowsPromptly) {
  Start(kPractice);
  const Image background = Expected(screen_check::kNoPanel);
  ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, background); }))
      << Describe(Compare(last, background, {}));
  const struct {
    const char* change;
    unsigned long keysym;     // 0: move the pointer to `spot` instead
    const hover::Spot* spot;  // where the pointer is; null: outside the window
    bool longLabelTwo;
  } kChanges[] = {
      {"F1", XK_F1, nullptr, false},
      {"into box 1", 0, &kInBoxOne, false},
      {"out of box 1, below the boxes", 0, &kBelowBoxes, false},
      {"into box 2", 0, &kInBoxTwo, false},
      {"F2 over box 2", XK_F2, &kInBoxTwo, true},
      {"out of the window", 0, nullptr, true},
      {"into box 1 from outside", 0, &kInBoxOne, true},
      {"F1 over box 1", XK_F1, &kInBoxOne, false},
  };
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.change);
    timing::SleepMs(kIdleMs);
    const Image want = Expected(c.spot ? screen_check::LookFor(*c.spot) : screen_check::kBothHalf);
    auto shown = [&](const Image& f) {
      const long longPart = CountWhite(f, want, kLongLabelTwo);
      return ShowsPanel(f, want) && (c.longLabelTwo ? longPart >= kMinLabelWhite : longPart == 0);
    };
    bool ok = false;
    if (c.keysym) {
      ok = PressUntil(c.keysym, shown, kPromptMs);
    } else {
      if (c.spot) {
        MoveTo(*c.spot);
      } else {
        PointOutside();
      }
      ok = WaitFor(shown, kPromptMs);
    }
    EXPECT_TRUE(ok) << Describe(Compare(last, want, LabelAreas()));
  }
}

// A window uncovered after being hidden is drawn again, though its frames
// have not changed. The cover is an override-redirect window of our own
// filled with a solid colour.
TEST_F(IdleScreenTest, UncoveredWindowIsRedrawn) {
  const struct {
    const char* what;
    const ProgramKind* kind;
    unsigned long keysym;  // pressed before covering; 0: none
    bool pointInBoxOne;
    PanelLook look;
    Rect cover;  // window coordinates
  } kCases[] = {
      {"practice, background, whole window",
       &kPractice,
       0,
       false,
       screen_check::kNoPanel,
       {0, 0, 800, 600}},
      {"practice, panel, beyond the whole window",
       &kPractice,
       XK_F1,
       false,
       screen_check::kBothHalf,
       {-20, -20, 840, 640}},
      // The pointer stays over the program's window, off the cover, so the
      // frame does not change while covered.
      {"practice, panel with box 1 opaque, part of the panel",
       &kPractice,
       XK_F1,
       true,
       screen_check::kFirstFull,
       {200, 180, 300, 150}},
      {"practice_fixed, whole window",
       &kFixed,
       0,
       false,
       screen_check::kBothHalf,
       {0, 0, 800, 600}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Start(*c.kind);
    const Image want = Expected(c.look);
    auto shown = [&](const Image& f) {
      return c.look.shown ? ShowsPanel(f, want) : ShowsExactly(f, want);
    };
    if (c.pointInBoxOne) MoveTo(kInBoxOne);
    if (c.keysym) {
      ASSERT_TRUE(PressUntil(c.keysym, shown)) << Describe(Compare(last, want, LabelAreas()));
    }
    ASSERT_TRUE(WaitFor(shown)) << Describe(Compare(last, want, LabelAreas()));
    timing::SleepMs(kIdleMs);

    const Window cover = Cover(c.cover);
    Image covered = want;
    screen_check::Fill(&covered, c.cover, kCoverColour);
    EXPECT_TRUE(WaitForScreen([&](const Image& f) {
      return Compare(f, covered, LabelAreas()).count == 0;
    })) << "while covered: "
        << Describe(Compare(last, covered, LabelAreas()));
    Uncover(cover);
    EXPECT_TRUE(WaitFor(shown, kPromptMs)) << Describe(Compare(last, want, LabelAreas()));
    // And it stays so.
    EXPECT_TRUE(StaysSo(shown)) << Describe(Compare(last, want, LabelAreas()));
    EXPECT_EQ(EndWithEscape(), 0);
  }
}

// A window resized from outside (as `xdotool windowsize` or a tiling window
// manager does) shows the whole drawing area scaled to fit, aspect kept,
// between black bars; the hover regions follow the scaled picture, and the
// pointer over a bar is outside.
using ResizedWindowTest = ProgramTest;
TEST_F(ResizedWindowTest, ShowsTheDrawingAreaScaledAndMapsThePointer) {
  Start(kPractice);
  ASSERT_TRUE(PressUntil(
      XK_F1, [&](const Image& f) { return ShowsPanel(f, Expected(screen_check::kBothHalf)); }));
  constexpr int kWidth = 1000, kHeight = 700;  // within the 1024 x 768 screen
  ASSERT_TRUE(xdriver::ImposeSize(display, window, kWidth, kHeight));
  const screen_check::Place place = screen_check::FitPlace(kWidth, kHeight);
  ASSERT_FALSE(place.whole);  // 7/6: smooth scaling
  const Rect boxes = screen_check::ToWindow(place, {50, 200, 701, 101});
  // The background and bars first.
  double difference = 0;
  EXPECT_TRUE(WaitFor([&](const Image& f) {
    if (f.width != kWidth || f.height != kHeight) return false;
    const Image want =
        screen_check::ScaleScreen(Expected(screen_check::kBothHalf), kWidth, kHeight);
    difference = screen_check::MeanDifference(f, want, place.rect, {boxes});
    return difference < 3.0 &&
           screen_check::AllBlack(f, {0, 0, place.rect.x, kHeight}, {}, 8) &&
           screen_check::AllBlack(f, {place.rect.x + place.rect.w, 0, kWidth, kHeight}, {}, 8);
  })) << "mean difference from the scaled screen: " << difference;
  // Null: the left bar, beside box 1's row (outside the drawing area).
  const hover::Spot* const kSpots[] = {
      &kInBoxOne,
      &hover::kLeftOfBoxOne,
      &hover::kBoxOneLeftEdge,
      &hover::kBoxTwoBottomEdge,
      &hover::kBelowBoxTwo,
      &kOnSharedRow,
      nullptr,
      &kInBoxTwo,
  };
  for (const hover::Spot* spot : kSpots) {
    SCOPED_TRACE(spot ? spot->where : "left bar");
    int windowX = 0, windowY = 0;
    screen_check::PointToWindow(place, spot ? spot->x : 0, spot ? spot->y : kInBoxOne.y, &windowX,
                                &windowY);
    if (!spot) windowX = place.rect.x / 2;
    MoveTo(windowX, windowY);
    const int want = spot ? spot->lit[0] + 2 * spot->lit[1] : 0;
    double nearest = 0, next = 0;
    int seen = -1;
    EXPECT_TRUE(WaitFor([&](const Image& f) {
      if (f.width != kWidth) return false;
      seen = NearestScaledLook(f, boxes, &nearest, &next);
      return seen == want && next > 1.5 * nearest;
    })) << "shows look " << seen << " (difference " << nearest << ", next " << next
        << "), want " << want;
  }
  EXPECT_EQ(EndWithEscape(), 0);
}

}  // namespace
