// The screen: flip pacing, skipping the present of an unchanged frame,
// initialisation without a display, and the kit's lifecycle.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit.h"
#include "sdl/kit_sdl.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST_F(KitTest, PacingHoldsFlipsToAboutTheRefreshRate) {
  KitSetPacing(true);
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

// Where the display does not say its rate (the dummy driver), flips follow
// 60 Hz: the median interval between paced flips is 1/60 s. A median, so
// that a late wake-up on a busy machine does not decide it.
TEST_F(KitTest, PacedFlipsAreASixtiethOfASecondApartWhereTheDisplayDoesNotSay) {
  KitSetPacing(true);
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

TEST_F(KitTest, WithoutPacingFlipsDoNotWait) {
  const auto start = Clock::now();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FlipScreen(), 0);
  }
  // 100 paced flips would take 1.6 s; an upper bound for a slow machine.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1200));
}

// A frame like the programs' own: cleared, a background, a translucent box
// and a label. Each field is one thing that can change between frames.
struct Frame {
  bool clear = true;
  int picture = 0;  // index into the test's handles
  int x = 50;
  int opacity = 128;
  int transparent = 1;
  const char* text = "abc";
  int colour = 0xFFFF;
};

class IdleSkipTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    back = LoadBytes("back.png", png::SolidRgb(64, 64, 40, 80, 160));
    // Two pictures with the same content: a change of handle still counts.
    boxes[0] = LoadBytes("box.png", png::SolidRgba(32, 16, 200, 100, 50, 200));
    boxes[1] = LoadBytes("box.png", png::SolidRgba(32, 16, 200, 100, 50, 200));
  }

  // Draws and flips the frame; true when it was presented.
  bool Flip(const Frame& f) {
    const long before = KitPresentCount();
    if (f.clear) {
      EXPECT_EQ(ClearDrawTarget(), 0);
    }
    EXPECT_EQ(SetBlendMode(kBlendNone, 0), 0);
    EXPECT_EQ(DrawPicture(0, 0, back, 0), 0);
    EXPECT_EQ(SetBlendMode(kBlendAlpha, f.opacity), 0);
    EXPECT_EQ(DrawPicture(f.x, 20, boxes[f.picture], f.transparent), 0);
    EXPECT_EQ(DrawString(10, 10, f.text, f.colour, 0), 0);
    EXPECT_EQ(FlipScreen(), 0);
    return KitPresentCount() - before == 1;
  }

  int back = -1;
  int boxes[2] = {-1, -1};
};

TEST_F(IdleSkipTest, OnlyAChangedFrameIsPresentedAgain) {
  const Frame same;
  auto with = [&same](auto change) {
    Frame f = same;
    change(f);
    return f;
  };
  const struct {
    const char* step;
    Frame frame;
    bool presented;
  } steps[] = {
      {"the first frame", same, true},
      {"the same frame", same, false},
      {"and again", same, false},
      {"opacity 127", with([](Frame& f) { f.opacity = 127; }), true},
      {"opacity 127 again", with([](Frame& f) { f.opacity = 127; }), false},
      {"back to 128", same, true},
      {"moved one pixel", with([](Frame& f) { f.x = 51; }), true},
      {"another text", with([](Frame& f) { f.text = "abd"; }), true},
      {"another text colour", with([](Frame& f) { f.colour = 0xF800; }), true},
      {"another picture with the same pixels", with([](Frame& f) { f.picture = 1; }), true},
      {"the transparency flag off", with([](Frame& f) { f.transparent = 0; }), true},
      {"the first frame again", same, true},
      {"unchanged", same, false},
      {"not starting with a clear", with([](Frame& f) { f.clear = false; }), true},
      {"not starting with a clear, again", with([](Frame& f) { f.clear = false; }), true},
      {"cleared once more", same, true},
      {"unchanged once more", same, false},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(Flip(s.frame), s.presented) << s.step;
  }
}

TEST_F(IdleSkipTest, ExposedWindowIsPresentedAgain) {
  const Frame same;
  ASSERT_TRUE(Flip(same));
  ASSERT_FALSE(Flip(same));
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  ASSERT_EQ(ProcessMessage(), 0);
  EXPECT_TRUE(Flip(same));
  EXPECT_FALSE(Flip(same));
}

