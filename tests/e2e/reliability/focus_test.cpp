// Another client takes the input focus: the loop pauses without using the
// CPU, draws nothing meanwhile, and goes on when the focus comes back.
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "child_process.h"
#include "hover_spots.h"
#include "timing.h"
#include "xdriver.h"

namespace {

using namespace e2e;
using namespace reliability;
using screen_check::Describe;
using screen_check::LabelAreas;

// CPU time (user + system, all threads) the process has used, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using FocusTest = ReliabilityTest;

TEST_F(FocusTest, PausesWithoutCpuUntilTheFocusReturns) {
  Start(kPractice);
  const Image half = Expected(screen_check::kBothHalf);
  const Image firstFull = Expected(screen_check::kFirstFull);
  ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
      << Describe(screen_check::Compare(last, half, LabelAreas()));

  ASSERT_TRUE(FocusElsewhere());
  timing::SleepMs(kIdleMs);
  // CPU over a stretch of wall time: near nothing (5% of a core at most).
  constexpr int kMeasureMs = 2000;
  const double cpuBefore = CpuSeconds(program.pid);
  const int64_t from = timing::NowMs();
  timing::SleepMs(kMeasureMs);
  const double cpu = CpuSeconds(program.pid) - cpuBefore;
  const double wall = static_cast<double>(timing::NowMs() - from) / 1000.0;
  EXPECT_LT(cpu, 0.05 * wall) << cpu << " s of CPU in " << wall << " s without the focus";

  // The pointer over box 1 reaches the window, but no frame is drawn.
  MoveTo(hover::kInBoxOne);
  EXPECT_TRUE(StaysSo([&](const Image& f) { return ShowsPanel(f, half); }, 2 * kQuietMs))
      << Describe(screen_check::Compare(last, half, LabelAreas()));
  ASSERT_TRUE(child::IsRunning(program));

  // Focus back: the frame with box 1 opaque shows, and keys work again.
  ASSERT_TRUE(xdriver::Focus(display, window));
  EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, firstFull); }))
      << Describe(screen_check::Compare(last, firstFull, LabelAreas()));
  const Image before = last;
  EXPECT_TRUE(PressUntil(XK_F2, [&](const Image& f) {
    return ShowsPanel(f, firstFull) && !SameArea(f, before, screen_check::kLabelAreas[1]);
  })) << "label 2 did not change after F2";
  const int status = EndWithEscape();
  EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
}

}  // namespace
