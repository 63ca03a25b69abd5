// The pause: while the window is inactive ProcessMessage waits, without
// spinning, until the window is active again or the program is told to end;
// content lost meanwhile is shown again from the last frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "contract_test.h"
#include "kit.h"
#include "kit_test.h"
#include "png_writer.h"
#include "stimulus.h"
#include "timing.h"

namespace {

// The window is activated again, or the process asked to quit, 300 ms
// later (timed from before ProcessMessage is called, so the wait is at
// least that long), while ProcessMessage waits.
TEST_F(ContractTest, InactiveWindowPausesUntilActivatedOrQuit) {
  const struct {
    const char* name;
    bool quit;
    int result;
  } cases[] = {{"activated again", false, 0}, {"asked to quit while inactive", true, -1}};
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up messages
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stimulus::Deactivate();
    const int64_t cpuBefore = stimulus::KitThreadCpuUs();
    const int64_t start = timing::NowMs();
    stimulus::Later(300, c.quit ? stimulus::AskToQuit : stimulus::Activate);
    const int result = ProcessMessage();
    const int64_t wallMs = timing::NowMs() - start;
    const int64_t cpuUs = stimulus::KitThreadCpuUs() - cpuBefore;
    stimulus::AwaitLater();

    EXPECT_EQ(result, c.result);
    EXPECT_GE(wallMs, 250) << "returned before the window was active again";
    // Waiting, not spinning: an upper bound on the CPU the wait used.
    EXPECT_LT(double(cpuUs), 0.2 * 1000.0 * double(wallMs))
        << "cpu " << cpuUs << " us over " << wallMs << " ms";
    if (!c.quit) {
      EXPECT_EQ(ProcessMessage(), 0) << "active again, no further wait";
    }
  }
}

TEST_F(ContractTest, DeactivatedAndActivatedBeforeTheCallDoesNotPause) {
  stimulus::Deactivate();
  stimulus::Activate();
  const int64_t start = timing::NowMs();
  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_LT(timing::NowMs() - start, 5000);
}

// Content lost while the loop waits inactive is shown again at once, whole,
// from the last frame (the expose wipes the window's pixels where it can):
// one present, and no new frame needed.
TEST_F(ContractTest, ExposeWhilePausedShowsTheLastFrameAgain) {
  const int green = LoadBytes("g.png", png::SolidRgb(800, 600, 0, 200, 0));
  ASSERT_GE(green, 0);
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up messages
  ASSERT_EQ(ClearDrawTarget(), 0);
  ASSERT_EQ(DrawPicture(0, 0, green, 0), 0);
  ASSERT_EQ(FlipScreen(), 0);
  ASSERT_TRUE(Near(Channels(stimulus::ShownPixel(400, 300)), Rgb{0, 200, 0}));
  const long presents = TestPresentCount();
  stimulus::Deactivate();
  const int64_t start = timing::NowMs();
  stimulus::Later(100, stimulus::Expose);
  stimulus::Later(400, stimulus::Activate);
  EXPECT_EQ(ProcessMessage(), 0);
  const int64_t wallMs = timing::NowMs() - start;
  stimulus::AwaitLater();
  EXPECT_GE(wallMs, 300) << "returned before the window was active again";
  // Where activating shows the window again, the frame may be presented
  // once more, if the focus came back after the showing.
  const long again = stimulus::ActivatingShowsAgain() ? 1 : 0;
  EXPECT_GE(TestPresentCount(), presents + 1) << "presented while paused";
  EXPECT_LE(TestPresentCount(), presents + 1 + again) << "presented once, while paused";
  EXPECT_EQ(TestLastPresentPixels(), 800L * 600);
  EXPECT_TRUE(Near(Channels(stimulus::ShownPixel(400, 300)), Rgb{0, 200, 0}));
  EXPECT_TRUE(Near(Channels(stimulus::ShownPixel(0, 0)), Rgb{0, 200, 0}));
}

}  // namespace
