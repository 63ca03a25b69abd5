// The real programs as Wayland clients on a headless sway, run by
// tests/wayland/session.sh: the window's size and
// place, label sets, hover and its edges, the pointer leaving, the ways to
// end, and a tiled window showing the drawing area scaled with the pointer
// mapped back. And, on weston's headless backend (no seat), the refusal to
// start, with one line; and, each in a sway of its own, the
// compositor going away during the start-up and under a running program.
//
// Screens are read with grim, which also shows sway's pointer image: the
// pointer's corner of the window is left out of every comparison.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "hover_spots.h"
#include "image.h"
#include "programs.h"
#include "screen_check.h"
#include "temp_dir.h"
#include "timing.h"
#include "wldriver.h"

namespace {

namespace fs = std::filesystem;
using e2e::kFixed;
using e2e::KitLines;
using e2e::kPractice;
using e2e::ProgramKind;
using screen_check::Compare;
using screen_check::Describe;
using screen_check::PanelLook;
using screen_check::Place;
using screen_check::Rect;

using e2e::kExitMs;
using e2e::kQuietMs;
using e2e::kSettleMs;
using e2e::kWindowMs;

// Output pixels: sway's 1024 x 768 output. A spot on no window at all while
// the window floats (centred, 800 x 600), and one on the title bar that sway
// draws above the window, tiled or not (the pointer is then on no surface of
// the program's).
constexpr int kOutputWidth = 1024;
constexpr int kOutputHeight = 768;
constexpr int kOffWindowX = 1015, kOffWindowY = 760;
constexpr int kTitleBarDrop = 12;  // pixels above the window's top edge

// The pointer image's extent from its hot spot, left out of comparisons.
constexpr Rect kPointerImage = {-4, -4, 36, 36};

// Where a hover test puts the pointer, and the screen that shows: a
// drawing-area spot of the hover table (x, y >= 0), or a place beyond the
// drawing area that a test names by a negative x.
struct Step {
  const char* where;
  int x;
  int y;
  PanelLook look;
};

Step StepTo(const hover::Spot& spot, const char* where = nullptr) {
  return {where ? where : spot.where, spot.x, spot.y, screen_check::LookFor(spot)};
}

// Each spot of the hover table, with its edges.
std::vector<Step> EdgeSteps() {
  std::vector<Step> steps;
  for (const hover::Spot& spot : hover::kEdgeSpots) steps.push_back(StepTo(spot));
  return steps;
}

// The screens a frame can show, to tell which one a scaled window shows.
const PanelLook kLooks[] = {screen_check::kNoPanel, screen_check::kBothHalf,
                            screen_check::kFirstFull, screen_check::kSecondFull,
                            screen_check::kBothFull};

bool SameLook(const PanelLook& a, const PanelLook& b) {
  return a.shown == b.shown && (!a.shown || (a.opacity[0] == b.opacity[0] &&
                                             a.opacity[1] == b.opacity[1]));
}

std::string LookName(const PanelLook& look) {
  if (!look.shown) return "no panel";
  return "opacities " + std::to_string(look.opacity[0]) + "/" + std::to_string(look.opacity[1]);
}

// F1, F2 and F1 again: whether label 2's long text shows after each.
struct FunctionKeyStep {
  const char* key;
  int code;
  bool longLabelTwo;
};
constexpr FunctionKeyStep kFunctionKeySteps[] = {{"F1", wldriver::kKeyF1, false},
                                                 {"F2", wldriver::kKeyF2, true},
                                                 {"F1 after F2", wldriver::kKeyF1, false}};

class WaylandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(e2e::RealPictures().back.pixels.empty());
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(wldriver::StartInput(VIRTUAL_INPUT_EXE, &input))
        << "no virtual keyboard and pointer (run under tests/wayland/session.sh)";
    Point(kOffWindowX, kOffWindowY);
  }

  void TearDown() override {
    child::Kill(&program);
    wldriver::StopInput(&input);
    if (HasFailure() && !last.pixels.empty()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      const std::string path = std::string("wayland-") + info->name() + ".ppm";
      if (SavePpm(last, path)) std::printf("last frame read: %s\n", path.c_str());
    }
  }

  std::string StderrPath() const { return dir.File("stderr.txt"); }

  // A second program (practice_fixed), which takes the focus, its window
  // moved to the output's far corner (in layout units) so that it leaves
  // the first one's boxes in sight. False when it shows no window.
  bool StartOtherInTheCorner(int layoutWidth, int layoutHeight, child::Program* other) {
    if (!child::Launch(kFixed.executable, dir.File("run"), dir.File("other-stderr.txt"), other)) {
      return false;
    }
    wldriver::View otherView;
    if (!timing::WaitUntil([&] { return wldriver::FindView(other->pid, &otherView); }, kWindowMs,
                           50)) {
      return false;
    }
    EXPECT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(other->pid) + "] move position " +
                                      std::to_string(layoutWidth - 40) + " " +
                                      std::to_string(layoutHeight - 40)));
    return true;
  }
  std::string Stderr() const { return child::ReadTextFile(StderrPath()); }

  // Starts the program natively on Wayland and waits for sway to show it.
  void Start(const ProgramKind& kind, const std::vector<std::string>& extraEnv = {}) {
    child::Kill(&program);
    const fs::path run = dir.File("run");
    std::error_code ignored;
    fs::remove_all(run, ignored);
    fs::create_directories(run);
    e2e::CopyPictures(run.string());
    const std::vector<std::string>& env = extraEnv;
    ASSERT_TRUE(child::Launch(kind.executable, run.string(), StderrPath(), &program, env));
    const int64_t until = timing::NowMs() + kWindowMs;
    while (!wldriver::FindView(program.pid, &view)) {
      ASSERT_LT(timing::NowMs(), until) << kind.windowName << " showed no window; stderr:\n"
                                        << Stderr();
      ASSERT_TRUE(child::IsRunning(program)) << Stderr();
      timing::SleepMs(50);
    }
  }

  // The pointer, in output pixels; remembered to leave its image out.
  void Point(int x, int y) {
    ASSERT_TRUE(wldriver::MovePointer(x, y));
    pointerX = x;
    pointerY = y;
  }
  // The pointer over a drawing-area pixel, wherever the drawing area lies.
  void PointAt(int x, int y) {
    int windowX = 0, windowY = 0;
    screen_check::PointToWindow(place, x, y, &windowX, &windowY);
    Point(view.content.x + windowX, view.content.y + windowY);
  }

  // The window's content as it is now, the pointer image painted black in
  // both it and `want` when given.
  bool Read(Image* frame) {
    return wldriver::FindView(program.pid, &view) && wldriver::Screenshot(view.content, frame);
  }
  Rect PointerArea() const {
    return {pointerX - view.content.x + kPointerImage.x, pointerY - view.content.y + kPointerImage.y,
            kPointerImage.w, kPointerImage.h};
  }
  Image Masked(const Image& frame) const {
    Image copy = frame;
    screen_check::Fill(&copy, PointerArea(), 0);
    return copy;
  }

  bool WaitFor(const std::function<bool(const Image&)>& test, int timeoutMs = kSettleMs) {
    const int64_t until = timing::NowMs() + timeoutMs;
    do {
      if (Read(&last) && test(Masked(last))) return true;
      timing::SleepMs(30);
    } while (timing::NowMs() < until);
    return false;
  }
  bool StaysSo(const std::function<bool(const Image&)>& test) {
    const int64_t until = timing::NowMs() + kQuietMs;
    do {
      if (!Read(&last) || !test(Masked(last))) return false;
      timing::SleepMs(30);
    } while (timing::NowMs() < until);
    return true;
  }
  // Holds a key until the test passes (the programs read keys once a frame).
  bool PressUntil(int code, const std::function<bool(const Image&)>& test) {
    if (!wldriver::Key(input, code, true)) return false;
    timing::SleepMs(100);
    const bool passed = WaitFor(test);
    wldriver::Key(input, code, false);
    return passed;
  }
  int EndWithEscape() {
    wldriver::Key(input, wldriver::kKeyEscape, true);
    const int64_t until = timing::NowMs() + kExitMs;
    while (child::IsRunning(program) && timing::NowMs() < until) timing::SleepMs(20);
    wldriver::Key(input, wldriver::kKeyEscape, false);
    return child::WaitForExit(&program, kExitMs);
  }

  // The window at its own size shows `want` (labels aside).
  bool ShowsPanel(const Image& got, const PanelLook& look) {
    return e2e::ShowsPanel(got, Masked(e2e::Expected(look)));
  }

  // Which screen a window of another size shows: the look whose scaled
  // screen is nearest in the boxes' area, and how near the next one is.
  PanelLook ScaledLook(const Image& got, double* nearest, double* runnerUp) {
    return ScaledLookIn(got, place, PointerArea(), nearest, runnerUp);
  }
  // The same for a frame read at another size than the window's units
  // (`shown`: where the drawing area lies in it; `pointer`: the pointer's
  // image there).
  PanelLook ScaledLookIn(const Image& got, const Place& shown, const Rect& pointer,
                         double* nearest, double* runnerUp) {
    const Rect boxes = screen_check::ToWindow(shown, {50, 200, 701, 101});
    const std::vector<Rect> skip = {pointer};
    PanelLook best = kLooks[0];
    *nearest = *runnerUp = 1e9;
    for (const PanelLook& look : kLooks) {
      const Image want = screen_check::ScaleScreen(e2e::Expected(look), got.width, got.height);
      const double d = screen_check::MeanDifference(got, want, boxes, skip);
      if (d < *nearest) {
        *runnerUp = *nearest;
        *nearest = d;
        best = look;
      } else if (d < *runnerUp) {
        *runnerUp = d;
      }
    }
    return best;
  }

  // The look the window shows now, read at whatever size grim gives for it.
  bool ShowsLook(const PanelLook& look, PanelLook* seen, double* nearest, double* runnerUp) {
    if (!Read(&last) || last.width < view.content.w || view.content.w <= 0) return false;
    const double scale = static_cast<double>(last.width) / view.content.w;
    const Rect pointer = PointerArea();
    const Rect scaledPointer = {static_cast<int>(std::floor(pointer.x * scale)),
                                static_cast<int>(std::floor(pointer.y * scale)),
                                static_cast<int>(std::ceil(pointer.w * scale)),
                                static_cast<int>(std::ceil(pointer.h * scale))};
    *seen = ScaledLookIn(last, screen_check::FitPlace(last.width, last.height), scaledPointer,
                         nearest, runnerUp);
    return SameLook(*seen, look) && *runnerUp > 1.5 * *nearest;
  }
  bool WaitForLook(const PanelLook& look) {
    PanelLook seen = screen_check::kNoPanel;
    double nearest = 0, runnerUp = 0;
    const int64_t until = timing::NowMs() + kSettleMs;
    do {
      if (ShowsLook(look, &seen, &nearest, &runnerUp)) return true;
      timing::SleepMs(30);
    } while (timing::NowMs() < until);
    ADD_FAILURE() << "shows " << LookName(seen) << " (difference " << nearest << ", next "
                  << runnerUp << "), want " << LookName(look) << "; read " << last.width
                  << " x " << last.height;
    return false;
  }


  // Tiled by force: sway gives the window its tile, in which the drawing
  // area is placed whole, aspect kept; the pointer's places follow it.
  void Tile() {
    ASSERT_TRUE(
        wldriver::SwayCommand("[pid=" + std::to_string(program.pid) + "] floating disable"));
    const int64_t until = timing::NowMs() + kSettleMs;
    while ((view.floating || view.content.w == screen_check::kScreenWidth) &&
           timing::NowMs() < until) {
      timing::SleepMs(50);
      wldriver::FindView(program.pid, &view);
    }
    ASSERT_FALSE(view.floating);
    place = screen_check::FitPlace(view.content.w, view.content.h);
  }

  // Tiled on a scaled output: the screen each spot of the hover table
  // gives, read at the output's pixels.
  void TiledHoverHolds() {
    Start(kPractice);
    ASSERT_TRUE(WaitForLook(screen_check::kNoPanel));
    Tile();
    Point(view.content.x + place.rect.x + place.rect.w / 2, view.content.y - kTitleBarDrop);
    ASSERT_TRUE(WaitForLook(screen_check::kNoPanel));
    ASSERT_TRUE(PressUntil(wldriver::kKeyF1, [&](const Image&) {
      PanelLook seen = screen_check::kNoPanel;
      double nearest = 0, runnerUp = 0;
      return ShowsLook(screen_check::kBothHalf, &seen, &nearest, &runnerUp);
    }));
    for (const hover::Spot& spot : hover::kEdgeSpots) {
      SCOPED_TRACE(spot.where);
      PointAt(spot.x, spot.y);
      WaitForLook(screen_check::LookFor(spot));
    }
    EXPECT_EQ(EndWithEscape(), 0);
  }

  // Text pixels of label 2's long part (past x = 140) in a frame read at any
  // size: pixels lifted towards white well past the expected screen.
  static long LongLabelText(const Image& f) {
    const Place shown = screen_check::FitPlace(f.width, f.height);
    const Image want =
        screen_check::ScaleScreen(e2e::Expected(screen_check::kBothHalf), f.width, f.height);
    const Rect area = screen_check::ToWindow(shown, screen_check::kLongLabelTwo);
    constexpr int kLift = 48;
    long text = 0;
    for (int y = std::max(area.y, 0); y < std::min(area.y + area.h, f.height); ++y) {
      for (int x = std::max(area.x, 0); x < std::min(area.x + area.w, f.width); ++x) {
        const uint32_t g = PixelAt(f, x, y), w = PixelAt(want, x, y);
        bool lifted = true;
        for (int shift : {16, 8, 0}) {
          lifted = lifted && int((g >> shift) & 0xFF) >= int((w >> shift) & 0xFF) + kLift;
        }
        if (lifted) ++text;
      }
    }
    return text;
  }

  // F1, F2 and F1 again, on a window of any size and scale, read at the
  // output's pixels: the panel shows, with label 2's long text after F2
  // only.
  void FunctionKeysHoldAtAnyScale() {
    for (const auto& step : kFunctionKeySteps) {
      SCOPED_TRACE(step.key);
      long text = -1;
      auto shown = [&](const Image&) {
        PanelLook seen = screen_check::kNoPanel;
        double nearest = 0, runnerUp = 0;
        if (!ShowsLook(screen_check::kBothHalf, &seen, &nearest, &runnerUp)) return false;
        text = LongLabelText(last);
        return step.longLabelTwo ? text >= e2e::kMinLabelWhite : text == 0;
      };
      EXPECT_TRUE(PressUntil(step.code, shown)) << "label 2's long part: " << text
                                                << " text pixels; read " << last.width << " x "
                                                << last.height;
      EXPECT_TRUE(StaysSo(shown));
    }
  }

  // Closed by the compositor: status 0, nothing said.
  void EndsWhenClosed() {
    EXPECT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(program.pid) + "] kill"));
    const int status = child::WaitForExit(&program, kExitMs);
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }

  // Tiled: the keys reach the program and the compositor's close ends it.
  void TiledKeysAndClose() {
    Start(kPractice);
    ASSERT_TRUE(WaitForLook(screen_check::kNoPanel));
    Tile();
    Point(view.content.x + place.rect.x + place.rect.w / 2, view.content.y - kTitleBarDrop);
    FunctionKeysHoldAtAnyScale();
    EndsWhenClosed();
  }

  // The pause, floating on an output whose layout is `layoutWidth` x
  // `layoutHeight` units: a second window takes the focus from the
  // output's corner, and the pointer over box 1 changes nothing until the
  // first is active again; then SIGTERM ends it with status 0.
  void PausesAtAnyScale(int layoutWidth, int layoutHeight) {
    Start(kPractice);
    ASSERT_TRUE(WaitForLook(screen_check::kNoPanel));
    auto looks = [&](const PanelLook& look) {
      return [&, look](const Image&) {
        PanelLook seen = screen_check::kNoPanel;
        double nearest = 0, runnerUp = 0;
        return ShowsLook(look, &seen, &nearest, &runnerUp);
      };
    };
    ASSERT_TRUE(PressUntil(wldriver::kKeyF1, looks(screen_check::kBothHalf)));
    const pid_t first = program.pid;
    child::Program other;
    ASSERT_TRUE(StartOtherInTheCorner(layoutWidth, layoutHeight, &other));
    ASSERT_TRUE(wldriver::FindView(first, &view));
    PointAt(hover::kInBoxOne.x, hover::kInBoxOne.y);
    EXPECT_TRUE(StaysSo(looks(screen_check::kBothHalf))) << "the inactive program went on drawing";
    EXPECT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(first) + "] focus"));
    EXPECT_TRUE(WaitForLook(screen_check::LookFor(hover::kInBoxOne)));
    child::Signal(other, SIGTERM);
    EXPECT_EQ(child::WaitForExit(&other, kExitMs), 0);
    child::Signal(program, SIGTERM);
    const int status = child::WaitForExit(&program, kExitMs);
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }

  TempDir dir{"practice-wayland-"};
  wldriver::Input input;
  child::Program program;
  wldriver::View view;
  Place place{{0, 0, 800, 600}, true};
  int pointerX = 0, pointerY = 0;
  Image last;
};

