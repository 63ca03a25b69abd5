// The fixed screen of `practice_fixed`: the same panel every frame, no
// reaction to the pointer or to F1/F2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_kit.h"
#include "fixed/fixed.h"

namespace {

using Calls = std::vector<std::string>;
using FakeKit::Frame;

// One whole frame of the fixed screen, for given background and box handles.
Calls FixedFrame(int background, int box) {
  // Both boxes use the same handle and only the background's may differ, which lets the
  // missing-picture cases tell the two draws apart.
  const std::string b = std::to_string(box);
  return {
      "ProcessMessage",
      "IsKeyDown(1)",
      "ClearDrawTarget",
      "DrawPicture(0,0," + std::to_string(background) + ",0)",
      "SetBlendMode(1,128)",
      "DrawPicture(50,200," + b + ",1)",
      "DrawPicture(50,250," + b + ",1)",
      "SetBlendMode(0,0)",
      "DrawString(70,220,選択肢1 あいうえおかきくけこ,65535,0)",
      "DrawString(70,270,選択肢2 さしすせそたちつてと,65535,0)",
      "FlipScreen",
  };
}

TEST(FixedScreen, EveryFrameIsTheSameWhateverTheKeysAndPointer) {
  FakeKit::Script script;
  // Each frame has different keys and pointer, yet all must match one frame. The two extra
  // CallsByFrame elements are start-up and the closing ProcessMessage that returns -1 past the
  // script.
  script.frames = {
      {},
      {.keysDown = {59}, .pointer = {{400, 220}}},
      {.keysDown = {60}, .pointer = {{400, 250}}},
      {.keysDown = {59, 60}, .pointer = {{750, 300}}},
      {.pointer = {{-1, -1}}},
  };
  FakeKit::Reset(script);
  EXPECT_EQ(RunProgram(kFixedProgram), 0);

  const auto frames = FakeKit::CallsByFrame();
  ASSERT_EQ(frames.size(), script.frames.size() + 2);
  for (std::size_t i = 1; i <= script.frames.size(); ++i) {
    // With no pictureHandles, each load returns its index: back.png loads first and gets 0, and
    // select.png gets 1.
    EXPECT_EQ(frames[i], FixedFrame(0, 1)) << "frame " << i;
  }
  // The fixed program must not even query the pointer, those keys or the cursor, not merely ignore
  // their answers.
  for (const char* never : {"GetMousePosition", "IsKeyDown(59)", "IsKeyDown(60)", "ShowMouseCursor"}) {
    EXPECT_EQ(FakeKit::Count(never), 0u) << never;
  }
}

TEST(FixedScreen, MissingPicturesStillDrawWithMinusOneAndTheLabels) {
  const struct {
    const char* name;
    std::vector<int> handles;  // back.png, select.png
    Calls frame;
  } kCases[] = {
      {"box picture missing", {0, -1}, FixedFrame(0, -1)},
      {"background missing", {-1, 0}, FixedFrame(-1, 0)},
      {"both pictures missing", {-1, -1}, FixedFrame(-1, -1)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeKit::Script script;
    script.pictureHandles = c.handles;
    script.frames = {{}, {}};
    FakeKit::Reset(script);
    EXPECT_EQ(RunProgram(kFixedProgram), 0);
    const auto frames = FakeKit::CallsByFrame();
    // Start-up, the two scripted frames and the closing frame.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[1], c.frame);
    EXPECT_EQ(frames[2], c.frame);
  }
}

}  // namespace
