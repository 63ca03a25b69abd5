// Repaint while paused: with the focus taken by another client, the loop
// runs no frame, but the window must show its last frame again whenever the
// server exposes it, never the other client's pixels (nor black after an
// unmap and map). Both programs, both render paths, with and without a window
// manager (openbox).
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <X11/Xatom.h>

#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "timing.h"
#include "xdriver.h"

namespace {

using namespace e2e;
using namespace reliability;
using screen_check::Describe;
using screen_check::LabelAreas;

enum class Hide {
  CoverMovedAway,  // a focus-taking window over ours, then moved off it
  CoverDestroyed,  // the same window, destroyed (the focus goes to the root)
  UnmapAndMap,     // our own window unmapped and mapped again
};

struct RepaintParam {
  bool fixed;
  Hide hide;
  bool windowManager;
};

const char* HideName(Hide hide) {
  static const char* const kNames[] = {"CoverMovedAway", "CoverDestroyed", "UnmapAndMap"};
  return kNames[static_cast<int>(hide)];
}

void PrintTo(const RepaintParam& param, std::ostream* out) {
  *out << (param.fixed ? "practice_fixed" : "practice") << ", " << HideName(param.hide)
       << (param.windowManager ? ", openbox" : ", no window manager");
}

std::string RepaintName(const ::testing::TestParamInfo<RepaintParam>& info) {
  return std::string(info.param.fixed ? "Fixed" : "Practice") + "_" + HideName(info.param.hide) +
         (info.param.windowManager ? "_Openbox" : "_NoWindowManager");
}

std::vector<RepaintParam> AllRepaints() {
  std::vector<RepaintParam> params;
  for (bool fixed : {false, true}) {
    // A window manager would give the focus back when the focused window
    // goes: the destroyed cover and the unmap are cases without one.
    params.push_back({fixed, Hide::CoverMovedAway, false});
    params.push_back({fixed, Hide::CoverMovedAway, true});
    params.push_back({fixed, Hide::CoverDestroyed, false});
    params.push_back({fixed, Hide::UnmapAndMap, false});
  }
  return params;
}

class RepaintTest : public ReliabilityTest, public ::testing::WithParamInterface<RepaintParam> {
 protected:
  void TearDown() override {
    ReliabilityTest::TearDown();
    child::Stop(&windowManager, kExitMs);
  }

  // Starts openbox and waits until it manages the screen (it has set
  // _NET_SUPPORTING_WM_CHECK on the root window) and then until it answers
  // requests (xdriver::WindowManagerAnswers). The property outlives the window manager
  // that set it (a root window's properties stay when their client goes), so
  // an earlier case's is deleted first: found stale, it let a program start
  // while openbox was still starting, and the program's window was never
  // mapped.
  bool StartWindowManager() {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XDeleteProperty(display, DefaultRootWindow(display), check);
    XSync(display, False);
    if (!child::StartHelper({"openbox", "--sm-disable"}, &windowManager)) return false;
    const bool managing = timing::WaitUntil(
        [&] { return xdriver::HasProperty(display, DefaultRootWindow(display), check); },
        kWindowMs, 50);
    return managing && xdriver::WindowManagerAnswers(display, kWindowMs);
  }

  child::Program windowManager;
};

TEST_P(RepaintTest, PausedWindowShowsItsLastFrameAgain) {
  const RepaintParam& param = GetParam();
  if (param.windowManager) {
    ASSERT_TRUE(StartWindowManager()) << "openbox did not start";
  }
  Start(KindNamed(param.fixed));
  // The frame to keep: the panel (practice after F1, practice_fixed from the start).
  const Image half = Expected(screen_check::kBothHalf);
  if (param.fixed) {
    ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, half); }))
        << Describe(screen_check::Compare(last, half, LabelAreas()));
  } else {
    ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
        << Describe(screen_check::Compare(last, half, LabelAreas()));
  }
  const Image before = last;
  const Rect whole = {-20, -20, screen_check::kScreenWidth + 40, screen_check::kScreenHeight + 40};
  Image covered = before;
  screen_check::Fill(&covered, whole, kCoverColour);

  if (param.hide == Hide::UnmapAndMap) {
    XUnmapWindow(display, window);
    XSync(display, False);
    ASSERT_TRUE(timing::WaitUntil([&] { return !xdriver::IsShown(display, window); }, kSettleMs));
    // Unmapped, the window lost the focus; the loop pauses meanwhile.
    timing::SleepMs(2 * kIdleMs);
    XMapWindow(display, window);
    XSync(display, False);
    ASSERT_TRUE(timing::WaitUntil([&] { return xdriver::IsShown(display, window); }, kSettleMs));
  } else {
    const Window cover = Cover(whole);
    others.push_back(cover);
    XSetInputFocus(display, cover, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    ASSERT_FALSE(xdriver::HasFocus(display, window));
    ASSERT_TRUE(WaitForScreen([&](const Image& f) { return ShowsExactly(f, covered); }))
        << "the cover did not show";
    timing::SleepMs(2 * kIdleMs);  // the program sees the focus go and pauses
    if (param.hide == Hide::CoverMovedAway) {
      XMoveWindow(display, cover, DisplayWidth(display, DefaultScreen(display)), 0);
    } else {
      XDestroyWindow(display, cover);
      others.pop_back();
    }
    XSync(display, False);
  }
  EXPECT_FALSE(xdriver::HasFocus(display, window)) << "the focus came back: not a paused repaint";
  EXPECT_TRUE(WaitForScreen([&](const Image& f) {
    return screen_check::Compare(f, before, {}, 0).count == 0;
  })) << Describe(screen_check::Compare(last, before, {}, 0));
  const int status = EndWithEscape();
  EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(Repaints, RepaintTest, ::testing::ValuesIn(AllRepaints()), RepaintName);

}  // namespace