// A fixed-size window is floated by sway at its own size, and shows the
// first screen of each program.
TEST_F(WaylandTest, StartsFloatingAtItsOwnSize) {
  const struct {
    const ProgramKind* kind;
    PanelLook look;
  } kCases[] = {{&kPractice, screen_check::kNoPanel}, {&kFixed, screen_check::kBothHalf}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind->windowName);
    Start(*c.kind);
    const Image want = Masked(e2e::Expected(c.look));
    EXPECT_TRUE(WaitFor([&](const Image& f) {
      return c.look.shown ? e2e::ShowsPanel(f, want) : e2e::ShowsExactly(f, want);
    })) << Describe(Compare(Masked(last), want, screen_check::LabelAreas()));
    EXPECT_TRUE(view.floating);
    EXPECT_EQ(view.content.w, screen_check::kScreenWidth);
    EXPECT_EQ(view.content.h, screen_check::kScreenHeight);
    EXPECT_EQ(EndWithEscape(), 0) << Stderr();
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }
}

// F1 and F2 through a keyboard with the standard keymap: the scan codes of
// the physical keys reach the program.
TEST_F(WaylandTest, FunctionKeysChooseTheLabels) {
  Start(kPractice);
  const Image half = e2e::Expected(screen_check::kBothHalf);
  constexpr Rect kLongLabelTwo = {140, 266, 90, 26};
  for (const auto& step : kFunctionKeySteps) {
    SCOPED_TRACE(step.key);
    auto shown = [&](const Image& f) {
      const long longPart = screen_check::CountWhite(f, half, kLongLabelTwo);
      return ShowsPanel(f, screen_check::kBothHalf) &&
             (step.longLabelTwo ? longPart >= e2e::kMinLabelWhite : longPart == 0);
    };
    EXPECT_TRUE(PressUntil(step.code, shown))
        << Describe(Compare(Masked(last), half, screen_check::LabelAreas()));
    EXPECT_TRUE(StaysSo(shown));
  }
  EXPECT_EQ(EndWithEscape(), 0);
}

