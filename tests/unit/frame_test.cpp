// The shared start-up, frame loop and exits, run for both programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_kit.h"
#include "fixed/fixed.h"
#include "frame/frame.h"
#include "panel/panel.h"

namespace {

using Calls = std::vector<std::string>;
using FakeKit::Frame;

// One program under test. keyQueries is the opening of a frame with no key down, which
// StepOneFrameAtATime compares against.
struct Program {
  const char* name;
  const ProgramHooks* hooks;
  Calls keyQueries;  // what a frame asks of the keyboard when no key is down
};

// practice asks three keys in each idle frame and practice_fixed only the first. The loops over
// this table hold both programs to the same expectations.
const Program kPrograms[] = {
    {"practice", &kPracticeProgram, {"IsKeyDown(1)", "IsKeyDown(59)", "IsKeyDown(60)"}},
    {"practice_fixed", &kFixedProgram, {"IsKeyDown(1)"}},
};

// A script whose window is closed at the first ProcessMessage.
FakeKit::Script ClosedAtOnce() {
  FakeKit::Script script;
  // A message of -1 at frame 1 makes the loop leave before drawing, so the record holds start-up,
  // that ProcessMessage and EndKit.
  script.frames = {{.message = -1}};
  return script;
}

TEST(StartUp, PracticeCallsTheKitInOrder) {
  FakeKit::Reset(ClosedAtOnce());
  EXPECT_EQ(RunProgram(kPracticeProgram), 0);
  // practice shows the cursor and loads select.png before back.png. With no pictureHandles these
  // get handles 0 and 1, the order that panel_test's constants assume.
  const Calls expected = {
      "ChangeWindowMode(1)",
      "SetScreenMode(800,600,16,60)",
      "InitKit",
      "SetDrawTarget(-2)",
      "SetFontSize(16)",
      "ShowMouseCursor(1)",
      "MakeColor(255,255,255)",
      "LoadPicture(./pic/select.png,0)",
      "LoadPicture(./pic/back.png,0)",
      "ProcessMessage",
      "EndKit",
  };
  EXPECT_EQ(FakeKit::Calls(), expected);
}

TEST(StartUp, FixedMakesWhiteBeforeTheBackgroundAndLoadsTheBoxAfterIt) {
  FakeKit::Reset(ClosedAtOnce());
  EXPECT_EQ(RunProgram(kFixedProgram), 0);
  // Unlike practice, there is no ShowMouseCursor, and back.png loads first.
  const Calls expected = {
      "ChangeWindowMode(1)",
      "SetScreenMode(800,600,16,60)",
      "InitKit",
      "SetDrawTarget(-2)",
      "SetFontSize(16)",
      "MakeColor(255,255,255)",
      "LoadPicture(./pic/back.png,0)",
      "LoadPicture(./pic/select.png,0)",
      "ProcessMessage",
      "EndKit",
  };
  EXPECT_EQ(FakeKit::Calls(), expected);
}

TEST(StartUp, FailedInitialisationReturnsMinusOneAndCallsNothingMore) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    FakeKit::Script script;
    script.initResult = -1;
    // Even with frames scripted, a failed InitKit must stop start-up: no ProcessMessage and no
    // EndKit follow it.
    script.frames = {{}, {}};  // frames the program must never reach
    FakeKit::Reset(script);
    EXPECT_EQ(RunProgram(*program.hooks), -1);
    const Calls expected = {"ChangeWindowMode(1)", "SetScreenMode(800,600,16,60)", "InitKit"};
    EXPECT_EQ(FakeKit::Calls(), expected);
  }
}

