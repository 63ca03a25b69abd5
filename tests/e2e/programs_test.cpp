// The real `practice` and `practice_fixed` executables in an X window: keys,
// pointer, exits, missing pictures, and redrawing of an idle screen. Each test
// runs the program in a fresh temporary folder holding a copy of pic/ and
// compares what the window shows with screens computed from the pictures.
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "program_fixture.h"
#include "screen_check.h"
#include "xdriver.h"
// After GoogleTest (through the fixture): X11's macros break it.
#include <X11/Xutil.h>

namespace {

using namespace e2e;
using screen_check::Compare;
using screen_check::ComposeScreen;
using screen_check::CountWhite;
using screen_check::Describe;
using screen_check::LabelAreas;
using screen_check::PanelLook;

// Label 2 past x = 140: "選択肢2 あいうえお" (F2) reaches x = 214, "選択肢2" (F1) ends at x = 126.
constexpr Rect kLongLabelTwo = {140, 266, 90, 26};
// The digit of "F1..." / "F2..." in label 1.
constexpr Rect kLabelOneDigit = {76, 216, 12, 26};

using PracticeTest = ProgramTest;
using FixedTest = ProgramTest;
using ExitTest = ProgramTest;
using IdleScreenTest = ProgramTest;
using WindowTest = ProgramTest;

// The pictures tell the opacities apart, or the hover tests would prove nothing.
TEST(ExpectedScreens, OpacitiesDifferInEachBox) {
  const Frame half = Expected(screen_check::kBothHalf);
  EXPECT_GT(Compare(half, Expected(screen_check::kNoPanel), {}).count, 1000);
  for (const PanelLook& look : {screen_check::kFirstFull, screen_check::kSecondFull}) {
    const Frame full = Expected(look);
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
  const Frame background = Expected(screen_check::kNoPanel);
  ASSERT_TRUE(WaitFor([&](const Frame& f) { return ShowsExactly(f, background); }))
      << Describe(Compare(last, background, {}));
  const struct {
    const char* where;
    bool inside;
    Spot spot;
  } kSpots[] = {
      {"box 1", true, kInBoxOne},
      {"box 2", true, kInBoxTwo},
      {"shared row", true, kOnSharedRow},
      {"below the boxes", true, kBelowBoxes},
      {"outside the window", false, kOutsideWindow},
  };
  for (const auto& spot : kSpots) {
    SCOPED_TRACE(spot.where);
    if (spot.inside) {
      MoveTo(spot.spot);
    } else {
      PointOutside();
    }
    EXPECT_TRUE(StaysSo([&](const Frame& f) { return ShowsExactly(f, background); }))
        << Describe(Compare(last, background, {}));
  }
}

TEST_F(PracticeTest, FunctionKeysShowThePanelWithTheirLabels) {
  Start(kPractice);
  const Frame half = Expected(screen_check::kBothHalf);
  // Each step presses a key and checks label 2's length: F2's is longer, and
  // F1 after F2 leaves no trace of it.
  const struct {
    const char* key;
    unsigned long keysym;
    bool longLabelTwo;
  } kSteps[] = {{"F1", XK_F1, false}, {"F2", XK_F2, true}, {"F1 after F2", XK_F1, false}};
  Frame labelOne[2];
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.key);
    auto shown = [&](const Frame& f) {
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
  ASSERT_TRUE(PressUntil(XK_F1, [&](const Frame& f) {
    return ShowsPanel(f, Expected(screen_check::kBothHalf));
  })) << Describe(Compare(last, Expected(screen_check::kBothHalf), LabelAreas()));
  const struct {
    const char* where;
    bool inside;
    Spot spot;
    PanelLook look;
  } kSpots[] = {
      {"box 1", true, kInBoxOne, screen_check::kFirstFull},
      {"box 2", true, kInBoxTwo, screen_check::kSecondFull},
      {"shared row", true, kOnSharedRow, {true, {255, 255}}},
      {"below the boxes", true, kBelowBoxes, screen_check::kBothHalf},
      {"box 1 again", true, kInBoxOne, screen_check::kFirstFull},
      {"outside the window", false, kOutsideWindow, screen_check::kBothHalf},
      {"box 2 again", true, kInBoxTwo, screen_check::kSecondFull},
      {"outside once more", false, kOutsideWindow, screen_check::kBothHalf},
  };
  for (const auto& spot : kSpots) {
    SCOPED_TRACE(spot.where);
    if (spot.inside) {
      MoveTo(spot.spot);
    } else {
      PointOutside();
    }
    const Frame want = Expected(spot.look);
    EXPECT_TRUE(WaitFor([&](const Frame& f) { return ShowsPanel(f, want); }))
        << Describe(Compare(last, want, LabelAreas()));
  }
}

// A window of another program on top, under the pointer: the pointer is not
// over the panel, though it lies within the panel window's bounds.
TEST_F(PracticeTest, AWindowOnTopUnderThePointerCountsAsOutside) {
  Start(kPractice);
  MoveTo(kInBoxOne);
  const Frame firstFull = Expected(screen_check::kFirstFull);
  ASSERT_TRUE(PressUntil(XK_F1, [&](const Frame& f) { return ShowsPanel(f, firstFull); }))
      << Describe(Compare(last, firstFull, LabelAreas()));
  const Rect area = {kInBoxOne.x - 30, kInBoxOne.y - 30, 60, 60};
  const Window cover = Cover(area);
  Frame covered = Expected(screen_check::kBothHalf);
  screen_check::Fill(&covered, area, kCoverColour);
  EXPECT_TRUE(WaitForScreen([&](const Frame& f) { return ShowsPanel(f, covered); }))
      << Describe(Compare(last, covered, LabelAreas()));
  Uncover(cover);
  // Back over box 1.
  EXPECT_TRUE(WaitFor([&](const Frame& f) { return ShowsPanel(f, firstFull); }))
      << Describe(Compare(last, firstFull, LabelAreas()));
}

TEST_F(PracticeTest, RunsWithoutPicturesShowingWhiteLabelsOnBlack) {
  Start(kPractice, /*withPictures=*/false);
  const Frame black = ComposeScreen(nullptr, nullptr, screen_check::kNoPanel);
  ASSERT_TRUE(WaitFor([&](const Frame& f) { return ShowsExactly(f, black); }))
      << Describe(Compare(last, black, {}));
  EXPECT_TRUE(PressUntil(XK_F1, [&](const Frame& f) { return ShowsPanel(f, black); }))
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
    const Frame want =
        Expected(c.kind == &kFixed ? screen_check::kBothHalf : screen_check::kNoPanel);
    ASSERT_TRUE(WaitFor([&](const Frame& f) { return Compare(f, want, LabelAreas()).count == 0; }));
    int status = xdriver::kExitTimedOut;
    if (c.escape) {
      status = EndWithEscape();
    } else {
      EXPECT_TRUE(xdriver::CloseWindow(display, window));
      status = xdriver::WaitForExit(&program, kExitMs);
    }
    EXPECT_EQ(status, 0) << xdriver::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }
}

// The window is 800 x 600 and cannot be resized: its size hints hold the
// minimum and the maximum at that size, so a window manager floats it. It
// opens centred on the screen: (112, 84) on the 1024 x 768 display, where
// no window manager moves it.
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
    int x = -1, y = -1;
    ASSERT_TRUE(xdriver::WindowOrigin(display, window, &x, &y));
    EXPECT_EQ(x, (WidthOfScreen(screen) - screen_check::kScreenWidth) / 2);
    EXPECT_EQ(y, (HeightOfScreen(screen) - screen_check::kScreenHeight) / 2);
    EXPECT_EQ(x, 112) << "on the 1024 x 768 test screen";
    EXPECT_EQ(y, 84);
    const int status = EndWithEscape();
    EXPECT_EQ(status, 0) << xdriver::DescribeExit(status);
  }
}