// The box under the pointer is opaque, up to each region's edge pixel; the
// pointer off the window, or on sway's title bar, is outside.
TEST_F(WaylandTest, HoverFollowsThePointerToTheRegionsEdges) {
  Start(kPractice);
  ASSERT_TRUE(PressUntil(wldriver::kKeyF1,
                         [&](const Image& f) { return ShowsPanel(f, screen_check::kBothHalf); }));
  std::vector<Step> spots = EdgeSteps();
  spots.push_back({"off the window", -1, -1, screen_check::kBothHalf});
  spots.push_back(StepTo(hover::kInBoxOne, "box 1 again"));
  spots.push_back({"on the title bar", -2, -2, screen_check::kBothHalf});
  for (const Step& spot : spots) {
    SCOPED_TRACE(spot.where);
    if (spot.x == -1) {
      Point(kOffWindowX, kOffWindowY);
    } else if (spot.x == -2) {
      Point(view.content.x + 600, view.content.y - kTitleBarDrop);
    } else {
      PointAt(spot.x, spot.y);
    }
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, spot.look); })) << Describe(
        Compare(Masked(last), Masked(e2e::Expected(spot.look)), screen_check::LabelAreas()));
  }
}

// While another window is active the program pauses: the pointer moved
// over a box changes nothing on screen until the window is active again.
TEST_F(WaylandTest, PausesWhileAnotherWindowIsActive) {
  Start(kPractice);
  ASSERT_TRUE(PressUntil(wldriver::kKeyF1,
                         [&](const Image& f) { return ShowsPanel(f, screen_check::kBothHalf); }));
  const pid_t first = program.pid;
  const wldriver::View shown = view;
  // A second program's window takes the focus; moved to the output's
  // corner, it leaves the first one's boxes in sight.
  child::Program other;
  ASSERT_TRUE(StartOtherInTheCorner(kOutputWidth, kOutputHeight, &other));
  ASSERT_TRUE(wldriver::FindView(first, &view));
  EXPECT_EQ(view.content.x, shown.content.x);
  PointAt(hover::kInBoxOne.x, hover::kInBoxOne.y);
  EXPECT_TRUE(StaysSo([&](const Image& f) { return ShowsPanel(f, screen_check::kBothHalf); }))
      << "the inactive program went on drawing";
  // Active again: the pointer's box lights up.
  EXPECT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(first) + "] focus"));
  const PanelLook lit = screen_check::LookFor(hover::kInBoxOne);
  EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, lit); }))
      << Describe(Compare(Masked(last), Masked(e2e::Expected(lit)), screen_check::LabelAreas()));
  child::Signal(other, SIGTERM);
  EXPECT_EQ(child::WaitForExit(&other, kExitMs), 0);
  EXPECT_EQ(EndWithEscape(), 0);
}

