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
//     const Image half = e2e::Expected(screen_check::kBothHalf);
//     ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return e2e::ShowsPanel(f, half); }));
//     EXPECT_EQ(EndWithEscape(), 0);
//   }
#pragma once

// GoogleTest before any X header: X11's macros (None, Bool) break its headers.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "hover_spots.h"
#include "image.h"
#include "programs.h"
#include "screen_check.h"
#include "temp_dir.h"
#include "xdriver.h"

namespace e2e {

// Root coordinates outside the 800 x 600 window centred on the 1024 x 768 screen.
inline constexpr int kOutsideWindowX = 1000;
inline constexpr int kOutsideWindowY = 700;

// Colour of the windows the tests map over the program's window.
inline constexpr uint32_t kCoverColour = 0xff00ff;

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
  // `streams`: other standard streams than the usual (see child::Launch).
  void Start(const ProgramKind& kind, bool withPictures = true,
             const std::vector<std::string>& extraEnv = {}, const child::Streams& streams = {});
  // The same in <folder>/run as it is, for a test that fills it itself.
  // Sets `windowMs`.
  void StartInRunDir(const ProgramKind& kind, const std::vector<std::string>& extraEnv = {},
                     const child::Streams& streams = {});
  // Keys go to the focused window. Should the window found have been
  // replaced after all (see xdriver::FindWindow), the focus went back to the
  // root: find the program's window again and focus it.
  void EnsureFocus();

  std::string RunDir() const;
  std::string StderrPath() const;
  std::string Stderr() const;

  // Waits, watches and presses, keeping the last frame read in `last`.
  bool WaitFor(const ImageCheck& test, int timeoutMs = kSettleMs);
  bool StaysSo(const ImageCheck& test, int durationMs = kQuietMs);
  bool PressUntil(unsigned long keysym, const ImageCheck& test, int timeoutMs = kSettleMs);
  // The pointer over a drawing-area spot of the window at its own size, or
  // over window pixel (x, y) (which may lie outside the window); and away
  // from the window.
  void MoveTo(const hover::Spot& spot);
  void MoveTo(int x, int y);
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
  bool WaitForScreen(const ImageCheck& test, int timeoutMs = kSettleMs);

  // Ends the program with Escape held until it has gone; returns its exit
  // status as child::WaitForExit does.
  int EndWithEscape();

  Display* display = nullptr;
  TempDir dir{"practice-e2e-"};  // this test's folder
  child::Program program;
  const char* name = nullptr;
  Window window = None;
  int64_t windowMs = 0;  // from the start of the program until its window showed
  Image last;            // the last image read, saved when the test fails
};

}  // namespace e2e