TEST_F(FixedTest, ShowsThePanelFromTheFirstFrame) {
  Start(kFixed);
  const Frame half = Expected(screen_check::kBothHalf);
  const Frame background = Expected(screen_check::kNoPanel);
  // Until the panel shows, no frame may show the background alone (or
  // anything else that has the background's pixels in the box area).
  bool sawBackgroundAlone = false;
  ASSERT_TRUE(WaitFor([&](const Frame& f) {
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
  const Frame half = Expected(screen_check::kBothHalf);
  ASSERT_TRUE(WaitFor([&](const Frame& f) { return ShowsPanel(f, half); }))
      << Describe(Compare(last, half, LabelAreas()));
  const Frame first = last;
  auto unchanged = [&](const Frame& f) { return Compare(f, first, {}, 0).count == 0; };
  const struct {
    const char* what;
    Spot spot;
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
  const Frame background = Expected(screen_check::kNoPanel);
  ASSERT_TRUE(WaitFor([&](const Frame& f) { return ShowsExactly(f, background); }))
      << Describe(Compare(last, background, {}));
  const struct {
    const char* change;
    unsigned long keysym;  // 0: move the pointer instead
    bool inside;
    Spot spot;
    PanelLook look;
    bool longLabelTwo;
  } kChanges[] = {
      {"F1", XK_F1, false, {}, screen_check::kBothHalf, false},
      {"into box 1", 0, true, kInBoxOne, screen_check::kFirstFull, false},
      {"out of box 1, below the boxes", 0, true, kBelowBoxes, screen_check::kBothHalf, false},
      {"into box 2", 0, true, kInBoxTwo, screen_check::kSecondFull, false},
      {"F2 over box 2", XK_F2, true, kInBoxTwo, screen_check::kSecondFull, true},
      {"out of the window", 0, false, {}, screen_check::kBothHalf, true},
      {"into box 1 from outside", 0, true, kInBoxOne, screen_check::kFirstFull, true},
      {"F1 over box 1", XK_F1, true, kInBoxOne, screen_check::kFirstFull, false},
  };
  for (const auto& c : kChanges) {
    SCOPED_TRACE(c.change);
    xdriver::SleepMs(kIdleMs);
    const Frame want = Expected(c.look);
    auto shown = [&](const Frame& f) {
      const long longPart = CountWhite(f, want, kLongLabelTwo);
      return ShowsPanel(f, want) && (c.longLabelTwo ? longPart >= kMinLabelWhite : longPart == 0);
    };
    bool ok = false;
    if (c.keysym) {
      ok = PressUntil(c.keysym, shown, kPromptMs);
    } else {
      if (c.inside) {
        MoveTo(c.spot);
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
    const Frame want = Expected(c.look);
    auto shown = [&](const Frame& f) {
      return c.look.shown ? ShowsPanel(f, want) : ShowsExactly(f, want);
    };
    if (c.pointInBoxOne) MoveTo(kInBoxOne);
    if (c.keysym) {
      ASSERT_TRUE(PressUntil(c.keysym, shown)) << Describe(Compare(last, want, LabelAreas()));
    }
    ASSERT_TRUE(WaitFor(shown)) << Describe(Compare(last, want, LabelAreas()));
    xdriver::SleepMs(kIdleMs);

    const Window cover = Cover(c.cover);
    Frame covered = want;
    screen_check::Fill(&covered, c.cover, kCoverColour);
    EXPECT_TRUE(WaitForScreen([&](const Frame& f) {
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

}  // namespace