// Every way to end gives status 0 with nothing said: Escape, the window
// closed by the compositor, and the signals that end a program politely.
TEST_F(WaylandTest, EndsWithStatusZero) {
  const struct {
    const char* how;
    const ProgramKind* kind;
    int signal;  // 0: Escape; -1: the window closed
  } kCases[] = {
      {"practice, Escape", &kPractice, 0},       {"practice, window closed", &kPractice, -1},
      {"practice_fixed, window closed", &kFixed, -1}, {"practice, SIGINT", &kPractice, SIGINT},
      {"practice, SIGTERM", &kPractice, SIGTERM}, {"practice_fixed, SIGHUP", &kFixed, SIGHUP},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.how);
    Start(*c.kind);
    const PanelLook look = c.kind == &kFixed ? screen_check::kBothHalf : screen_check::kNoPanel;
    ASSERT_TRUE(WaitFor([&](const Image& f) {
      return Compare(f, Masked(e2e::Expected(look)), screen_check::LabelAreas()).count == 0;
    }));
    int status = child::kExitTimedOut;
    if (c.signal == 0) {
      status = EndWithEscape();
    } else {
      if (c.signal < 0) {
        EXPECT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(program.pid) + "] kill"));
      } else {
        child::Signal(program, c.signal);
      }
      status = child::WaitForExit(&program, kExitMs);
    }
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }
}