TEST_F(IdleSkipTest, EmptyAndClearOnlyFrames) {
  long before = KitPresentCount();
  ASSERT_EQ(FlipScreen(), 0);  // nothing drawn: does not start with a clear
  ASSERT_EQ(FlipScreen(), 0);
  EXPECT_EQ(KitPresentCount() - before, 2);
  before = KitPresentCount();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(FlipScreen(), 0);
  }
  EXPECT_EQ(KitPresentCount() - before, 1);
}

// More operations than a frame records are drawn at once; the frame still
// shows all of them and, not being comparable, is always presented.
TEST_F(IdleSkipTest, FrameWithManyOperationsIsDrawnWhole) {
  constexpr int kPictures = 300;
  const int dot = LoadBytes("dot.png", png::SolidRgb(1, 1, 255, 255, 0));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const long before = KitPresentCount();
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(SetBlendMode(kBlendNone, 0), 0);
    for (int i = 0; i < kPictures; ++i) ASSERT_EQ(DrawPicture(2 * i, 300, dot, 0), 0);
    for (int i : {0, 1, 150, 255, 256, 299}) {
      EXPECT_TRUE(Near(PixelAt(2 * i, 300), Rgb{255, 255, 0})) << "picture " << i;
      EXPECT_TRUE(Near(PixelAt(2 * i + 1, 300), Rgb{})) << "between pictures " << i;
    }
    ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(KitPresentCount() - before, 1);
  }
}

TEST_F(KitTest, ClearFillsWithBlackOverAnything) {
  const int white = LoadBytes("white.png", png::SolidRgb(800, 600, 255, 255, 255));
  ASSERT_EQ(DrawPicture(0, 0, white, 0), 0);
  ASSERT_EQ(ClearDrawTarget(), 0);
  for (uint32_t pixel : ReadScreen()) {
    ASSERT_TRUE(Near(Channels(pixel), Rgb{}));
  }
}

TEST_F(KitTest, OnlyTheBackScreenIsADrawTarget) {
  EXPECT_EQ(SetDrawTarget(kBackScreen), 0);
  StartStderrCapture();
  for (int target : {0, -1, -3, 1}) EXPECT_EQ(SetDrawTarget(target), -1) << target;
  EXPECT_EQ(StopStderrCapture().size(), 4u);
}