// Background and box handles differ, so a frame shows which picture each draw uses.
TEST(FrameLoop, PracticeFramesBeforeAndAfterF1) {
  FakeKit::Script script;
  script.pictureHandles = {10, 20};  // select.png, then back.png
  // Frame 1 has no key, so the panel stays hidden and the pointer is not read. Frame 2 holds F1
  // with the pointer over box 1. Frame 3 releases the key and moves the pointer over box 2.
  script.frames = {
      {.pointer = {{400, 220}}},
      {.keysDown = {59}, .pointer = {{400, 220}}},
      {.pointer = {{400, 280}}},
  };
  FakeKit::Reset(script);
  EXPECT_EQ(RunProgram(kPracticeProgram), 0);

  const Calls hidden = {
      "ProcessMessage", "IsKeyDown(1)",         "IsKeyDown(59)", "IsKeyDown(60)",
      "ClearDrawTarget", "DrawPicture(0,0,20,0)", "FlipScreen",
  };
  // Once the F1 check is true the frame asks no more keys, so IsKeyDown(60) is absent. With box 1
  // under (400,220), box 1 is drawn at 255 and box 2 at 128.
  const Calls f1Down = {
      "ProcessMessage",
      "IsKeyDown(1)",
      "IsKeyDown(59)",
      "ClearDrawTarget",
      "DrawPicture(0,0,20,0)",
      "GetMousePosition",
      "SetBlendMode(1,255)",
      "DrawPicture(50,200,10,1)",
      "GetMousePosition",
      "SetBlendMode(1,128)",
      "DrawPicture(50,250,10,1)",
      "SetBlendMode(0,0)",
      "DrawString(70,220,F1を押した時の選択肢1,65535,0)",
      "DrawString(70,270,選択肢2,65535,0)",
      "FlipScreen",
  };
  // The F1 labels stay after release, and with the pointer at (400,280) the opacities swap to 128
  // and 255.
  const Calls released = {
      "ProcessMessage",
      "IsKeyDown(1)",
      "IsKeyDown(59)",
      "IsKeyDown(60)",
      "ClearDrawTarget",
      "DrawPicture(0,0,20,0)",
      "GetMousePosition",
      "SetBlendMode(1,128)",
      "DrawPicture(50,200,10,1)",
      "GetMousePosition",
      "SetBlendMode(1,255)",
      "DrawPicture(50,250,10,1)",
      "SetBlendMode(0,0)",
      "DrawString(70,220,F1を押した時の選択肢1,65535,0)",
      "DrawString(70,270,選択肢2,65535,0)",
      "FlipScreen",
  };
  const auto frames = FakeKit::CallsByFrame();
  ASSERT_EQ(frames.size(), 5u);  // start-up, three frames, the closing one
  EXPECT_EQ(frames[1], hidden);
  EXPECT_EQ(frames[2], f1Down);
  EXPECT_EQ(frames[3], released);
  // The fourth ProcessMessage is past the script, returns -1 and leads straight to EndKit.
  EXPECT_EQ(frames[4], (Calls{"ProcessMessage", "EndKit"}));
}

TEST(FrameLoop, FixedFramesDrawThePanelFromTheFirst) {
  FakeKit::Script script;
  script.pictureHandles = {10, 20};  // back.png, then select.png
  script.frames = {{}, {}, {}};
  FakeKit::Reset(script);
  EXPECT_EQ(RunProgram(kFixedProgram), 0);

  // The panel is drawn from frame 1 with no key pressed and the pointer never read. The background
  // uses 10 and both boxes use 20.
  const Calls frame = {
      "ProcessMessage",
      "IsKeyDown(1)",
      "ClearDrawTarget",
      "DrawPicture(0,0,10,0)",
      "SetBlendMode(1,128)",
      "DrawPicture(50,200,20,1)",
      "DrawPicture(50,250,20,1)",
      "SetBlendMode(0,0)",
      "DrawString(70,220,選択肢1 あいうえおかきくけこ,65535,0)",
      "DrawString(70,270,選択肢2 さしすせそたちつてと,65535,0)",
      "FlipScreen",
  };
  const auto frames = FakeKit::CallsByFrame();
  ASSERT_EQ(frames.size(), 5u);
  for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(frames[i], frame) << "frame " << i;
  EXPECT_EQ(frames[4], (Calls{"ProcessMessage", "EndKit"}));
}

// Every way out of the loop: the frames before it are drawn in full, the
// frame that leaves draws nothing, and the kit is ended once. The script
// always goes on past the exit, so stopping is the program's doing.
struct ExitCase {
  const char* name;
  std::vector<Frame> frames;
  // How many frames end with FlipScreen before the leaving one, so a run has drawnFrames + 2
  // elements.
  std::size_t drawnFrames;
  Calls leavingFrame;  // the calls of the frame that leaves, EndKit included
};

// Each case scripts at least one frame after its exit. The cases show that the message is checked
// before the keys, since a closed window asks no key, and that any nonzero message, 1 included,
// leaves.
const ExitCase kExits[] = {
    {"Escape held from the first frame",
     {{.keysDown = {1}}, {}},
     0,
     {"ProcessMessage", "IsKeyDown(1)", "EndKit"}},
    {"Escape pressed in frame 3",
     {{}, {}, {.keysDown = {1}}, {}},
     2,
     {"ProcessMessage", "IsKeyDown(1)", "EndKit"}},
    {"Escape with F1 and F2 in frame 2",
     {{}, {.keysDown = {1, 59, 60}}, {}},
     1,
     {"ProcessMessage", "IsKeyDown(1)", "EndKit"}},
    {"window closed at frame 1", {{.message = -1}, {}}, 0, {"ProcessMessage", "EndKit"}},
    {"window closed at frame 4",
     {{}, {}, {}, {.message = -1}, {}},
     3,
     {"ProcessMessage", "EndKit"}},
    {"closed while Escape is held",
     {{}, {.message = -1, .keysDown = {1}}, {}},
     1,
     {"ProcessMessage", "EndKit"}},
    {"any result but 0 leaves", {{}, {.message = 1}, {}}, 1, {"ProcessMessage", "EndKit"}},
};