// Tiled by force, the window is given sway's tile (1020 x 741): the drawing
// area fills it as far as its aspect allows, between black bars, and the
// hover regions follow the scaled picture.
TEST_F(WaylandTest, TiledWindowShowsTheDrawingAreaScaledAndMapsThePointer) {
  Start(kPractice);
  ASSERT_TRUE(WaitFor([&](const Image& f) {
    return e2e::ShowsExactly(f, Masked(e2e::Expected(screen_check::kNoPanel)));
  }));
  ASSERT_TRUE(wldriver::SwayCommand("[pid=" + std::to_string(program.pid) + "] floating disable"));
  const int64_t until = timing::NowMs() + kSettleMs;
  while ((view.floating || view.content.w == screen_check::kScreenWidth) &&
         timing::NowMs() < until) {
    timing::SleepMs(50);
    wldriver::FindView(program.pid, &view);
  }
  ASSERT_FALSE(view.floating);
  place = screen_check::FitPlace(view.content.w, view.content.h);
  Point(view.content.x + place.rect.x + place.rect.w / 2, view.content.y - kTitleBarDrop);

  // The drawing area uses at least 90 % of the window, aspect kept.
  const double used = static_cast<double>(place.rect.w) * place.rect.h /
                      (static_cast<double>(view.content.w) * view.content.h);
  EXPECT_GE(used, 0.90) << view.content.w << " x " << view.content.h;
  EXPECT_NEAR(static_cast<double>(place.rect.w) / place.rect.h, 800.0 / 600.0, 0.005);

  // The background, scaled, between black bars.
  const Image background = e2e::Expected(screen_check::kNoPanel);
  double difference = 0;
  EXPECT_TRUE(WaitFor([&](const Image& f) {
    const Image want = screen_check::ScaleScreen(background, f.width, f.height);
    difference = screen_check::MeanDifference(f, want, place.rect);
    const Rect left = {0, 0, place.rect.x, f.height};
    const Rect right = {place.rect.x + place.rect.w, 0, f.width - place.rect.x - place.rect.w,
                        f.height};
    return difference < 3.0 && screen_check::AllBlack(f, left, {}, 8) &&
           screen_check::AllBlack(f, right, {}, 8);
  })) << "mean difference from the scaled background " << difference << " in a "
      << view.content.w << " x " << view.content.h << " window";

  ASSERT_TRUE(PressUntil(wldriver::kKeyF1, [&](const Image& f) {
    double nearest = 0, runnerUp = 0;
    return SameLook(ScaledLook(f, &nearest, &runnerUp), screen_check::kBothHalf);
  }));
  std::vector<Step> spots = EdgeSteps();
  // Over the left bar, beside box 1's row: outside the drawing area.
  spots.push_back({"left bar", -1, hover::kInBoxOne.y, screen_check::kBothHalf});
  spots.push_back(StepTo(hover::kInBoxOne, "box 1 again"));
  for (const Step& spot : spots) {
    SCOPED_TRACE(spot.where);
    if (spot.x == -1) {
      int windowX = 0, windowY = 0;
      screen_check::PointToWindow(place, 0, spot.y, &windowX, &windowY);
      ASSERT_GE(place.rect.x, 2) << "no bar to point at";
      Point(view.content.x + place.rect.x / 2, view.content.y + windowY);
    } else {
      PointAt(spot.x, spot.y);
    }
    double nearest = 0, runnerUp = 0;
    PanelLook seen = screen_check::kNoPanel;
    EXPECT_TRUE(WaitFor([&](const Image& f) {
      seen = ScaledLook(f, &nearest, &runnerUp);
      return SameLook(seen, spot.look) && runnerUp > 1.5 * nearest;
    })) << "shows " << LookName(seen) << " (difference " << nearest << ", next " << runnerUp
        << "), want " << LookName(spot.look);
  }
  EXPECT_EQ(EndWithEscape(), 0);
}

TEST_F(WaylandTest, TiledWindowTakesTheFunctionKeysAndEndsWhenClosed) { TiledKeysAndClose(); }

// weston's headless backend offers no seat (no keyboard, no pointer): both
// programs refuse with one line and status 255 (-1).
TEST(NoSeat, EachProgramRefusesWithOneLine) {
  for (const ProgramKind* kind : {&kPractice, &kFixed}) {
    SCOPED_TRACE(kind->windowName);
    const TempDir dir("practice-wayland-");
    ASSERT_FALSE(dir.path().empty());
    const std::string stderrPath = dir.File("stderr.txt");
    child::Program program;
    ASSERT_TRUE(child::Launch(kind->executable, dir.path(), stderrPath, &program));
    const int status = child::WaitForExit(&program, kExitMs);
    const std::string said = child::ReadTextFile(stderrPath);
    EXPECT_EQ(status, 255) << child::DescribeExit(status) << "; stderr:\n" << said;
    const std::vector<std::string> lines = KitLines(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_NE(lines[0].find("no seat"), std::string::npos) << said;
  }
}

// ---------------------------------------------------------------------------
// The window's frame: drawn by the compositor where it offers xdg-decoration
// (sway), by libdecor in the program where it does not. weston, run nested
// in the headless sway (its wayland backend, which takes sway's seat),
// offers none, as GNOME's mutter does not. The protocol log (WAYLAND_DEBUG)
// tells who draws: libdecor's frame is subsurfaces of the window's own
// surface; the process's mappings tell whether libdecor was loaded at all.

constexpr char kNestedSocket[] = "kit-nested";

// The surface the program made its toplevel of, and whether any subsurface
// was made with it as the parent, read from a client's protocol log.
bool SurfaceHasSubsurfaces(const std::string& log, bool* toplevelFound) {
  const std::regex toplevel(R"(get_xdg_surface\(new id xdg_surface@\d+, (wl_surface@\d+)\))");
  std::smatch match;
  *toplevelFound = std::regex_search(log, match, toplevel);
  if (!*toplevelFound) return false;
  const std::regex child("get_subsurface\\(new id wl_subsurface@\\d+, wl_surface@\\d+, " +
                         match[1].str() + "\\)");
  return std::regex_search(log, child);
}

bool MapsLibdecor(pid_t pid) {
  return child::ReadTextFile("/proc/" + std::to_string(pid) + "/maps").find("libdecor-0.so") !=
         std::string::npos;
}

TEST(Decorations, DrawnByTheCompositorOrByLibdecor) {
  const struct {
    const char* compositor;
    bool nested;  // weston nested in sway, which draws no frame
  } kCases[] = {{"sway", false}, {"weston", true}};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(runtime && *runtime) << "run under tests/wayland/session.sh";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.compositor);
    const TempDir dir("practice-wayland-");
    ASSERT_FALSE(dir.path().empty());
    e2e::CopyPictures(dir.path());
    child::Program weston;
    std::vector<std::string> env = {"WAYLAND_DEBUG=client"};
    if (c.nested) {
      const std::string socket = std::string(runtime) + "/" + kNestedSocket;
      ASSERT_TRUE(child::StartHelper({"weston", "--backend=wayland-backend.so", "--use-pixman",
                                      "--width=1000", "--height=740",
                                      std::string("--socket=") + kNestedSocket, "--no-config",
                                      "--idle-time=0"},
                                     &weston));
      ASSERT_TRUE(timing::WaitUntil([&] { return fs::exists(socket) || !child::IsRunning(weston); },
                                    kWindowMs));
      ASSERT_TRUE(child::IsRunning(weston)) << "weston did not start nested in sway";
      env.push_back(std::string("WAYLAND_DISPLAY=") + kNestedSocket);
    }
    const std::string stderrPath = dir.File("stderr.txt");
    child::Program program;
    ASSERT_TRUE(child::Launch(kFixed.executable, dir.path(), stderrPath, &program, env));
    // Shown: a buffer attached to a surface.
    EXPECT_TRUE(timing::WaitUntil(
        [&] {
          return child::ReadTextFile(stderrPath).find(".attach(wl_buffer@") != std::string::npos ||
                 !child::IsRunning(program);
        },
        kWindowMs));
    ASSERT_TRUE(child::IsRunning(program)) << child::ReadTextFile(stderrPath);
    const bool libdecorLoaded = MapsLibdecor(program.pid);
    child::Signal(program, SIGTERM);
    const int status = child::WaitForExit(&program, kExitMs);
    child::Stop(&weston, kExitMs);
    const std::string log = child::ReadTextFile(stderrPath);
    const bool offered = log.find("\"zxdg_decoration_manager_v1\"") != std::string::npos;
    EXPECT_EQ(offered, !c.nested) << "the compositor's offer is not as the test assumes";
    bool toplevel = false;
    const bool framed = SurfaceHasSubsurfaces(log, &toplevel);
    EXPECT_TRUE(toplevel);
    EXPECT_EQ(framed, c.nested) << "libdecor's frame " << (framed ? "drawn" : "not drawn");
    EXPECT_EQ(libdecorLoaded, c.nested);
    if (!c.nested) {
      EXPECT_NE(log.find("zxdg_toplevel_decoration_v1@"), std::string::npos);
    }
    EXPECT_EQ(status, 0) << child::DescribeExit(status);
    EXPECT_TRUE(KitLines(log).empty()) << log.substr(0, 2000);
  }
}

