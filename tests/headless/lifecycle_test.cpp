// The kit's lifecycle: every call refused before InitKit and after EndKit,
// and EndKit releasing everything, keeping the configuration and putting
// the process back as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kit.h"
#include "support.h"
#include "window.h"

namespace {

// Every call that needs the kit, as done before InitKit or after EndKit:
// each fails (or reports nothing down) with one line of its own, and nothing
// crashes.
void ExpectEverythingRefused(const std::string& path) {
  int x = 7, y = 7;
  uint32_t pixel = 0;
  const struct {
    const char* call;
    std::function<int()> run;
    int result;
    size_t lines;
    const char* says;  // in the line
  } calls[] = {
      {"LoadPicture", [&] { return LoadPicture(path.c_str(), 0); }, -1, 1, path.c_str()},
      {"DrawPicture", [] { return DrawPicture(0, 0, 0, 0); }, -1, 1, "DrawPicture"},
      {"DrawString", [] { return DrawString(0, 0, "abc", 0xFFFF, 0); }, -1, 1, "DrawString"},
      {"DrawString, empty", [] { return DrawString(0, 0, "", 0xFFFF, 0); }, -1, 1, "DrawString"},
      {"ClearDrawTarget", [] { return ClearDrawTarget(); }, -1, 1, "ClearDrawTarget"},
      {"FlipScreen", [] { return FlipScreen(); }, -1, 1, "FlipScreen"},
      {"TestReadPixels", [&] { return TestReadPixels(0, 0, 1, 1, &pixel); }, -1, 1,
       "TestReadPixels"},
      {"ProcessMessage", [] { return ProcessMessage(); }, -1, 1, "ProcessMessage"},
      {"GetMousePosition", [&] { return GetMousePosition(&x, &y); }, -1, 1, "GetMousePosition"},
      {"EndKit", [] { return EndKit(); }, -1, 1, "EndKit"},
      {"IsKeyDown: nothing down, not a failure", [] { return IsKeyDown(kKeyEscape); }, 0, 0, ""},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    StartStderrCapture();
    EXPECT_EQ(c.run(), c.result);
    const auto lines = StopStderrCapture();
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines) {
      EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
    }
  }
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
}

TEST(Lifecycle, CallsBeforeInitKitAreRefused) {
  TempDir dir;
  ExpectEverythingRefused(dir.Write("red.png", png::SolidRgb(4, 4, 255, 0, 0)));
}

TEST(Lifecycle, EndKitReleasesAndInitKitStartsAfresh) {
  TempDir dir;
  const std::string red = dir.Write("red.png", png::SolidRgb(4, 4, 255, 0, 0));
  const std::string green = dir.Write("green.png", png::SolidRgb(4, 4, 0, 255, 0));
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_EQ(InitKit(), 0);
    TestSetPacing(false);
    EXPECT_EQ(TestPresentCount(), 0);
    EXPECT_EQ(TestTextRasterCount(), 0);
    // Handles start from 0 again: the pictures of the last round are gone.
    const int first = LoadPicture(round % 2 ? green.c_str() : red.c_str(), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(DrawPicture(0, 0, 1, 0), -1) << "a handle of the last round";
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(0, 0, first, 0), 0);
    ASSERT_EQ(DrawString(0, 20, "text", 0xFFFF, 0), 0);
    EXPECT_EQ(TestTextRasterCount(), 1) << "the text cache starts empty";
    EXPECT_TRUE(Near(PixelAt(1, 1), round % 2 ? Rgb{0, 255, 0} : Rgb{255, 0, 0}));
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(LoadPicture(green.c_str(), 0), 1);
    ASSERT_EQ(EndKit(), 0);
  }
  ExpectEverythingRefused(red);
}

// EndKit puts every setting back to its default except the configuration
// made before InitKit, which the next InitKit uses again.
TEST(Lifecycle, EndKitKeepsTheConfigurationAndResetsEverythingElse) {
  TempDir dir;
  const std::string box = dir.Write("box.png", png::SolidRgba(8, 8, 255, 255, 255, 255));
  ASSERT_EQ(SetScreenMode(640, 480, 32, 60), 0);
  ASSERT_EQ(ChangeWindowMode(1), 0);
  ASSERT_EQ(InitKit(), 0);
  // Every setting changed from its default while the kit runs.
  ASSERT_EQ(SetFontSize(32), 0);
  ASSERT_EQ(ShowMouseCursor(0), 0);
  ASSERT_EQ(SetBlendMode(kBlendAlpha, 0), 0);
  TestSetPacing(false);
  TestHoldKey(kKeyEscape, true);
  TestAssumePointerFocus(true);
  ASSERT_EQ(EndKit(), 0);

  ASSERT_EQ(InitKit(), 0);
  // Kept: the configuration.
  TestHeadlessWindowState window;
  ASSERT_TRUE(TestHeadlessWindow(&window));
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(window.height, 480);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFFFF) << "32-bit colour values";
  EXPECT_FALSE(window.fullScreen);
  // Reset: everything else.
  const struct {
    const char* setting;
    std::function<bool()> isDefault;
  } settings[] = {
      {"cursor shown",
       [] {
         TestHeadlessWindowState shown;
         return TestHeadlessWindow(&shown) && shown.cursorShown;
       }},
      {"held keys released", [] { return IsKeyDown(kKeyEscape) == 0; }},
      {"pointer focus not assumed",
       [] {
         int x = 0, y = 0;
         GetMousePosition(&x, &y);
         return x == -1 && y == -1;
       }},
      {"blend mode kBlendNone: a picture drawn opaque",
       [&] {
         const int handle = LoadPicture(box.c_str(), 0);
         ClearDrawTarget();
         DrawPicture(0, 0, handle, 1);
         return Near(PixelAt(4, 4), Rgb{255, 255, 255});
       }},
      {"font size 16: a full-width glyph 16 pixels wide",
       [] {
         ClearDrawTarget();
         DrawString(0, 100, "\x81\xa1", 0xFFFFFF, 0);  // a full square in code page 932
         int right = -1;
         for (int x = 0; x < 40; ++x) {
           if (PixelAt(x, 108).r > 128) right = x;
         }
         return right >= 10 && right < 16;
       }},
      {"pacing on: ten flips take a sixth of a second",
       [] {
         const auto start = std::chrono::steady_clock::now();
         for (int i = 0; i < 10; ++i) FlipScreen();
         return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100);
       }},
  };
  for (const auto& s : settings) EXPECT_TRUE(s.isDefault()) << s.setting;
  ASSERT_EQ(EndKit(), 0);
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
}

// What InitKit changes in the process beyond its own state, and EndKit puts
// back: SIGPIPE (ignored while the kit runs) and SIGHUP (ends the program as
// SIGTERM does while the kit runs).
TEST(Lifecycle, EndKitPutsTheProcessBackAsItWas) {
  const auto handlers = [] {
    struct sigaction pipe {}, hangup {};
    sigaction(SIGPIPE, nullptr, &pipe);
    sigaction(SIGHUP, nullptr, &hangup);
    return std::pair{pipe.sa_handler, hangup.sa_handler};
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const auto before = handlers();
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    const auto running = handlers();
    EXPECT_EQ(running.first, SIG_IGN);
    EXPECT_NE(running.second, before.second);
    ASSERT_EQ(EndKit(), 0);
    const auto after = handlers();
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.second, before.second);
  }
}

}  // namespace