TEST(FrameLoop, ExitsEndTheKitOnceAndReturnZero) {
  for (const Program& program : kPrograms) {
    for (const ExitCase& exit : kExits) {
      SCOPED_TRACE(std::string(program.name) + ": " + exit.name);
      FakeKit::Script script;
      script.frames = exit.frames;
      FakeKit::Reset(script);
      EXPECT_EQ(RunProgram(*program.hooks), 0);

      const auto frames = FakeKit::CallsByFrame();
      // For "Escape pressed in frame 3", drawnFrames is 2: start-up, frames 1 and 2, then frame 3,
      // which leaves.
      ASSERT_EQ(frames.size(), exit.drawnFrames + 2);  // start-up, drawn, leaving
      for (std::size_t i = 1; i <= exit.drawnFrames; ++i) {
        EXPECT_EQ(frames[i].back(), "FlipScreen") << "frame " << i;
      }
      EXPECT_EQ(frames.back(), exit.leavingFrame);
      // The leaving frame neither clears nor flips, so both counts equal the number of drawn
      // frames.
      EXPECT_EQ(FakeKit::Count("ClearDrawTarget"), exit.drawnFrames);
      EXPECT_EQ(FakeKit::Count("FlipScreen"), exit.drawnFrames);
      // EndKit runs exactly once, whichever exit was taken.
      EXPECT_EQ(FakeKit::Count("EndKit"), 1u);
    }
  }
}

// Start-up work happens once however many frames run: nothing is loaded or
// made inside the loop.
TEST(FrameLoop, StartUpCallsHappenOnceOverManyFrames) {
  // LoadPicture counts 2, one each for select.png and back.png.
  const struct {
    const char* call;
    std::size_t times;
  } kOnce[] = {{"ChangeWindowMode", 1}, {"SetScreenMode", 1}, {"InitKit", 1},
               {"SetDrawTarget", 1},    {"SetFontSize", 1},   {"MakeColor", 1},
               {"LoadPicture", 2},      {"EndKit", 1}};
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    FakeKit::Script script;
    // Five frames, with and without keys, are all drawn, as the five FlipScreen calls confirm, and
    // none may repeat start-up work.
    script.frames = {{.keysDown = {59}}, {.keysDown = {60}}, {}, {.keysDown = {59, 60}}, {}};
    FakeKit::Reset(script);
    EXPECT_EQ(RunProgram(*program.hooks), 0);
    EXPECT_EQ(FakeKit::Count("FlipScreen"), 5u);
    for (const auto& once : kOnce) EXPECT_EQ(FakeKit::Count(once.call), once.times) << once.call;
  }
}

// The three stages RunProgram is made of, as a stepping driver uses them.
TEST(Stages, StepOneFrameAtATime) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    FakeKit::Script script;
    script.frames = {{}, {.keysDown = {1}}};
    FakeKit::Reset(script);
    // StartProgram does start-up only: there is no ProcessMessage until the first RunFrame.
    ASSERT_EQ(StartProgram(*program.hooks), 0);
    EXPECT_EQ(FakeKit::Count("ProcessMessage"), 0u);

    // RunFrame returns true after a drawn frame.
    EXPECT_TRUE(RunFrame(*program.hooks));
    Calls drawn = FakeKit::CallsByFrame()[1];
    EXPECT_EQ(drawn.back(), "FlipScreen");
    // The frame's first 1 + keyQueries.size() calls. For practice that is ProcessMessage and three
    // key queries; for practice_fixed, ProcessMessage and IsKeyDown(1).
    const Calls start(drawn.begin(), drawn.begin() + 1 + program.keyQueries.size());
    Calls expectedStart = {"ProcessMessage"};
    expectedStart.insert(expectedStart.end(), program.keyQueries.begin(),
                         program.keyQueries.end());
    EXPECT_EQ(start, expectedStart);

    // Frame 2 holds Escape, so RunFrame returns false without calling EndKit, which is left to
    // EndProgram.
    EXPECT_FALSE(RunFrame(*program.hooks));  // Escape
    EXPECT_EQ(FakeKit::Count("EndKit"), 0u);
    EndProgram();
    EXPECT_EQ(FakeKit::Calls().back(), "EndKit");
    // Only frame 1 was drawn.
    EXPECT_EQ(FakeKit::Count("FlipScreen"), 1u);
  }
}

TEST(Stages, StartReportsAFailedInitialisation) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    FakeKit::Script script;
    script.initResult = -1;
    FakeKit::Reset(script);
    // StartProgram passes on InitKit's -1 and stops there.
    EXPECT_EQ(StartProgram(*program.hooks), -1);
    EXPECT_EQ(FakeKit::Calls().back(), "InitKit");
  }
}

}  // namespace