// ---------------------------------------------------------------------------
// A scaled output: sway's output at 3840 x 2160 and scale 2, a desktop at
// 200 %. The window is 800 x 600 in the layout's units and 1600 x 1200
// device pixels, drawn by the program at that size (its buffer's scale is
// 2, not a buffer the compositor stretches), every drawing-area pixel a
// 2 x 2 block of one colour; hover and its edges hold at the scaled places.

// A spot on no window of the 1920 x 1080 layout the scaled output makes.
constexpr int kScaledOffWindowX = 1900, kScaledOffWindowY = 1070;
constexpr int kScaledLayoutWidth = 1920, kScaledLayoutHeight = 1080;

class WaylandScaleTest : public WaylandTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wldriver::SwayCommand("output HEADLESS-1 resolution 3840x2160 scale 2"));
    WaylandTest::SetUp();
    Point(kScaledOffWindowX, kScaledOffWindowY);
  }
  void TearDown() override {
    WaylandTest::TearDown();
    wldriver::SwayCommand("output HEADLESS-1 resolution 1024x768 scale 1");
  }

  // The window's content, read at the output's 2 device pixels a unit: every
  // 2 x 2 block one colour (but under the pointer's image), and the
  // drawing-area screen those blocks make shows `look`.
  bool ShowsCrisp(const PanelLook& look) {
    if (!Read(&last) || last.width != 2 * view.content.w || last.height != 2 * view.content.h) {
      return false;
    }
    const Rect pointer = PointerArea();
    Image area;
    area.width = view.content.w;
    area.height = view.content.h;
    area.pixels.resize(size_t(area.width) * size_t(area.height));
    for (int y = 0; y < area.height; ++y) {
      for (int x = 0; x < area.width; ++x) {
        const uint32_t colour = PixelAt(last, 2 * x, 2 * y);
        const bool underPointer = x >= pointer.x && x < pointer.x + pointer.w && y >= pointer.y &&
                                  y < pointer.y + pointer.h;
        if (!underPointer && (PixelAt(last, 2 * x + 1, 2 * y) != colour ||
                              PixelAt(last, 2 * x, 2 * y + 1) != colour ||
                              PixelAt(last, 2 * x + 1, 2 * y + 1) != colour)) {
          return false;
        }
        area.pixels[size_t(y) * size_t(area.width) + size_t(x)] = colour;
      }
    }
    if (!look.shown) {
      return Compare(Masked(area), Masked(e2e::Expected(look)), screen_check::LabelAreas()).count ==
             0;
    }
    return ShowsPanel(Masked(area), look);
  }
  bool WaitForCrisp(const PanelLook& look) {
    const int64_t until = timing::NowMs() + kSettleMs;
    do {
      if (ShowsCrisp(look)) return true;
      timing::SleepMs(30);
    } while (timing::NowMs() < until);
    return false;
  }
};

TEST_F(WaylandScaleTest, WindowIsDrawnAtTwiceItsSizeCrisp) {
  for (const ProgramKind* kind : {&kPractice, &kFixed}) {
    SCOPED_TRACE(kind->windowName);
    Start(*kind, {"WAYLAND_DEBUG=client"});
    EXPECT_EQ(view.content.w, 800);
    EXPECT_EQ(view.content.h, 600);
    const PanelLook look = kind == &kFixed ? screen_check::kBothHalf : screen_check::kNoPanel;
    EXPECT_TRUE(WaitForCrisp(look)) << "read " << last.width << " x " << last.height;
    // The program's own buffer is at the output's scale.
    EXPECT_NE(Stderr().find("set_buffer_scale(2)"), std::string::npos);
    EXPECT_EQ(EndWithEscape(), 0);
  }
}

TEST_F(WaylandScaleTest, TiledWindowShowsTheDrawingAreaScaledAndMapsThePointer) {
  TiledHoverHolds();
}

TEST_F(WaylandScaleTest, HoverEdgesHoldAtTheScaledPlaces) {
  Start(kPractice);
  ASSERT_TRUE(PressUntil(wldriver::kKeyF1,
                         [&](const Image&) { return ShowsCrisp(screen_check::kBothHalf); }));
  for (const hover::Spot& spot : hover::kEdgeSpots) {
    SCOPED_TRACE(spot.where);
    PointAt(spot.x, spot.y);
    EXPECT_TRUE(WaitForCrisp(screen_check::LookFor(spot)));
  }
  Point(kScaledOffWindowX, kScaledOffWindowY);
  EXPECT_TRUE(WaitForCrisp(screen_check::kBothHalf));
  EXPECT_EQ(EndWithEscape(), 0);
}

