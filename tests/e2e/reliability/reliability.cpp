// What the reliability tests share; see reliability.h.
#include "reliability.h"

#include <signal.h>

#include "timing.h"
#include "xdriver.h"

namespace reliability {

const ProgramKind& KindNamed(bool fixed) {
  return fixed ? e2e::kFixed : e2e::kPractice;
}

// Resets SIGINT, SIGTERM and SIGHUP to their default dispositions, so programs launched after this
// inherit defaults rather than an ignored signal.
void DefaultSignals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

void ReliabilityTest::TearDown() {
  // The focus-taking windows go first; XSync then waits until the server has handled their
  // destruction.
  for (Window other : others) XDestroyWindow(display, other);
  if (display) XSync(display, False);
  ProgramTest::TearDown();
}

Window ReliabilityTest::OtherClientWindow() {
  const Window other = CoverScreen({0, 0, 40, 40});
  others.push_back(other);
  return other;
}

bool ReliabilityTest::FocusElsewhere() {
  const Window other = OtherClientWindow();
  return timing::WaitUntil(
      [&] {
        // Focus is asked for again on each poll until the program's window reports it lost, or
        // kSettleMs passes.
        XSetInputFocus(display, other, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
        return !xdriver::HasFocus(display, window);
      },
      e2e::kSettleMs);
}

}  // namespace reliability
