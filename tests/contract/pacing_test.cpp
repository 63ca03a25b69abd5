// The flip's pacing: paced flips follow the display's refresh rate (60 Hz
// where it does not say), and without pacing a flip does not wait (but for
// the display's next frame, where every flip waits for it).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "contract_test.h"
#include "kit.h"
#include "kit_test.h"
#include "stimulus.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST_F(ContractTest, PacingHoldsFlipsToAboutTheRefreshRate) {
  TestSetPacing(true);
  int frames = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::milliseconds(500)) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FlipScreen(), 0);
    ++frames;
  }
  // 60 Hz where the display does not say: about 30 flips. Bounds only, wide
  // enough for a busy machine.
  EXPECT_LE(frames, 40);
  EXPECT_GE(frames, 5);
}

// The test displays run at 60 Hz or do not say (the headless kit), and
// where a display does not say flips follow 60 Hz: the median interval
// between paced flips is 1/60 s. A median, so that a late wake-up on a busy
// machine does not decide it.
TEST_F(ContractTest, PacedFlipsAreASixtiethOfASecondApart) {
  TestSetPacing(true);
  std::vector<double> intervals;
  auto last = Clock::now();
  for (int i = 0; i < 41; ++i) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FlipScreen(), 0);
    const auto now = Clock::now();
    if (i > 0) intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  EXPECT_NEAR(intervals[intervals.size() / 2], 1000.0 / 60, 3.0);
}

// The first paced flips are paced as well, not only those after the
// cadence has settled: from the kit's start (twice, the kit ended and
// started again between), the first five intervals between paced flips
// take at least half of their five periods. A bound on their sum, not on
// each: a wake-up late by most of a period is followed by an interval short
// by as much (the cadence keeps its beat), but a late flip never brings
// the next ones earlier than three quarters of a period each, so on a
// loaded machine the sum stays above three periods. A wait that sleeps only
// part of what was asked is caught here; the median of many flips no
// longer sees it once its shortfall has built up into a full period.
TEST_F(ContractTest, TheFirstPacedFlipsAreAlreadyPaced) {
  constexpr int kIntervals = 5;
  constexpr double kPeriodMs = 1000.0 / 60;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start == 1 ? "the kit's first start" : "the kit started again");
    if (start == 2) RestartKit();
    TestSetPacing(true);
    double sum = 0;
    std::string each;
    auto last = Clock::now();
    for (int i = 0; i <= kIntervals; ++i) {
      ASSERT_EQ(ClearDrawTarget(), 0);
      ASSERT_EQ(FlipScreen(), 0);
      const auto now = Clock::now();
      if (i > 0) {
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        sum += ms;
        each += " " + std::to_string(ms);
      }
      last = now;
    }
    EXPECT_GE(sum, kIntervals * kPeriodMs / 2) << "intervals (ms):" << each;
  }
}

TEST_F(ContractTest, WithoutPacingFlipsDoNotWait) {
  const auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FlipScreen(), 0);
  }
  if (stimulus::FlipsWaitForTheNextFrame()) {
    // Each flip waits for the display's next frame and for nothing more:
    // 100 frames at 60 Hz are 1.67 s, two waits a flip would be 3.3 s. An
    // upper bound for a slow machine.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    return;
  }
  // 100 paced flips would take 1.6 s; an upper bound for a slow machine.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1200));
}

}  // namespace