// The keys, the pause and the ways to end, floating and tiled at 200 %.
TEST_F(WaylandScaleTest, FunctionKeysChooseTheLabels) {
  Start(kPractice);
  ASSERT_TRUE(WaitForLook(screen_check::kNoPanel));
  FunctionKeysHoldAtAnyScale();
  EndsWhenClosed();
}

TEST_F(WaylandScaleTest, PausesWhileAnotherWindowIsActive) {
  PausesAtAnyScale(kScaledLayoutWidth, kScaledLayoutHeight);
}

TEST_F(WaylandScaleTest, TiledWindowTakesTheFunctionKeysAndEndsWhenClosed) {
  TiledKeysAndClose();
}

// ---------------------------------------------------------------------------
// A fractional scale: sway's output at scale 1.5, a desktop at 150 %. The
// window is still 800 x 600 in the layout's units, 1200 x 900 output pixels.
// Where the compositor offers wp_fractional_scale_v1 (with wp_viewporter),
// the program draws a buffer of those 1200 x 900 pixels and shows it
// through the viewport at 800 x 600; where it does not (sway 1.7 tells its
// clients the next whole number), a buffer at scale 2, which the compositor
// scales down. Either way the screen shows the right look at each spot of
// the hover table.

class WaylandFractionalScaleTest : public WaylandTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wldriver::SwayCommand("output HEADLESS-1 resolution 3840x2160 scale 1.5"));
    WaylandTest::SetUp();
    Point(kFractionalOffWindowX, kFractionalOffWindowY);
  }
  void TearDown() override {
    WaylandTest::TearDown();
    wldriver::SwayCommand("output HEADLESS-1 resolution 1024x768 scale 1");
  }

  // A spot on no window of the 2560 x 1440 layout the scaled output makes.
  static constexpr int kFractionalOffWindowX = 2540, kFractionalOffWindowY = 1430;
  static constexpr int kFractionalLayoutWidth = 2560, kFractionalLayoutHeight = 1440;
};

TEST_F(WaylandFractionalScaleTest, WindowIsDrawnForTheOutputsPixels) {
  for (const ProgramKind* kind : {&kPractice, &kFixed}) {
    SCOPED_TRACE(kind->windowName);
    Start(*kind, {"WAYLAND_DEBUG=client"});
    EXPECT_EQ(view.content.w, 800);
    EXPECT_EQ(view.content.h, 600);
    const PanelLook look = kind == &kFixed ? screen_check::kBothHalf : screen_check::kNoPanel;
    EXPECT_TRUE(WaitForLook(look));
    EXPECT_EQ(EndWithEscape(), 0);
    const std::string said = Stderr();
    if (said.find("\"wp_fractional_scale_manager_v1\"") != std::string::npos) {
      EXPECT_NE(said.find(", 1200, 900, 4800, "), std::string::npos) << "no 1200 x 900 buffer";
      EXPECT_NE(said.find("set_destination(800, 600)"), std::string::npos);
      EXPECT_EQ(said.find("set_buffer_scale(2)"), std::string::npos);
    } else {
      EXPECT_NE(said.find("set_buffer_scale(2)"), std::string::npos);
      EXPECT_NE(said.find(", 1600, 1200, 6400, "), std::string::npos) << "no 1600 x 1200 buffer";
    }
  }
}

TEST_F(WaylandFractionalScaleTest, TiledWindowShowsTheDrawingAreaScaledAndMapsThePointer) {
  TiledHoverHolds();
}

TEST_F(WaylandFractionalScaleTest, HoverEdgesHoldAtTheScaledPlaces) {
  Start(kPractice);
  ASSERT_TRUE(PressUntil(wldriver::kKeyF1, [&](const Image&) {
    PanelLook seen = screen_check::kNoPanel;
    double nearest = 0, runnerUp = 0;
    return ShowsLook(screen_check::kBothHalf, &seen, &nearest, &runnerUp);
  }));
  for (const hover::Spot& spot : hover::kEdgeSpots) {
    SCOPED_TRACE(spot.where);
    PointAt(spot.x, spot.y);
    WaitForLook(screen_check::LookFor(spot));
  }
  Point(kFractionalOffWindowX, kFractionalOffWindowY);
  WaitForLook(screen_check::kBothHalf);
  EXPECT_EQ(EndWithEscape(), 0);
}

// The keys, the pause and the ways to end, floating and tiled at 150 %.
TEST_F(WaylandFractionalScaleTest, FunctionKeysChooseTheLabels) {
  Start(kPractice);
  ASSERT_TRUE(WaitForLook(screen_check::kNoPanel));
  FunctionKeysHoldAtAnyScale();
  EndsWhenClosed();
}

TEST_F(WaylandFractionalScaleTest, PausesWhileAnotherWindowIsActive) {
  PausesAtAnyScale(kFractionalLayoutWidth, kFractionalLayoutHeight);
}

TEST_F(WaylandFractionalScaleTest, TiledWindowTakesTheFunctionKeysAndEndsWhenClosed) {
  TiledKeysAndClose();
}

// ---------------------------------------------------------------------------
// The compositor going away: each run in a headless sway of its own
// (session.sh, started here), killed as a crash or a logout would end it.

// A session.sh run whose command only waits, holding the compositor until
// End: what a program needs to connect to it, and the compositor's pid.
struct Session {
  child::Program script;    // session.sh
  pid_t waiter = -1;        // its command, which sleeps until killed
  pid_t compositor = -1;
  std::string runtime, socket, swaysock;
};

