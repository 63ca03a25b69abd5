// How the programs end other than by Escape: signals and a window close, at
// any moment of their run or of their start-up, and their window destroyed
// by another client; and the signal the caller ignores, which ends nothing.
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <signal.h>

#include <cstring>
#include <fstream>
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

// SIGINT, SIGTERM, SIGHUP (the terminal closed) and a window close, while
// running and while paused without the focus, all go through the normal
// shutdown (status 0).

enum class Ending { Interrupt, Terminate, Hangup, WindowClose };

struct EndingParam {
  bool fixed;
  Ending ending;
  bool paused;
};

void PrintTo(const EndingParam& param, std::ostream* out) {
  static const char* const kEndings[] = {"SIGINT", "SIGTERM", "SIGHUP", "window close"};
  *out << (param.fixed ? "practice_fixed" : "practice") << ", "
       << kEndings[static_cast<int>(param.ending)] << (param.paused ? ", paused" : ", running");
}

std::string EndingName(const ::testing::TestParamInfo<EndingParam>& info) {
  static const char* const kEndings[] = {"Sigint", "Sigterm", "Sighup", "WindowClose"};
  return std::string(info.param.fixed ? "Fixed" : "Practice") + "_" +
         kEndings[static_cast<int>(info.param.ending)] +
         (info.param.paused ? "_Paused" : "_Running");
}

std::vector<EndingParam> AllEndings() {
  std::vector<EndingParam> params;
  for (bool fixed : {false, true}) {
    for (Ending ending :
         {Ending::Interrupt, Ending::Terminate, Ending::Hangup, Ending::WindowClose}) {
      for (bool paused : {false, true}) params.push_back({fixed, ending, paused});
    }
  }
  return params;
}

class EndingTest : public ReliabilityTest, public ::testing::WithParamInterface<EndingParam> {};

TEST_P(EndingTest, EndsThroughTheNormalShutdown) {
  const EndingParam& param = GetParam();
  DefaultSignals();
  Start(KindNamed(param.fixed));
  // In the loop first: the first frame is on screen.
  const Image want = Expected(param.fixed ? screen_check::kBothHalf : screen_check::kNoPanel);
  ASSERT_TRUE(WaitFor([&](const Image& f) {
    return screen_check::Compare(f, want, LabelAreas()).count == 0;
  })) << Describe(screen_check::Compare(last, want, LabelAreas()));
  if (param.paused) {
    ASSERT_TRUE(FocusElsewhere());
    timing::SleepMs(kIdleMs);  // into the wait for the focus
  }
  switch (param.ending) {
    case Ending::Interrupt:
      child::Signal(program, SIGINT);
      break;
    case Ending::Terminate:
      child::Signal(program, SIGTERM);
      break;
    case Ending::Hangup:
      child::Signal(program, SIGHUP);
      break;
    case Ending::WindowClose:
      EXPECT_TRUE(xdriver::CloseWindow(display, window));
      break;
  }
  const int status = child::WaitForExit(&program, kExitMs);
  EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingTest, ::testing::ValuesIn(AllEndings()), EndingName);

// A signal during the start-up: SIGINT, SIGTERM or SIGHUP sent at moments
// swept over InitKit (from the moment the process catches SIGTERM: before
// that, the kit has run no code, and the default action is the only one)
// ends the program through its normal shutdown, status 0, whichever moment
// it lands at. 3 signals x 6 moments, each run a few hundred milliseconds.
using StartUpSignalTest = ReliabilityTest;

// Whether the signal is in one of the process's signal sets in
// /proc/PID/status: "SigCgt:" (caught), "SigIgn:" (ignored).
bool InSignalSet(pid_t pid, const std::string& set, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(set, 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(set.size()), nullptr, 16);
      return (mask >> (signal - 1)) & 1;
    }
  }
  return false;
}

bool Catches(pid_t pid, int signal) {
  return InSignalSet(pid, "SigCgt:", signal);
}

