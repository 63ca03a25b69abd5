// Keys and taps, keys held while the focus goes, the window closed and the
// process asked to quit: what ProcessMessage and IsKeyDown make of the
// platform's input; and the pointer's calls.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "contract_test.h"
#include "kit.h"
#include "kit_test.h"
#include "stimulus.h"

namespace {

TEST_F(ContractTest, NoKeyIsDownWithoutInput) {
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
  for (int code : {-1, 256, 1000, INT_MIN, INT_MAX}) EXPECT_EQ(IsKeyDown(code), 0) << code;
}

// Each key reads as its scan code, and as no other, while it is held: the
// same scan code with and without the extended bit are different keys
// (0x48 keypad 8, 0xC8 up arrow).
TEST_F(ContractTest, KeysReadAsTheirScanCodesWhileHeld) {
  const int codes[] = {kKeyEscape, kKeyF1, kKeyF2, 0x02, 0x0B, 0x10, 0x1C, 0x1D, 0x1E,
                       0x2A,       0x2C,   0x38,   0x39, 0x44, 0x48, 0x57, 0x58, 0x9C,
                       0x9D,       0xB8,   0xC8,   0xCB, 0xCD, 0xD0, 0xD3};
  for (int code : codes) {
    SCOPED_TRACE(testing::Message() << "scan code " << code);
    stimulus::PressKey(code);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), std::vector<int>{code});
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), std::vector<int>{code}) << "a key held down stays down";
    stimulus::ReleaseKey(code);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
  }
}

TEST_F(ContractTest, SeveralKeysAtOnce) {
  for (int code : {kKeyF1, kKeyF2, kKeyEscape}) stimulus::PressKey(code);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(KeysDown(), (std::vector<int>{kKeyEscape, kKeyF1, kKeyF2}));
  for (int code : {kKeyF1, kKeyF2, kKeyEscape}) stimulus::ReleaseKey(code);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_TRUE(KeysDown().empty());
}

// A key pressed and released between two ProcessMessage calls (a tap from
// xdotool, a VNC client or an on-screen keyboard) reads as down for the one
// frame after it, then as up; a key held reads as down while it is held.
TEST_F(ContractTest, AQuickTapReadsAsDownForOneFrame) {
  const struct {
    const char* name;
    std::vector<int> tapped;  // down and up before the first call
    std::vector<int> held;    // down throughout
    std::vector<int> first;   // keys down after the first call
    std::vector<int> second;  // and after the next
  } cases[] = {
      {"F1 tapped", {kKeyF1}, {}, {kKeyF1}, {}},
      {"Escape and F2 tapped", {kKeyEscape, kKeyF2}, {}, {kKeyEscape, kKeyF2}, {}},
      {"F1 held", {}, {kKeyF1}, {kKeyF1}, {kKeyF1}},
      {"F2 tapped while F1 is held", {kKeyF2}, {kKeyF1}, {kKeyF1, kKeyF2}, {kKeyF1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int code : c.held) stimulus::PressKey(code);
    for (int code : c.tapped) stimulus::TapKey(code);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), c.first);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), c.second);
    for (int code : c.held) stimulus::ReleaseKey(code);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(KeysDown().empty());
  }
}

// Keys held while the window loses the focus: their release goes to the
// window that has the focus then, never to the kit's, so once the focus is
// back they read as up; a key pressed after that reads as down again.
TEST_F(ContractTest, KeysHeldWhenTheFocusIsLostReadAsUpOnceItIsBack) {
  const struct {
    const char* name;
    std::vector<int> held;  // in order
  } cases[] = {
      {"F1", {kKeyF1}},
      {"Escape, F1 and F2", {kKeyEscape, kKeyF1, kKeyF2}},
      {"an extended key and its plain twin", {0x48, 0xC8}},
  };
  ASSERT_EQ(ProcessMessage(), 0);  // the window's own start-up messages
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int code : c.held) stimulus::PressKey(code);
    ASSERT_EQ(ProcessMessage(), 0);
    ASSERT_EQ(KeysDown(), c.held);
    // Inactive, ProcessMessage waits until the window is active again.
    stimulus::Deactivate();
    stimulus::Later(100, stimulus::Activate);
    ASSERT_EQ(ProcessMessage(), 0);
    stimulus::AwaitLater();
    EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
    // Pressed again, a key reads as down.
    stimulus::PressKey(c.held.front());
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(KeysDown(), std::vector<int>{c.held.front()});
    for (int code : c.held) stimulus::ReleaseKey(code);
    ASSERT_EQ(ProcessMessage(), 0);
    EXPECT_TRUE(KeysDown().empty()) << testing::PrintToString(KeysDown());
  }
}

// The two ways a program is told to end.
const struct Ending {
  const char* name;
  void (*send)();
} kEndings[] = {{"window closed", stimulus::CloseWindow}, {"asked to quit", stimulus::AskToQuit}};

TEST_F(ContractTest, CloseOrQuitMakesProcessMessageReturnMinusOneFromThenOn) {
  for (const Ending& c : kEndings) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ProcessMessage(), 0) << "call " << i;
    c.send();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ProcessMessage(), -1) << "call " << i;
    RestartKit();
  }
}

TEST_F(ContractTest, CloseOrQuitDoesNotOutliveTheKit) {
  for (const Ending& c : kEndings) {
    SCOPED_TRACE(c.name);
    c.send();
    ASSERT_EQ(ProcessMessage(), -1);
    RestartKit();
    EXPECT_EQ(ProcessMessage(), 0);
    EXPECT_EQ(ProcessMessage(), 0);
  }
}

TEST_F(ContractTest, MousePositionNeedsBothOutputs) {
  int x = 5;
  StartStderrCapture();
  EXPECT_EQ(GetMousePosition(&x, nullptr), -1);
  EXPECT_EQ(GetMousePosition(nullptr, &x), -1);
  EXPECT_EQ(StopStderrCapture().size(), 2u);
  EXPECT_EQ(x, 5) << "a refused call writes nothing";
}

TEST_F(ContractTest, ShowMouseCursorShowsOrHidesThePointer) {
  EXPECT_TRUE(stimulus::CursorShown()) << "shown by default in a window";
  for (int show : {0, 1, 0, 0, 1}) {
    SCOPED_TRACE(show);
    EXPECT_EQ(ShowMouseCursor(show), 0);
    EXPECT_EQ(stimulus::CursorShown(), show == 1);
  }
}

}  // namespace