bool StartSession(const std::string& dir, Session* session) {
  const std::string info = dir + "/session.txt";
  std::error_code ignored;
  fs::remove(info, ignored);
  const std::string script =
      "printf '%s\\n' $$ \"$COMPOSITOR_PID\" \"$XDG_RUNTIME_DIR\" \"$WAYLAND_DISPLAY\" "
      "\"$SWAYSOCK\" > \"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 120";
  if (!child::LaunchArgs({SESSION_SCRIPT, "--", "sh", "-c", script, info}, dir,
                         dir + "/session-stderr.txt", &session->script)) {
    return false;
  }
  if (!timing::WaitUntil([&] { return fs::exists(info) || !child::IsRunning(session->script); },
                         kWindowMs)) {
    return false;
  }
  std::ifstream in(info);
  in >> session->waiter >> session->compositor >> session->runtime >> session->socket >>
      session->swaysock;
  return session->waiter > 0 && session->compositor > 0 && !session->socket.empty();
}

// Ends the waiting command, so that session.sh stops the compositor (if it
// still runs) and removes its folder.
void EndSession(Session* session) {
  if (session->waiter > 0) kill(session->waiter, SIGKILL);
  child::WaitForExit(&session->script, kExitMs + 5000);
}

std::vector<std::string> SessionEnv(const Session& session) {
  return {"WAYLAND_DISPLAY=" + session.socket,
          "XDG_RUNTIME_DIR=" + session.runtime, "DISPLAY="};
}

class CompositorLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    e2e::CopyPictures(dir.path());
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
  }
  void TearDown() override {
    child::Kill(&program);
    EndSession(&session);
  }
  std::string StderrPath() const { return dir.File("stderr.txt"); }

  TempDir dir{"practice-wayland-"};
  Session session;
  child::Program program;
};

// Killed at moments swept over the start-up (before the program connects,
// while it binds the globals and makes the window, shown) and just after: the program ends on its own, soon, by exit and not a
// signal, with one line, and that line says what happened: the documented
// "kit: cannot start: lost the connection to the display (...)" and 255
// when the start failed, "kit: lost the connection to the display (...)"
// and 1 when the compositor went after it, never a library's own reason for
// the step that failed. None may go on running. Each run a sway started and
// a second or less; the first 40 ms, where the start-up's steps are, swept
// densely.
TEST_F(CompositorLossTest, DuringTheStartUpEndsWithAKitLine) {
  const int kMomentsMs[] = {0,  2,  4,  6,  8,  10, 12, 14, 16,  18,  20,  22,  24,  26,  28,
                            30, 32, 34, 36, 38, 40, 50, 70, 90, 110, 130, 150, 170, 190, 210};
  int documented = 0, runs = 0;
  for (int moment : kMomentsMs) {
    SCOPED_TRACE("compositor killed " + std::to_string(moment) + " ms in");
    ASSERT_TRUE(StartSession(dir.path(), &session))
        << child::ReadTextFile(dir.File("session-stderr.txt"));
    ASSERT_TRUE(
        child::Launch(kFixed.executable, dir.path(), StderrPath(), &program, SessionEnv(session)));
    timing::SleepMs(moment);
    kill(session.compositor, SIGKILL);
    const int status = child::WaitForExit(&program, kExitMs);
    const std::string said = child::ReadTextFile(StderrPath());
    const std::vector<std::string> lines = e2e::NonEmptyLines(said);
    const char* want = status == 1 ? "kit: lost the connection to the display (the Wayland "
                                     "compositor has gone"
                                   : "kit: cannot start: lost the connection to the display "
                                     "(the Wayland compositor has gone";
    const bool ended = status == 255 || status == 1;
    const bool said_so = lines.size() == 1 && lines[0].rfind(want, 0) == 0;
    ++runs;
    documented += ended && said_so;
    EXPECT_TRUE(ended) << child::DescribeExit(status) << "; stderr:\n" << said;
    EXPECT_TRUE(said_so) << child::DescribeExit(status) << "; want one line starting \""
                         << want << "\"; stderr:\n" << said;
    EndSession(&session);
  }
  std::printf("%d of %d runs ended with the documented line\n", documented, runs);
}

// Under a running program, its window shown: status 1 and one kit line, as
// a lost X server gives, so that a script can tell it from Escape's 0.
TEST_F(CompositorLossTest, UnderARunningProgramEndsWithStatusOne) {
  for (const ProgramKind* kind : {&kPractice, &kFixed}) {
    SCOPED_TRACE(kind->windowName);
    ASSERT_TRUE(StartSession(dir.path(), &session))
        << child::ReadTextFile(dir.File("session-stderr.txt"));
    ASSERT_TRUE(
        child::Launch(kind->executable, dir.path(), StderrPath(), &program, SessionEnv(session)));
    {
      child::ScopedEnv sway("SWAYSOCK", session.swaysock.c_str());
      wldriver::View view;
      ASSERT_TRUE(
          timing::WaitUntil([&] { return wldriver::FindView(program.pid, &view); }, kWindowMs, 50))
          << child::ReadTextFile(StderrPath());
    }
    timing::SleepMs(kQuietMs);
    kill(session.compositor, SIGKILL);
    const int status = child::WaitForExit(&program, kExitMs);
    const std::string said = child::ReadTextFile(StderrPath());
    EXPECT_EQ(status, 1) << child::DescribeExit(status) << "; stderr:\n" << said;
    const std::vector<std::string> lines = e2e::NonEmptyLines(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_EQ(lines[0].rfind("kit: lost the connection to the display", 0), 0u) << lines[0];
    EndSession(&session);
  }
}

// A compositor that stops answering (frozen, not gone) while the program
// starts: a quit signal still ends it, with one kit line and 255, a little
// after the signal, rather than never.
TEST_F(CompositorLossTest, FrozenDuringTheStartUpStillEndsOnASignal) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    ASSERT_TRUE(StartSession(dir.path(), &session))
        << child::ReadTextFile(dir.File("session-stderr.txt"));
    kill(session.compositor, SIGSTOP);
    ASSERT_TRUE(
        child::Launch(kFixed.executable, dir.path(), StderrPath(), &program, SessionEnv(session)));
    timing::SleepMs(300);
    child::Signal(program, sig);
    const int status = child::WaitForExit(&program, kExitMs);
    kill(session.compositor, SIGCONT);
    const std::string said = child::ReadTextFile(StderrPath());
    EXPECT_EQ(status, 255) << child::DescribeExit(status) << "; stderr:\n" << said;
    const std::vector<std::string> lines = KitLines(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_EQ(lines[0].rfind("kit: cannot start", 0), 0u) << lines[0];
    EndSession(&session);
  }
}

}  // namespace