// Initialisation with no display: SDL would fall back to a headless driver
// and an invisible window; the kit refuses with one line of its own. System
// libraries tried on the way may add lines of theirs (libwayland-client says
// that XDG_RUNTIME_DIR is not set), which are not the kit's.
//
// Runs in the death test's child: returns 0 when InitKit failed with exactly
// one "kit:" line, and echoes what was written to standard error.
int InitWithoutDisplay() {
  for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
  StartStderrCapture();
  SetScreenMode(800, 600, 16, 60);
  const int result = InitKit();
  const std::vector<std::string> lines = StopStderrCapture();
  int kitLines = 0;
  for (const std::string& line : lines) {
    if (line.rfind("kit: ", 0) == 0) ++kitLines;
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  std::fflush(stderr);
  if (result != -1) return 1;
  return kitLines == 1 ? 0 : 2;
}

TEST(NoDisplay, InitKitFailsWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(InitWithoutDisplay()), testing::ExitedWithCode(0),
              "(^|\n)kit: [^\n]+\n$");
}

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
      {"KitReadPixels", [&] { return KitReadPixels(0, 0, 1, 1, &pixel); }, -1, 1, "KitReadPixels"},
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
    KitSetPacing(false);
    EXPECT_EQ(KitPresentCount(), 0);
    EXPECT_EQ(KitTextRasterCount(), 0);
    // Handles start from 0 again: the pictures of the last round are gone.
    const int first = LoadPicture(round % 2 ? green.c_str() : red.c_str(), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(DrawPicture(0, 0, 1, 0), -1) << "a handle of the last round";
    ASSERT_EQ(ClearDrawTarget(), 0);
    ASSERT_EQ(DrawPicture(0, 0, first, 0), 0);
    ASSERT_EQ(DrawString(0, 20, "text", 0xFFFF, 0), 0);
    EXPECT_EQ(KitTextRasterCount(), 1) << "the text cache starts empty";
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
  KitSetPacing(false);
  KitHoldKey(kKeyEscape, true);
  KitAssumePointerFocus(true);
  ASSERT_EQ(EndKit(), 0);

  ASSERT_EQ(InitKit(), 0);
  // Kept: the configuration.
  int w = 0, h = 0;
  SDL_GetWindowSize(KitWindow(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFFFF) << "32-bit colour values";
  EXPECT_EQ(SDL_GetWindowFlags(KitWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  // Reset: everything else.
  const struct {
    const char* setting;
    std::function<bool()> isDefault;
  } settings[] = {
      {"cursor shown", [] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }},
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

TEST_F(KitTest, ConfigurationAfterInitKitIsRefused) {
  StartStderrCapture();
  EXPECT_EQ(InitKit(), -1);
  EXPECT_EQ(SetScreenMode(640, 480, 16, 60), -1);
  EXPECT_EQ(ChangeWindowMode(1), -1);
  EXPECT_EQ(StopStderrCapture().size(), 3u);
  int w = 0, h = 0;
  SDL_GetWindowSize(KitWindow(), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
}

TEST(Configuration, UnsupportedScreenModesAreRefused) {
  const struct {
    int width, height, bits;
  } cases[] = {{0, 600, 16}, {800, -1, 16}, {800, 600, 24}, {800, 600, 8}, {20000, 600, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bits);
    StartStderrCapture();
    EXPECT_EQ(SetScreenMode(c.width, c.height, c.bits, 60), -1);
    EXPECT_EQ(StopStderrCapture().size(), 1u);
  }
  // The refused modes changed nothing: the kit starts at the last good one.
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(KitWindow(), &w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(MakeColor(255, 255, 255), 0xFFFF);
  EXPECT_EQ(EndKit(), 0);
}

// ChangeWindowMode before InitKit: 1 (any non-zero) a window, 0 full
// screen. The window is never resizable (a window manager floats it at its
// size) and opens centred on the display (the dummy display is 1024 x 768).
TEST(WindowMode, WindowOrFullScreenAsAskedBeforeInitKit) {
  const struct {
    int windowed;
    bool fullScreen;
  } cases[] = {{1, false}, {0, true}, {7, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ChangeWindowMode(" << c.windowed << ")");
    ASSERT_EQ(ChangeWindowMode(c.windowed), 0);
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    SDL_Window* window = KitWindow();
    const Uint32 flags = SDL_GetWindowFlags(window);
    EXPECT_EQ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP,
              c.fullScreen);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_SHOWN);
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    if (!c.fullScreen) {
      EXPECT_EQ(w, 800);
      EXPECT_EQ(h, 600);
      EXPECT_EQ(x, 112);
      EXPECT_EQ(y, 84);
    } else {
      // Full screen keeps the drawing area, scaled to the display (1024 x
      // 768 is 1.28 times 800 x 600 both ways): a picture in the drawing
      // area's far corner shows in the display's, its middle stays black.
      EXPECT_EQ(w, 1024);
      EXPECT_EQ(h, 768);
      if (std::string(KitRenderPath()) == "accelerated") {
        // The renderer scales each operation: the same scale both ways.
        float scaleX = 0, scaleY = 0;
        SDL_RenderGetScale(SDL_GetRenderer(window), &scaleX, &scaleY);
        EXPECT_NEAR(scaleX, 1.28, 0.01);
        EXPECT_NEAR(scaleY, 1.28, 0.01);
      }
      TempDir dir;
      const std::string red = dir.Write("red.png", png::SolidRgba(8, 8, 255, 0, 0, 255));
      const int handle = LoadPicture(red.c_str(), 0);
      ASSERT_GE(handle, 0);
      ASSERT_EQ(ClearDrawTarget(), 0);
      ASSERT_EQ(DrawPicture(792, 592, handle, 1), 0);
      ASSERT_EQ(FlipScreen(), 0);
      // The window's own pixels, as the kit sent them (the lean path draws
      // the drawing area into a canvas of its own and scales that).
      int readW = 0, readH = 0;
      ASSERT_EQ(KitReadWindowPixels(nullptr, &readW, &readH), 0);
      ASSERT_EQ(readW, w);
      ASSERT_EQ(readH, h);
      std::vector<uint32_t> shown(size_t(w) * size_t(h));
      ASSERT_EQ(KitReadWindowPixels(shown.data(), &readW, &readH), 0) << SDL_GetError();
      const auto windowPixel = [&](int px, int py) {
        const uint32_t value = shown[size_t(py) * size_t(w) + size_t(px)];
        return Rgb{Uint8(value >> 16), Uint8(value >> 8), Uint8(value)};
      };
      // Inside the scaled picture (1014..1023 both ways): SDL's software
      // renderer, the accelerated path on this display, truncates each
      // scaled rectangle and may leave its last column out.
      EXPECT_TRUE(Near(windowPixel(1016, 760), Rgb{255, 0, 0}));
      EXPECT_TRUE(Near(windowPixel(1021, 765), Rgb{255, 0, 0}));
      EXPECT_TRUE(Near(windowPixel(1005, 767), Rgb{0, 0, 0}));
      EXPECT_TRUE(Near(windowPixel(512, 384), Rgb{0, 0, 0}));
    }
    // Too late now: refused with one line, the window as it was.
    StartStderrCapture();
    EXPECT_EQ(ChangeWindowMode(c.fullScreen ? 1 : 0), -1);
    const auto lines = StopStderrCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("kit: ChangeWindowMode", 0), 0u) << lines[0];
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              flags & SDL_WINDOW_FULLSCREEN_DESKTOP);
    ASSERT_EQ(EndKit(), 0);
  }
  ASSERT_EQ(ChangeWindowMode(1), 0);  // as the other tests expect
}

// What a library prints during a capture is kept up to the first line, for
// the kit's line to quote, and never reaches standard error.
TEST(StderrCapture, KeepsTheFirstLineOnly) {
  const struct {
    const char* name;
    std::string printed;
    std::string first;
  } cases[] = {
      {"nothing", "", ""},
      {"one line", "libpng error: IHDR: CRC error\n", "libpng error: IHDR: CRC error"},
      {"several lines", "first\r\nsecond\nthird\n", "first"},
      {"no newline", "unfinished", "unfinished"},
      {"longer than the buffer", std::string(100, 'x') + "\n", std::string(31, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartStderrCapture();
    StderrCapture capture = BeginStderrCapture();
    std::fputs(c.printed.c_str(), stderr);
    char first[32];
    EndStderrCapture(capture, first, sizeof first);
    std::fputs("after\n", stderr);
    EXPECT_EQ(StopStderrCapture(), std::vector<std::string>{"after"})
        << "standard error is back, and nothing caught leaked to it";
    EXPECT_EQ(std::string(first), c.first);
  }
}

// A flood of complaints (a damaged PNG made 137 MB of libpng warnings) is not
// kept: the capture holds a few kilobytes, and a writer neither blocks nor
// grows a file. Runs in a child whose files may not grow past 1 MiB: a
// capture that wrote its 16 MiB into a temporary file is killed (SIGXFSZ).
int FloodCapture() {
  const rlimit limit = {1 << 20, 1 << 20};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
  StderrCapture capture = BeginStderrCapture();
  std::fputs("the first complaint\n", stderr);
  const std::string line(1023, 'w');
  for (int i = 0; i < 16 * 1024; ++i) std::fprintf(stderr, "%s\n", line.c_str());
  char first[64];
  EndStderrCapture(capture, first, sizeof first);
  if (std::strcmp(first, "the first complaint") != 0) return 1;
  std::fputs("standard error works\n", stderr);
  return std::ferror(stderr) ? 2 : 0;
}

TEST(StderrCapture, AFloodIsNotKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(FloodCapture()), testing::ExitedWithCode(0), "standard error works");
}

// Started with standard descriptors closed (`practice <&- >&- 2>&-`): the
// kit fills them with /dev/null first, so no file it opens (the font, a
// picture) takes their numbers and the capture around the decoder cannot
// land on a picture being read. Runs in a child; returns 0 when each closed
// descriptor is /dev/null after InitKit and a picture loaded and drew.
int LoadWithClosed(const std::vector<int>& closed, const std::string& path) {
  for (int fd : closed) close(fd);
  SetScreenMode(800, 600, 16, 60);
  if (InitKit() != 0) return 1;
  KitSetPacing(false);
  for (int fd = 0; fd <= 2; ++fd) {
    char target[64] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (readlink(link.c_str(), target, sizeof target - 1) < 0) return 2;  // still closed
    if (std::strcmp(target, "/dev/null") != 0 &&
        std::find(closed.begin(), closed.end(), fd) != closed.end()) {
      std::fprintf(stderr, "descriptor %d is %s\n", fd, target);
      return 5;  // taken by a file the kit opened
    }
  }
  const int picture = LoadPicture(path.c_str(), 0);
  if (picture < 0) return 3;
  ClearDrawTarget();
  DrawPicture(0, 0, picture, 0);
  uint32_t pixel = 0;
  if (KitReadPixels(1, 1, 1, 1, &pixel) != 0 || (pixel & 0xFFFFFF) != 0x00FF00) return 4;
  EndKit();
  return 0;
}

TEST(ClosedStandardDescriptors, PicturesStillLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string path = dir.Write("green.png", png::SolidRgb(8, 8, 0, 255, 0));
  const std::vector<int> closedSets[] = {{2}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : closedSets) {
    SCOPED_TRACE(testing::PrintToString(closed));
    EXPECT_EXIT(std::_Exit(LoadWithClosed(closed, path)), testing::ExitedWithCode(0), "");
  }
}

TEST_F(KitTest, WindowIsTitledWithTheProgramsName) {
  EXPECT_STREQ(SDL_GetWindowTitle(KitWindow()), program_invocation_short_name);
}

}  // namespace

namespace {

// What InitKit changes in the process beyond its own state, and EndKit puts
// back: SIGPIPE (ignored while the kit runs), SIGHUP (ends the program as
// SIGTERM does while the kit runs), the window-class variables it sets
// unless the user did, and the compose table it empties while SDL starts.
struct ProcessState {
  void (*pipe)(int);
  void (*hangup)(int);
  std::string x11Class;  // "(unset)" when not set
  std::string waylandClass;
  std::string composeTable;
};

ProcessState ReadProcessState() {
  struct sigaction pipe {}, hangup {};
  sigaction(SIGPIPE, nullptr, &pipe);
  sigaction(SIGHUP, nullptr, &hangup);
  const auto value = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "(unset)");
  };
  return ProcessState{pipe.sa_handler, hangup.sa_handler, value("SDL_VIDEO_X11_WMCLASS"),
                      value("SDL_VIDEO_WAYLAND_WMCLASS"), value("XCOMPOSEFILE")};
}

TEST(Lifecycle, EndKitPutsTheProcessBackAsItWas) {
  const struct {
    const char* name;
    const char* userClass;    // SDL_VIDEO_X11_WMCLASS set by the user, or null
    const char* userCompose;  // XCOMPOSEFILE set by the user, or null
  } cases[] = {{"nothing set by the user", nullptr, nullptr},
               {"the user's window class and compose table", "mine", "/home/user/.XCompose"},
               {"an empty compose table named by the user", nullptr, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unsetenv("SDL_VIDEO_X11_WMCLASS");
    unsetenv("SDL_VIDEO_WAYLAND_WMCLASS");
    unsetenv("XCOMPOSEFILE");
    if (c.userClass) setenv("SDL_VIDEO_X11_WMCLASS", c.userClass, 1);
    if (c.userCompose) setenv("XCOMPOSEFILE", c.userCompose, 1);
    const ProcessState before = ReadProcessState();
    ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    const ProcessState running = ReadProcessState();
    EXPECT_EQ(running.pipe, SIG_IGN);
    EXPECT_NE(running.hangup, before.hangup);
    EXPECT_EQ(running.x11Class, c.userClass ? c.userClass : program_invocation_short_name);
    EXPECT_EQ(running.waylandClass, program_invocation_short_name);
    EXPECT_EQ(running.composeTable, before.composeTable);  // put back once SDL has started
    ASSERT_EQ(EndKit(), 0);
    const ProcessState after = ReadProcessState();
    EXPECT_EQ(after.pipe, before.pipe);
    EXPECT_EQ(after.hangup, before.hangup);
    EXPECT_EQ(after.x11Class, before.x11Class);
    EXPECT_EQ(after.waylandClass, before.waylandClass);
    EXPECT_EQ(after.composeTable, before.composeTable);
  }
  unsetenv("SDL_VIDEO_X11_WMCLASS");
  unsetenv("XCOMPOSEFILE");
}

}  // namespace
