// Window tests of the Windows build under Wine (ctest entry
// wine.e2e.programs), where Wine's own ways stand between the X server and
// the kit; the X11 builds check the same in their own suites.
//
// The hover regions' edges in `practice` at scale 1: Wine maps the X
// pointer to the window's client area on its own. Every spot of the shared
// edge table, and the corners of the regions, each box's opacity read from
// the window's pixels against the screen composed from the pictures.
//
// Escape already held when the program starts, before its window has the
// focus.
#include <X11/keysym.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hover_spots.h"
#include "program_fixture.h"
#include "screen_check.h"
#include "timing.h"
#include "xdriver.h"
// After GoogleTest (through the fixture): X11's macros break it.
#include <X11/extensions/XTest.h>

namespace {

using namespace e2e;
using screen_check::Compare;
using screen_check::Describe;
using screen_check::LabelAreas;

// The corners: box 1's top-left corner and the spots just left of it, box
// 2's bottom-right corner and the spots just right of and below it.
constexpr hover::Spot kCorners[] = {
    hover::At("box 1 top-left corner", hover::kBoxLeft, hover::kBoxTop[0]),
    hover::At("left of box 1's top-left corner", hover::kBoxLeft - 1, hover::kBoxTop[0]),
    hover::At("box 2 bottom-right corner", hover::kRight, hover::kBottom),
    hover::At("right of box 2's bottom-right corner", hover::kRight + 1, hover::kBottom),
    hover::At("below box 2's bottom-right corner", hover::kRight, hover::kBottom + 1),
};
// What each corner lights, stated here by hand: (50, 200) box 1, (49, 200)
// neither, (750, 300) box 2, (751, 300) and (750, 301) neither.
static_assert(kCorners[0].x == 50 && kCorners[0].y == 200);
static_assert(kCorners[0].lit[0] && !kCorners[0].lit[1]);
static_assert(!kCorners[1].lit[0] && !kCorners[1].lit[1]);
static_assert(kCorners[2].x == 750 && kCorners[2].y == 300);
static_assert(!kCorners[2].lit[0] && kCorners[2].lit[1]);
static_assert(!kCorners[3].lit[0] && !kCorners[3].lit[1]);
static_assert(!kCorners[4].lit[0] && !kCorners[4].lit[1]);
// (400, 250), the row both regions hold, is in the edge table.
static_assert(hover::kOnSharedRow.x == 400 && hover::kOnSharedRow.y == 250);
static_assert(hover::kOnSharedRow.lit[0] && hover::kOnSharedRow.lit[1]);

bool LightsAny(const hover::Spot& spot) { return spot.lit[0] || spot.lit[1]; }

using WineHoverEdgeTest = ProgramTest;

// After F1, the pointer on each spot: the window shows the boxes it lights
// opaque and the others at half opacity, and goes on showing them. Before
// each spot the pointer goes where the screen looks otherwise (box 1 before
// a spot that lights nothing, outside the window before one that lights
// something), so that each look is seen only once the pointer is on it.
TEST_F(WineHoverEdgeTest, EdgesAndCornersHoldAtScaleOne) {
  Start(kPractice);
  const Image half = Expected(screen_check::kBothHalf);
  ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
      << Describe(Compare(last, half, LabelAreas()));
  std::vector<hover::Spot> spots(std::begin(hover::kEdgeSpots), std::end(hover::kEdgeSpots));
  spots.insert(spots.end(), std::begin(kCorners), std::end(kCorners));
  for (const hover::Spot& spot : spots) {
    SCOPED_TRACE(std::string(spot.where) + " (" + std::to_string(spot.x) + ", " +
                 std::to_string(spot.y) + ")");
    if (LightsAny(spot)) {
      PointOutside();
      ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, half); }))
          << "before the spot: " << Describe(Compare(last, half, LabelAreas()));
    } else {
      MoveTo(hover::kInBoxOne);
      const Image boxOne = Expected(screen_check::LookFor(hover::kInBoxOne));
      ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, boxOne); }))
          << "before the spot: " << Describe(Compare(last, boxOne, LabelAreas()));
    }
    MoveTo(spot);
    const Image want = Expected(screen_check::LookFor(spot));
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, want); }))
        << Describe(Compare(last, want, LabelAreas()));
    EXPECT_TRUE(StaysSo([&](const Image& f) { return ShowsPanel(f, want); }))
        << Describe(Compare(last, want, LabelAreas()));
  }
  EXPECT_EQ(EndWithEscape(), 0);
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

using WineEscapeHeldTest = ProgramTest;

// Escape held down (XTest) before each program starts: once its window
// appears it is given the focus, as a window manager would, and the
// program ends with status 0, saying nothing, while Escape is still held.
// Wine learns of a key held before its window had the X focus only once
// that focus comes (the keyboard's state then, without a key message) and
// through the X server's repeats of the key (key messages): both after the
// window was mapped, so under Wine the first frames are drawn meanwhile,
// whatever the program asks of Windows, and that is not checked here.
TEST_F(WineEscapeHeldTest, BothProgramsEndWithStatusZero) {
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  ASSERT_NE(escape, 0);
  for (const ProgramKind* kind : {&kPractice, &kFixed}) {
    SCOPED_TRACE(kind->windowName);
    std::error_code ignored;
    std::filesystem::remove_all(RunDir(), ignored);
    std::filesystem::create_directories(RunDir());
    CopyPictures(RunDir());
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XSync(display, False);
    const bool launched = child::LaunchArgs(ProgramCommand(*kind), RunDir(), StderrPath(), &program);
    bool focused = false;
    // Until the program has ended: its window found and focused.
    auto endedOnceFocused = [&] {
      if (!child::IsRunning(program)) return true;
      if (window == None) {
        window = xdriver::FindWindow(display, program.pid, kind->windowName, 0, 0);
        if (window != None) focused = xdriver::Focus(display, window);
      }
      return false;
    };
    const bool ended = launched && timing::WaitUntil(endedOnceFocused, kWindowMs + kExitMs, 10);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XSync(display, False);
    window = None;
    ASSERT_TRUE(launched);
    const int status = child::WaitForExit(&program, kExitMs);
    EXPECT_TRUE(focused) << "its window was never found and focused";
    EXPECT_TRUE(ended) << "still running with Escape held";
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(NonEmptyLines(Stderr()).empty()) << Stderr();
  }
}

}  // namespace
