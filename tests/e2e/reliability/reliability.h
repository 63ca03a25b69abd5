// Faults the real programs must survive: damaged or odd pictures, signals
// and other endings, losing the input focus, repaints while paused, odd
// standard streams, X servers of the tests' own, and no display at all. Each
// fault ends the same way: a clear kit line on stderr where something
// failed, the program running on with the element absent, and status 0 on
// Escape, window close, SIGINT or SIGTERM (255 when there is no display to
// run on). One file per subject; this is what they share.
#pragma once

#include "program_fixture.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)

#include <vector>

namespace reliability {

using e2e::ProgramKind;

// The program by a flag: practice_fixed when `fixed`, else practice.
const ProgramKind& KindNamed(bool fixed);

// A caller that ignores SIGINT (a shell's background job) passes that on to
// the programs, and SDL leaves an ignored signal alone: start them with the
// default dispositions, as from a terminal.
void DefaultSignals();

// The window-test fixture, with windows of this test client that take the
// input focus away from the program's window (destroyed after the test).
class ReliabilityTest : public e2e::ProgramTest {
 protected:
  void TearDown() override;

  // A window of this test client that can take the input focus, away from
  // the program's window.
  Window OtherClientWindow();
  // Takes the focus to our own window; true once the program's window has lost it.
  bool FocusElsewhere();

  std::vector<Window> others;
};

}  // namespace reliability
