// A GoogleTest fixture that runs one of the real programs in an X display
// and drives it, for the end-to-end test files of this folder.
//
// Each test gets a fresh temporary folder; Start() runs the program there
// (with a copy of the repository's pic/, or without), finds and focuses its
// window. The helpers wait for the window to show a computed screen rather
// than sleeping. On failure, TearDown saves the last frame read as
// e2e-<suite>-<test>.ppm in the working folder and kills the program.
//
//   using PracticeTest = e2e::ProgramTest;
//   TEST_F(PracticeTest, Something) {
//     Start(e2e::kPractice);
//     const Frame half = e2e::Expected(screen_check::kBothHalf);
//     ASSERT_TRUE(PressUntil(XK_F1, [&](const Frame& f) { return e2e::ShowsPanel(f, half); }));
//     EXPECT_EQ(EndWithEscape(), 0);
//   }
#pragma once

// GoogleTest before any X header: X11's macros (None, Bool) break its headers.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "screen_check.h"
#include "xdriver.h"

namespace e2e {

using screen_check::Rect;
using xdriver::Frame;

// Bounds for a slow, shared machine: far above what the programs need.
inline constexpr int kWindowMs = 10000;  // the window appears
inline constexpr int kSettleMs = 5000;   // the screen shows a change
inline constexpr int kPromptMs = 2000;   // an idle screen shows a change
inline constexpr int kQuietMs = 400;     // "nothing changes" is watched this long
inline constexpr int kIdleMs = 300;      // left alone before a change, so the screen is idle
inline constexpr int kExitMs = 5000;     // the program ends

struct Spot {
  int x;
  int y;
};

// Pointer spots in window coordinates, away from the label text.
inline constexpr Spot kInBoxOne = {600, 225};
inline constexpr Spot kInBoxTwo = {600, 275};
inline constexpr Spot kOnSharedRow = {400, 250};  // y = 250 belongs to both hover regions
inline constexpr Spot kBelowBoxes = {400, 450};
// Root coordinates outside the 800 x 600 window centred on the 1024 x 768 screen.
inline constexpr Spot kOutsideWindow = {1000, 700};

// Colour of the windows the tests map over the program's window.
inline constexpr uint32_t kCoverColour = 0xff00ff;

// White pixels a label needs to count as drawn.
inline constexpr long kMinLabelWhite = 20;

// The programs under test, by path (from the build) and window name.
//
// With E2E_WINDOWS_BUILD set to the Windows build's folder, the tests run
// that build's practice.exe and practice_fixed.exe instead, each through
// the command E2E_WINE_RUN names (tools/wine-run.sh): Wine's windows are X
// windows, found, driven and read back as the Linux programs' are.
struct ProgramKind {
  const char* executable;
  const char* windowName;
};
extern const ProgramKind kPractice;
extern const ProgramKind kFixed;

// The command that runs the program: its path, or Wine and the .exe.
std::vector<std::string> ProgramCommand(const ProgramKind& kind);
// Whether the programs under test are the Windows build's, under Wine.
bool UnderWine();

// The repository's pictures, the same bytes the programs load from their
// copy; loaded once.
struct Pictures {
  Frame back;
  Frame box;
};
const Pictures& RealPictures();
// The folder holding them (copied into each test's folder).
const char* PictureDir();
// Copies that folder to <folder>/pic.
void CopyPictures(const std::string& folder);
// A new, empty folder in the temporary folder, its name `prefix` and six
// random characters; "" when it cannot be made.
std::string MakeTempDir(const std::string& prefix);

// The screen expected from the real pictures for a panel look, labels aside.
Frame Expected(const screen_check::PanelLook& look);
// The screen equals `want` outside the labels (each channel within
// `tolerance`) and both labels are drawn.
bool ShowsPanel(const Frame& got, const Frame& want, int tolerance = screen_check::kTolerance);
// The screen equals `want` everywhere: no text at all.
bool ShowsExactly(const Frame& got, const Frame& want);
// Whether the pixels of two frames inside `area` are the same.
bool SameArea(const Frame& a, const Frame& b, const Rect& area);
// The lines of a captured stderr that hold something.
std::vector<std::string> NonEmptyLines(const std::string& text);
// Those that the kit wrote ("kit: ...").
std::vector<std::string> KitLines(const std::string& text);

// One X connection for the whole run, left open to the end: closing the last
// connection would make the server reset between tests.
Display* SharedDisplay();

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the program in <folder>/run, with a copy of pic/ unless told
  // not to, and finds and focuses its window. Fails the test (fatally) when
  // no window shows. May be called again once the previous run has ended.
  // `extraEnv` entries ("NAME=value") are added to the program's environment;
  // `streams`: other standard streams than the usual (see xdriver::Launch).
  void Start(const ProgramKind& kind, bool withPictures = true,
             const std::vector<std::string>& extraEnv = {},
             const xdriver::Streams& streams = {});
  // The same in <folder>/run as it is, for a test that fills it itself.
  // Sets `windowMs`.
  void StartInRunDir(const ProgramKind& kind, const std::vector<std::string>& extraEnv = {},
                     const xdriver::Streams& streams = {});
  // Keys go to the focused window. Should the window found have been
  // replaced after all (see xdriver::FindWindow), the focus went back to the
  // root: find the program's window again and focus it.
  void EnsureFocus();

  std::string RunDir() const;
  std::string StderrPath() const;
  std::string Stderr() const;

  // Waits, watches and presses, keeping the last frame read in `last`.
  bool WaitFor(const xdriver::FrameTest& test, int timeoutMs = kSettleMs);
  bool StaysSo(const xdriver::FrameTest& test, int durationMs = kQuietMs);
  bool PressUntil(unsigned long keysym, const xdriver::FrameTest& test, int timeoutMs = kSettleMs);
  void MoveTo(const Spot& spot);
  void PointOutside();

  // Maps an override-redirect window of our own, filled with kCoverColour,
  // over `area` of the program's window (in its coordinates); and removes it.
  Window Cover(const Rect& area);
  // The same over `area` of the screen (in root coordinates).
  Window CoverScreen(const Rect& area);
  void Uncover(Window cover);
  // Waits for what the screen shows where the program's window lies, other
  // windows on top included (the server does not give the obscured part of a
  // window when that window itself is read).
  bool WaitForScreen(const xdriver::FrameTest& test, int timeoutMs = kSettleMs);

  // Ends the program with Escape held until it has gone; returns its exit
  // status as xdriver::WaitForExit does.
  int EndWithEscape();

  Display* display = nullptr;
  std::string dir;  // this test's temporary folder
  xdriver::Program program;
  const char* name = nullptr;
  Window window = None;
  int64_t windowMs = 0;  // from the start of the program until its window showed
  Frame last;            // the last frame read, saved when the test fails
};

}  // namespace e2e