TEST_F(StartUpSignalTest, EndsTheProgramCleanlyAtEveryMoment) {
  DefaultSignals();
  CopyPictures(dir.path());
  const int kMomentsMs[] = {0, 5, 15, 40, 100, 250};
  int clean = 0, runs = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (int moment : kMomentsMs) {
      SCOPED_TRACE(testing::Message() << strsignal(signal) << " " << moment << " ms in");
      child::Program started;
      const std::string stderrPath = dir.File("stderr.txt");
      ASSERT_TRUE(child::Launch(kFixed.executable, dir.path(), stderrPath, &started));
      ASSERT_TRUE(timing::WaitUntil([&] { return Catches(started.pid, SIGTERM); }, kWindowMs, 1));
      timing::SleepMs(moment);
      child::Signal(started, signal);
      const int status = child::WaitForExit(&started, kExitMs);
      const std::string said = child::ReadTextFile(stderrPath);
      ++runs;
      clean += status == 0 && KitLines(said).empty();
      EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << said;
      EXPECT_TRUE(KitLines(said).empty()) << said;
    }
  }
  std::printf("%d of %d runs ended cleanly\n", clean, runs);
}

// A hang-up the caller ignores (nohup): the program inherits SIGHUP
// ignored, keeps it so, and a SIGHUP ends nothing; Escape ends it as
// ever, status 0. Its loop going on after the signal is seen in practice,
// which shows the panel on F1 pressed after it; practice_fixed draws the
// same frame throughout, and what shows the signal ignored there is the
// disposition alone.
using IgnoredHangupTest = ReliabilityTest;

TEST_F(IgnoredHangupTest, StaysIgnoredUnderNohup) {
  DefaultSignals();
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);  // as nohup starts a command
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(KindNamed(fixed).windowName);
    Start(KindNamed(fixed));
    const Image want = Expected(fixed ? screen_check::kBothHalf : screen_check::kNoPanel);
    ASSERT_TRUE(WaitFor([&](const Image& f) {
      return screen_check::Compare(f, want, LabelAreas()).count == 0;
    })) << Describe(screen_check::Compare(last, want, LabelAreas()));
    // In the loop, the kit's signals are in place: SIGTERM caught, SIGHUP
    // left ignored.
    EXPECT_TRUE(Catches(program.pid, SIGTERM));
    EXPECT_TRUE(InSignalSet(program.pid, "SigIgn:", SIGHUP));
    EXPECT_FALSE(Catches(program.pid, SIGHUP));
    child::Signal(program, SIGHUP);
    if (!fixed) {
      const Image half = Expected(screen_check::kBothHalf);
      EXPECT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
          << "no frame after the SIGHUP: "
          << Describe(screen_check::Compare(last, half, LabelAreas()));
    }
    EXPECT_TRUE(child::IsRunning(program)) << "ended by the SIGHUP";
    const int status = EndWithEscape();
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }
  sigaction(SIGHUP, &before, nullptr);
}

// Another client destroys the program's window (XDestroyWindow, as
// `xdotool windowkill` or a window manager's kill does): the program ends at
// once with status 1, as for a lost display, and says so in one kit line
// instead of Xlib's six.
using WindowDestroyedTest = ReliabilityTest;

TEST_F(WindowDestroyedTest, EndsWithStatusOneAndOneKitLine) {
  DefaultSignals();
  for (bool fixed : {false, true}) {
    for (bool paused : {false, true}) {
      SCOPED_TRACE(std::string(KindNamed(fixed).windowName) + (paused ? ", paused" : ", running"));
      Start(KindNamed(fixed));
      const Image want = Expected(fixed ? screen_check::kBothHalf : screen_check::kNoPanel);
      ASSERT_TRUE(WaitFor(
          [&](const Image& f) { return screen_check::Compare(f, want, LabelAreas()).count == 0; }));
      if (paused) {
        ASSERT_TRUE(FocusElsewhere());
        timing::SleepMs(kIdleMs);
      }
      XDestroyWindow(display, window);
      XSync(display, False);
      const int status = child::WaitForExit(&program, kExitMs);
      const std::string said = Stderr();
      EXPECT_EQ(status, 1) << child::DescribeExit(status) << "; stderr:\n" << said;
      const std::vector<std::string> lines = NonEmptyLines(said);
      ASSERT_EQ(lines.size(), 1u) << said;
      EXPECT_EQ(lines[0].rfind("kit: lost the window", 0), 0u) << lines[0];
    }
  }
}

}  // namespace
