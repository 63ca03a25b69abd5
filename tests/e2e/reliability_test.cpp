// Faults the real programs must survive: damaged or odd pictures, signals,
// losing the input focus, and no display at all. Each fault ends the same
// way: a clear kit line on stderr where something failed, the program
// running on with the element absent, and status 0 on Escape, window close,
// SIGINT or SIGTERM (255 when there is no display to run on).
//
// The pictures are made at test time from the repository's own, by the
// tests' PNG writer and its damaged forms (tests/common/png_forms.h).
#include "program_fixture.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "hover_spots.h"
#include "png_forms.h"
#include "png_writer.h"
#include "temp_dir.h"
#include "timing.h"
#include "xdriver.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using screen_check::ComposeScreen;
using screen_check::Describe;
using screen_check::LabelAreas;

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Reading and writing the pictures, and the bad-picture cases.

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of one of the fuzz seeds; fails the test when it cannot be read.
Bytes FileCopy(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  EXPECT_FALSE(bytes.empty()) << "cannot read " << path;
  return bytes;
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The bad-picture cases.

// Which of the two pictures a case damages.
struct Slot {
  const char* file;  // in pic/
  bool hasAlpha;     // the real picture is translucent (the box)
};
constexpr Slot kBackSlot = {"back.png", false};
constexpr Slot kBoxSlot = {"select.png", true};

// Writes the case's file at `path` from the real picture (`real` decoded,
// `file` its bytes). Returns false when it could not.
using MakeFile = std::function<bool(const std::string& path, const Image& real, const Bytes& file,
                                    const Slot& slot)>;

struct PictureCase {
  const char* name;
  bool loads;  // the kit loads and draws it; otherwise one kit line names it
  MakeFile make;
  // Channel tolerance of the drawn screen. The kit rounds each blend once,
  // as the expected screen does; a box taller than 50 pixels is blended
  // twice where box 2 overlaps box 1, and gets twice the usual allowance.
  int tolerance = screen_check::kTolerance;
};

const std::vector<PictureCase>& PictureCases() {
  static const std::vector<PictureCase> cases = {
      {"Missing", false,
       [](const std::string&, const Image&, const Bytes&, const Slot&) { return true; }},
      {"ZeroBytes", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         return WriteBytes(path, {});
       }},
      {"TextFile", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         const std::string text = "not a picture, only some text\n";
         return WriteBytes(path, Bytes(text.begin(), text.end()));
       }},
      {"Truncated", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         return WriteBytes(path, png::Truncated(file));
       }},
      {"BadCrc", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         return WriteBytes(path, png::WithBadChecksum(file, "IHDR"));
       }},
      {"DirectoryAtThePath", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         return fs::create_directory(path);
       }},
      {"HeaderClaims30000x30000", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         return WriteBytes(path, png::WithForgedSize(file, 30000, 30000));
       }},
      {"OverThePixelBudget", false,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         // Each side allowed, the area one column over 12288 x 12288.
         return WriteBytes(path, png::WithForgedSize(file, 12289, 12288));
       }},
      {"HugeTextChunk", true,
       [](const std::string& path, const Image&, const Bytes& file, const Slot&) {
         // 9 MiB of text after the header: skipped unread, as every ancillary
         // chunk but tRNS, so the picture loads as if it were not there.
         return WriteBytes(path, png::WithChunkAfterHeader(file, png::TextChunk(size_t{9} << 20)));
       }},
      {"ChunkRunningPastTheEnd", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         // Found by fuzzing: SDL_image's reader, which the kit then used,
         // ignored short reads, and this file made the decoder loop for ever.
         return WriteBytes(path, FileCopy(FUZZ_PICTURE_SEEDS "/chunk_runs_past_end.png"));
       }},
      {"BmpHeaderClaims30000x30000", false,
       [](const std::string& path, const Image&, const Bytes&, const Slot&) {
         // Not a PNG: a BMP file header and info header, 32 bits a pixel,
         // and no pixels. Decoded, it once cost 3.5 GB and seconds.
         return WriteBytes(path, FileCopy(FUZZ_PICTURE_SEEDS "/bmp_claims_30000x30000.bmp"));
       }},
      {"FarLargerThanTheWindow", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::Tiled(real, 4000, 4000, slot.hasAlpha));
       },
       2 * screen_check::kTolerance},
      {"Paletted", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Paletted, slot.hasAlpha));
       }},
      {"Greyscale", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Grey8, slot.hasAlpha));
       }},
      {"SixteenBit", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot& slot) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Deep16, slot.hasAlpha));
       }},
      {"NoAlphaChannel", true,
       [](const std::string& path, const Image& real, const Bytes&, const Slot&) {
         return WriteBytes(path, png::EncodeAs(real, png::Form::Rgb8, false));
       }},
  };
  return cases;
}

// ---------------------------------------------------------------------------
// Fixture helpers.

// The window-test fixture, with windows of this test client that take the
// input focus away from the program's window (destroyed after the test).
class ReliabilityTest : public ProgramTest {
 protected:
  // A window of this test client that can take the input focus, away from
  // the program's window.
  Window OtherClientWindow() {
    const Window other = CoverScreen({0, 0, 40, 40});
    others.push_back(other);
    return other;
  }

  void TearDown() override {
    for (Window other : others) XDestroyWindow(display, other);
    if (display) XSync(display, False);
    ProgramTest::TearDown();
  }

  // Takes the focus to our own window; true once the program's window has lost it.
  bool FocusElsewhere() {
    const Window other = OtherClientWindow();
    return timing::WaitUntil(
        [&] {
          XSetInputFocus(display, other, RevertToPointerRoot, CurrentTime);
          XSync(display, False);
          return !xdriver::HasFocus(display, window);
        },
        kSettleMs);
  }

  std::vector<Window> others;
};

// A caller that ignores SIGINT (a shell's background job) passes that on to
// the programs, and SDL leaves an ignored signal alone: start them with the
// default dispositions, as from a terminal.
void DefaultSignals() {
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

const ProgramKind& KindNamed(bool fixed) {
  return fixed ? kFixed : kPractice;
}

// ---------------------------------------------------------------------------
// Bad pictures: every case, in each picture's place, through both programs.

struct BadPictureParam {
  bool fixed;
  bool box;
  size_t index;  // into PictureCases()
};

void PrintTo(const BadPictureParam& param, std::ostream* out) {
  *out << (param.fixed ? "practice_fixed" : "practice") << ", "
       << (param.box ? kBoxSlot.file : kBackSlot.file) << ": " << PictureCases()[param.index].name;
}

std::string BadPictureName(const ::testing::TestParamInfo<BadPictureParam>& info) {
  return std::string(info.param.fixed ? "Fixed" : "Practice") + "_" +
         (info.param.box ? "SelectPng" : "BackPng") + "_" + PictureCases()[info.param.index].name;
}

std::vector<BadPictureParam> AllBadPictures() {
  std::vector<BadPictureParam> params;
  for (bool fixed : {false, true}) {
    for (bool box : {false, true}) {
      for (size_t i = 0; i < PictureCases().size(); ++i) params.push_back({fixed, box, i});
    }
  }
  return params;
}

// Starts `kind` in a fresh run folder whose pic/ holds the real pictures
// except for `slot`'s, which `make` writes; then finds and focuses the window.
class BadPictureTest : public ReliabilityTest,
                       public ::testing::WithParamInterface<BadPictureParam> {
 protected:
  void StartWith(const ProgramKind& kind, const Slot& slot, const MakeFile& make,
                 std::string* written) {
    std::error_code ignored;
    fs::remove_all(RunDir(), ignored);
    fs::create_directories(fs::path(RunDir()) / "pic");
    for (const Slot& s : {kBackSlot, kBoxSlot}) {
      if (std::string(s.file) == slot.file) continue;
      fs::copy_file(fs::path(PictureDir()) / s.file, fs::path(RunDir()) / "pic" / s.file);
    }
    const std::string real = std::string(PictureDir()) + "/" + slot.file;
    const Image& decoded =
        std::string(slot.file) == kBackSlot.file ? RealPictures().back : RealPictures().box;
    *written = (fs::path(RunDir()) / "pic" / slot.file).string();
    ASSERT_TRUE(make(*written, decoded, ReadBytes(real), slot)) << "cannot write " << *written;
    StartInRunDir(kind);
  }
};

TEST_P(BadPictureTest, RunsOnDrawingWhatLoadedAndEndsWithEscape) {
  const BadPictureParam& param = GetParam();
  const PictureCase& c = PictureCases()[param.index];
  const Slot& slot = param.box ? kBoxSlot : kBackSlot;
  const ProgramKind& kind = KindNamed(param.fixed);
  std::string written;
  StartWith(kind, slot, c.make, &written);
  EXPECT_LT(windowMs, kWindowMs);

  // What can be drawn: the real pictures, the case's own when it loads
  // (decoded independently), nothing in its place when it does not.
  Image own;
  if (c.loads) {
    std::string error;
    ASSERT_TRUE(screen_check::LoadPng(written, &own, &error)) << error;
  }
  const Image* damaged = c.loads ? &own : nullptr;
  const Image* back = param.box ? &RealPictures().back : damaged;
  const Image* box = param.box ? damaged : &RealPictures().box;
  const Image withPanel = ComposeScreen(back, box, screen_check::kBothHalf);
  auto showsPanel = [&](const Image& f) { return ShowsPanel(f, withPanel, c.tolerance); };
  if (param.fixed) {
    EXPECT_TRUE(WaitFor(showsPanel))
        << Describe(screen_check::Compare(last, withPanel, LabelAreas(), c.tolerance));
  } else {
    // Frames keep coming: the background first, then the panel after F1.
    const Image alone = ComposeScreen(back, box, screen_check::kNoPanel);
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, alone); }))
        << Describe(screen_check::Compare(last, alone, {}));
    EXPECT_TRUE(PressUntil(XK_F1, showsPanel))
        << Describe(screen_check::Compare(last, withPanel, LabelAreas(), c.tolerance));
  }
  const int status = EndWithEscape();
  EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();

  const std::vector<std::string> lines = KitLines(Stderr());
  if (c.loads) {
    EXPECT_TRUE(lines.empty()) << Stderr();
  } else {
    ASSERT_EQ(lines.size(), 1u) << Stderr();
    EXPECT_NE(lines[0].find(std::string("pic/") + slot.file), std::string::npos) << lines[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, BadPictureTest, ::testing::ValuesIn(AllBadPictures()),
                         BadPictureName);

// ---------------------------------------------------------------------------
// How the programs end other than by Escape: signals and a window close, at
// any moment of their run or of their start-up, and their window destroyed
// by another client.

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

// Whether the process catches the signal (/proc/PID/status, SigCgt).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (signal - 1)) & 1;
    }
  }
  return false;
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

// ---------------------------------------------------------------------------
// Another client takes the input focus: the loop pauses without using the
// CPU, draws nothing meanwhile, and goes on when the focus comes back.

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

// ---------------------------------------------------------------------------
// Repaint while paused: with the focus taken by another client, the loop
// runs no frame, but the window must show its last frame again whenever the
// server exposes it, never the other client's pixels (nor black after an
// unmap and map). Both programs, both render paths, with and without a window
// manager (openbox).

enum class Hide {
  CoverMovedAway,  // a focus-taking window over ours, then moved off it
  CoverDestroyed,  // the same window, destroyed (the focus goes to the root)
  UnmapAndMap,     // our own window unmapped and mapped again
};

struct RepaintParam {
  bool fixed;
  Hide hide;
  bool windowManager;
};

const char* HideName(Hide hide) {
  static const char* const kNames[] = {"CoverMovedAway", "CoverDestroyed", "UnmapAndMap"};
  return kNames[static_cast<int>(hide)];
}

void PrintTo(const RepaintParam& param, std::ostream* out) {
  *out << (param.fixed ? "practice_fixed" : "practice") << ", " << HideName(param.hide)
       << (param.windowManager ? ", openbox" : ", no window manager");
}

std::string RepaintName(const ::testing::TestParamInfo<RepaintParam>& info) {
  return std::string(info.param.fixed ? "Fixed" : "Practice") + "_" + HideName(info.param.hide) +
         (info.param.windowManager ? "_Openbox" : "_NoWindowManager");
}

std::vector<RepaintParam> AllRepaints() {
  std::vector<RepaintParam> params;
  for (bool fixed : {false, true}) {
    // A window manager would give the focus back when the focused window
    // goes: the destroyed cover and the unmap are cases without one.
    params.push_back({fixed, Hide::CoverMovedAway, false});
    params.push_back({fixed, Hide::CoverMovedAway, true});
    params.push_back({fixed, Hide::CoverDestroyed, false});
    params.push_back({fixed, Hide::UnmapAndMap, false});
  }
  return params;
}

class RepaintTest : public ReliabilityTest, public ::testing::WithParamInterface<RepaintParam> {
 protected:
  void TearDown() override {
    ReliabilityTest::TearDown();
    child::Stop(&windowManager, kExitMs);
  }

  // Starts openbox and waits until it manages the screen (it has set
  // _NET_SUPPORTING_WM_CHECK on the root window). The property outlives the
  // window manager that set it (a root window's properties stay when their
  // client goes), so an earlier case's is deleted first: found stale, it
  // let a program start while openbox was still starting, and the program's
  // window was never mapped.
  bool StartWindowManager() {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    XDeleteProperty(display, DefaultRootWindow(display), check);
    XSync(display, False);
    if (!child::StartHelper({"openbox", "--sm-disable"}, &windowManager)) return false;
    return timing::WaitUntil(
        [&] {
          Atom type = None;
          int format = 0;
          unsigned long items = 0, after = 0;
          unsigned char* data = nullptr;
          XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                             AnyPropertyType, &type, &format, &items, &after, &data);
          if (data) XFree(data);
          return items > 0;
        },
        kWindowMs, 50);
  }

  child::Program windowManager;
};

TEST_P(RepaintTest, PausedWindowShowsItsLastFrameAgain) {
  const RepaintParam& param = GetParam();
  if (param.windowManager) {
    ASSERT_TRUE(StartWindowManager()) << "openbox did not start";
  }
  Start(KindNamed(param.fixed));
  // The frame to keep: the panel (practice after F1, practice_fixed from the start).
  const Image half = Expected(screen_check::kBothHalf);
  if (param.fixed) {
    ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, half); }))
        << Describe(screen_check::Compare(last, half, LabelAreas()));
  } else {
    ASSERT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
        << Describe(screen_check::Compare(last, half, LabelAreas()));
  }
  const Image before = last;
  const Rect whole = {-20, -20, screen_check::kScreenWidth + 40, screen_check::kScreenHeight + 40};
  Image covered = before;
  screen_check::Fill(&covered, whole, kCoverColour);

  if (param.hide == Hide::UnmapAndMap) {
    XUnmapWindow(display, window);
    XSync(display, False);
    ASSERT_TRUE(timing::WaitUntil([&] { return !xdriver::IsShown(display, window); }, kSettleMs));
    // Unmapped, the window lost the focus; the loop pauses meanwhile.
    timing::SleepMs(2 * kIdleMs);
    XMapWindow(display, window);
    XSync(display, False);
    ASSERT_TRUE(timing::WaitUntil([&] { return xdriver::IsShown(display, window); }, kSettleMs));
  } else {
    const Window cover = Cover(whole);
    others.push_back(cover);
    XSetInputFocus(display, cover, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    ASSERT_FALSE(xdriver::HasFocus(display, window));
    ASSERT_TRUE(WaitForScreen([&](const Image& f) { return ShowsExactly(f, covered); }))
        << "the cover did not show";
    timing::SleepMs(2 * kIdleMs);  // the program sees the focus go and pauses
    if (param.hide == Hide::CoverMovedAway) {
      XMoveWindow(display, cover, DisplayWidth(display, DefaultScreen(display)), 0);
    } else {
      XDestroyWindow(display, cover);
      others.pop_back();
    }
    XSync(display, False);
  }
  EXPECT_FALSE(xdriver::HasFocus(display, window)) << "the focus came back: not a paused repaint";
  EXPECT_TRUE(WaitForScreen([&](const Image& f) {
    return screen_check::Compare(f, before, {}, 0).count == 0;
  })) << Describe(screen_check::Compare(last, before, {}, 0));
  const int status = EndWithEscape();
  EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

INSTANTIATE_TEST_SUITE_P(Repaints, RepaintTest, ::testing::ValuesIn(AllRepaints()), RepaintName);

// ---------------------------------------------------------------------------
// Standard streams: all three closed at start-up (`practice <&- >&- 2>&-`),
// or standard error a pipe whose reader has gone (`practice 2>&1 | true`).

using StreamsTest = ReliabilityTest;

// With standard error closed, the first file the kit opened took number 2
// (the font, or a picture whose decoding the capture of the decoder's
// complaints then replaced by its own file). The descriptors must be filled
// at start-up, the pictures load and the program run as usual.
TEST_F(StreamsTest, ClosedStandardStreamsStillLoadThePictures) {
  const std::vector<int> closedSets[] = {{2}, {0, 1, 2}};
  for (bool fixed : {false, true}) {
    for (const auto& set : closedSets) {
      SCOPED_TRACE(std::string(KindNamed(fixed).windowName) + ", closed " +
                   ::testing::PrintToString(set));
      child::Streams closed;
      closed.closed = set;
      Start(KindNamed(fixed), true, {}, closed);
      // Filled with /dev/null at start-up: no file the kit opens (a picture,
      // the font) stands in for standard error.
      for (int fd : set) {
        std::error_code error;
        const fs::path target = fs::read_symlink(
            "/proc/" + std::to_string(program.pid) + "/fd/" + std::to_string(fd), error);
        EXPECT_EQ(target.string(), "/dev/null") << "descriptor " << fd << " " << error.message();
      }
      const Image half = Expected(screen_check::kBothHalf);
      if (!fixed) {
        const Image alone = Expected(screen_check::kNoPanel);
        EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, alone); }))
            << Describe(screen_check::Compare(last, alone, {}));
        EXPECT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
            << Describe(screen_check::Compare(last, half, LabelAreas()));
      } else {
        EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, half); }))
            << Describe(screen_check::Compare(last, half, LabelAreas()));
      }
      const int status = EndWithEscape();
      EXPECT_EQ(status, 0) << child::DescribeExit(status);
    }
  }
}

// No pictures: each failed load writes a kit line into a pipe nobody reads,
// which raises SIGPIPE; left to its default action it would end the program
// there (status 141 from a shell).
TEST_F(StreamsTest, StandardErrorToAPipeWithoutReaderDoesNotKill) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(KindNamed(fixed).windowName);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);  // the reader has gone
    child::Streams toPipe;
    toPipe.stderrFd = ends[1];
    Start(KindNamed(fixed), false, {}, toPipe);
    close(ends[1]);
    const Image black = ComposeScreen(nullptr, nullptr, screen_check::kNoPanel);
    const Image labels = ComposeScreen(nullptr, nullptr, screen_check::kBothHalf);
    if (!fixed) {
      EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, black); }))
          << Describe(screen_check::Compare(last, black, {}));
      EXPECT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, labels); }));
    } else {
      EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, labels); }));
    }
    const int status = EndWithEscape();
    EXPECT_EQ(status, 0) << child::DescribeExit(status);
  }
}

// ---------------------------------------------------------------------------
// X servers of the test's own: one that refuses us, an 8-bit screen, a
// 30-bit one, and one that goes away while the program starts or runs. Each
// failure is one exact kit line. Runs without xvfb-run.

// An X authority file with one MIT-MAGIC-COOKIE-1 entry for any display.
Bytes CookieFile(uint8_t seed) {
  Bytes file;
  auto put16 = [&](size_t n) {
    file.push_back(static_cast<uint8_t>(n >> 8));
    file.push_back(static_cast<uint8_t>(n));
  };
  auto putField = [&](const std::string& text) {
    put16(text.size());
    file.insert(file.end(), text.begin(), text.end());
  };
  put16(0xFFFF);  // FamilyWild
  putField("");   // address
  putField("");   // display number
  putField("MIT-MAGIC-COOKIE-1");
  put16(16);
  for (int i = 0; i < 16; ++i) file.push_back(static_cast<uint8_t>(seed * 31 + i * 7));
  return file;
}

struct ServerRun {
  int status = 0;
  std::string said;  // standard error
};

// Runs `kind` on `server` with the extra environment until it ends (or the
// timeout); `whileRunning`, if given, is called once its window shows.
ServerRun RunOn(const ProgramKind& kind, const xdriver::XServer& server, const TempDir& dir,
                const std::vector<std::string>& env,
                const std::function<void()>& whileRunning = nullptr) {
  ServerRun run;
  child::Program program;
  const std::string stderrPath = dir.File("stderr.txt");
  std::vector<std::string> all = {"DISPLAY=" + server.display};
  all.insert(all.end(), env.begin(), env.end());
  EXPECT_TRUE(child::Launch(kind.executable, dir.path(), stderrPath, &program, all));
  if (whileRunning) {
    Display* own = nullptr;
    {
      child::ScopedEnv display("DISPLAY", server.display.c_str());
      own = xdriver::OpenDisplay();
    }
    EXPECT_NE(own, nullptr);
    if (own) {
      const Window window = xdriver::FindWindow(own, program.pid, kind.windowName, kWindowMs);
      EXPECT_NE(window, static_cast<Window>(None)) << child::ReadTextFile(stderrPath);
      // Closed before the server goes: Xlib would end this process too.
      xdriver::CloseDisplay(own);
    }
    whileRunning();
  }
  run.status = child::WaitForExit(&program, kExitMs);
  run.said = child::ReadTextFile(stderrPath);
  return run;
}

// In a sanitizer build, a run that loads Mesa's OpenGL driver checks memory
// errors only: the driver leaks a few bytes of its own, unloaded before
// LeakSanitizer reports, so the report cannot be told from a leak of ours
// (reliability.cmake does the same for the accelerated entries).
std::string WithoutLeakCheck() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options ? options : "") + ":detect_leaks=0";
}

// The environment each run gets: one render path forced, since these tests
// run outside ctest's render-path entries (on Xvfb, which offers no DRI, the
// kit would take the lean path by itself).
std::vector<std::string> RendererEnv(const std::string& path) {
  std::vector<std::string> env = {"PRACTICE_RENDER_PATH=" + path};
  if (path == "accelerated") env.push_back(WithoutLeakCheck());
  return env;
}

class OwnServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    CopyPictures(dir.path());
  }
  void TearDown() override { child::Stop(&server.program, kExitMs); }
  TempDir dir{"practice-server-"};
  xdriver::XServer server;
};

// Xlib's reason for the refusal, quoted; not a guess about DISPLAY.
TEST_F(OwnServerTest, RefusedConnectionQuotesTheXLibrarysReason) {
  const std::string cookie = dir.Write("server-cookie", CookieFile(1));
  const std::string wrong = dir.Write("wrong-cookie", CookieFile(2));
  ASSERT_FALSE(HasFailure()) << "cannot write the cookies";
  ASSERT_TRUE(
      xdriver::StartXServer({"-auth", cookie, "-screen", "0", "1024x768x24"}, &server, kWindowMs));
  const struct {
    const char* name;
    std::string authority;
    const char* reason;  // as Xlib words it
  } cases[] = {
      {"no cookie", "/dev/null", "Authorization required"},
      {"a wrong cookie", wrong, "Invalid MIT-MAGIC-COOKIE-1 key"},
  };
  for (bool fixed : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(KindNamed(fixed).windowName) + ", " + c.name);
      const ServerRun run = RunOn(KindNamed(fixed), server, dir, {"XAUTHORITY=" + c.authority});
      EXPECT_EQ(run.status, 255) << child::DescribeExit(run.status) << "; stderr:\n" << run.said;
      const std::vector<std::string> lines = NonEmptyLines(run.said);
      ASSERT_EQ(lines.size(), 1u) << run.said;
      EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find(server.display), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    }
  }
}

// Out of file descriptors (a low `ulimit -n`), neither the connection nor
// its authority file can be opened: the line names that, not the refusal
// Xlib concluded from the missing cookie.
TEST_F(OwnServerTest, NoFreeDescriptorIsNamedInTheLine) {
  const std::string cookie = dir.Write("server-cookie", CookieFile(1));
  ASSERT_FALSE(HasFailure()) << "cannot write the cookie";
  ASSERT_TRUE(
      xdriver::StartXServer({"-auth", cookie, "-screen", "0", "1024x768x24"}, &server, kWindowMs));
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(KindNamed(fixed).windowName);
    child::Program program;
    const std::string stderrPath = dir.File("stderr.txt");
    ASSERT_TRUE(child::LaunchArgs(
        {"sh", "-c", "ulimit -n 6 && exec \"$0\"", KindNamed(fixed).executable}, dir.path(),
        stderrPath, &program, {"DISPLAY=" + server.display, "XAUTHORITY=" + cookie}));
    const int status = child::WaitForExit(&program, kExitMs);
    const std::string said = child::ReadTextFile(stderrPath);
    EXPECT_EQ(status, 255) << child::DescribeExit(status) << "; stderr:\n" << said;
    // One kit line. Without a free descriptor the kit cannot even open the
    // pipe that catches what the libraries print, so their own lines (Xlib's
    // refusal, libwayland's) may come before it.
    const std::vector<std::string> lines = KitLines(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_NE(lines[0].find(server.display), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Too many open files"), std::string::npos) << lines[0];
  }
}

// SDL finds no pixel format to draw with on an 8-bit (PseudoColor) screen;
// the line says what the screen lacks.
TEST_F(OwnServerTest, EightBitScreenIsNamedInTheLine) {
  ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x8"}, &server, kWindowMs));
  for (bool fixed : {false, true}) {
    for (const std::string path : {"lean", "accelerated"}) {
      SCOPED_TRACE(std::string(KindNamed(fixed).windowName) + ", " + path);
      const std::vector<std::string> env = RendererEnv(path);
      const ServerRun run = RunOn(KindNamed(fixed), server, dir, env);
      EXPECT_EQ(run.status, 255) << child::DescribeExit(run.status) << "; stderr:\n" << run.said;
      const std::vector<std::string> lines = NonEmptyLines(run.said);
      ASSERT_EQ(lines.size(), 1u) << run.said;
      EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u) << lines[0];
      EXPECT_NE(lines[0].find("8 bits a pixel; the kit needs 16 or 24"), std::string::npos)
          << lines[0];
    }
  }
}

// A 30-bit screen (10 bits a channel) offers no window framebuffer the lean
// path can draw to: the programs run on the accelerated path instead, say
// nothing, and end as usual.
TEST_F(OwnServerTest, ThirtyBitScreenRunsOnTheOtherPath) {
  ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x30"}, &server, kWindowMs));
  for (bool fixed : {false, true}) {
    const ProgramKind& kind = KindNamed(fixed);
    SCOPED_TRACE(kind.windowName);
    child::Program program;
    const std::string stderrPath = dir.File("stderr.txt");
    ASSERT_TRUE(child::Launch(kind.executable, dir.path(), stderrPath, &program,
                              {"DISPLAY=" + server.display, WithoutLeakCheck()}));
    Display* own = nullptr;
    {
      child::ScopedEnv display("DISPLAY", server.display.c_str());
      own = xdriver::OpenDisplay();
    }
    ASSERT_NE(own, nullptr);
    const Window window = xdriver::FindWindow(own, program.pid, kind.windowName, kWindowMs);
    EXPECT_NE(window, static_cast<Window>(None)) << child::ReadTextFile(stderrPath);
    if (window != None) {
      EXPECT_TRUE(xdriver::CloseWindow(own, window));
    }
    xdriver::CloseDisplay(own);
    const int status = child::WaitForExit(&program, kExitMs);
    const std::string said = child::ReadTextFile(stderrPath);
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << said;
    EXPECT_TRUE(KitLines(said).empty()) << said;
  }
}

// The server ends under a running program: it ends at once with status 1 as
// Xlib has it do, Xlib's own line kept, and one kit line before it.
TEST_F(OwnServerTest, LostDisplayEndsAtOnceWithAKitLine) {
  for (bool fixed : {false, true}) {
    for (const std::string path : {"lean", "accelerated"}) {
      SCOPED_TRACE(std::string(KindNamed(fixed).windowName) + ", " + path);
      ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x24"}, &server, kWindowMs));
      const std::vector<std::string> env = RendererEnv(path);
      const ServerRun run =
          RunOn(KindNamed(fixed), server, dir, env, [&] { child::Stop(&server.program, kExitMs); });
      EXPECT_EQ(run.status, 1) << child::DescribeExit(run.status) << "; stderr:\n" << run.said;
      const std::vector<std::string> lines = NonEmptyLines(run.said);
      const std::vector<std::string> kit = KitLines(run.said);
      ASSERT_EQ(kit.size(), 1u) << run.said;
      EXPECT_NE(kit[0].find("lost the connection to the display"), std::string::npos) << kit[0];
      ASSERT_GE(lines.size(), 2u) << run.said;
      EXPECT_EQ(lines[0], kit[0]) << "the kit's line comes first";
      EXPECT_NE(lines[1].find(server.display), std::string::npos) << "Xlib's line: " << lines[1];
    }
  }
}

// The server killed at moments swept over the start-up, on each render
// path: while SDL opens the display, while the renderer (Mesa's GLX on the
// accelerated path) is made, while the window is shown, and just after.
// Whatever the moment, the program ends on its own, soon, by exit rather
// than a signal, with a kit line on standard error: status 255 when the
// start failed, 1 when the display went after it. No run may end silently
// (a line left in a stderr capture) or on SIGSEGV. The server is killed as
// a crash would end it (SIGKILL). About 40 runs of a second or less.
TEST_F(OwnServerTest, ServerLostDuringStartUpEndsWithAKitLine) {
  DefaultSignals();
  const int kMomentsMs[] = {0, 10, 20, 30, 40, 55, 70, 85, 100, 120, 140, 160, 190, 220, 260, 300};
  int clean = 0, runs = 0;
  for (const std::string path : {"lean", "accelerated"}) {
    for (int moment : kMomentsMs) {
      SCOPED_TRACE(path + ", server killed " + std::to_string(moment) + " ms in");
      ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x24"}, &server, kWindowMs));
      std::vector<std::string> env = RendererEnv(path);
      env.push_back("DISPLAY=" + server.display);
      child::Program program;
      const std::string stderrPath = dir.File("stderr.txt");
      ASSERT_TRUE(child::Launch(kFixed.executable, dir.path(), stderrPath, &program, env));
      timing::SleepMs(moment);
      child::Kill(&server.program);
      const int status = child::WaitForExit(&program, kExitMs);
      const std::string said = child::ReadTextFile(stderrPath);
      const std::vector<std::string> kit = KitLines(said);
      const bool ended = status == 255 || status == 1;
      ++runs;
      clean += ended && !kit.empty();
      EXPECT_TRUE(ended) << child::DescribeExit(status) << "; stderr:\n" << said;
      EXPECT_FALSE(kit.empty()) << child::DescribeExit(status) << "; stderr:\n" << said;
    }
  }
  std::printf("%d of %d runs ended cleanly\n", clean, runs);
}

// ---------------------------------------------------------------------------
// No display: DISPLAY unset, empty or naming a display with no server, or
// the X11 driver asked for by name without one. Each program ends at once
// with status 255 (-1) and one line on stderr, rather than running unseen on
// SDL's offscreen driver. Runs without an X server.

// A display number with no server: neither its socket nor its lock exists.
// Far above the numbers xvfb-run -a hands out (99 and up, one by one).
std::string FreeDisplay() {
  for (int n = 573; n < 700; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (!fs::exists(socket) && !fs::exists(lock)) return ":" + std::to_string(n);
  }
  return ":699";
}

struct NoDisplayCase {
  const char* name;
  const char* display;      // null: unset
  const char* videoDriver;  // null: unset
};

constexpr NoDisplayCase kNoDisplayCases[] = {
    {"DisplayUnset", nullptr, nullptr},
    {"DisplayEmpty", "", nullptr},
    {"DisplayWithNoServer", "free", nullptr},
    {"X11DriverAskedForWithNoDisplay", nullptr, "x11"},
};

TEST(NoDisplay, EachProgramEndsAtOnceWithOneLine) {
  const TempDir dir("practice-nodisplay-");
  ASSERT_FALSE(dir.path().empty());
  CopyPictures(dir.path());
  const std::string free = FreeDisplay();
  for (bool fixed : {false, true}) {
    const ProgramKind& kind = KindNamed(fixed);
    for (const NoDisplayCase& c : kNoDisplayCases) {
      SCOPED_TRACE(std::string(kind.windowName) + ", " + c.name);
      const bool useFree = c.display && std::string(c.display) == "free";
      child::ScopedEnv display("DISPLAY", useFree ? free.c_str() : c.display);
      child::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
      child::ScopedEnv driver("SDL_VIDEODRIVER", c.videoDriver);
      child::Program program;
      const std::string stderrPath = dir.File("stderr.txt");
      const int64_t started = timing::NowMs();
      ASSERT_TRUE(child::Launch(kind.executable, dir.path(), stderrPath, &program));
      // Within a second on an idle machine; 5 s for a slow, shared one.
      const int status = child::WaitForExit(&program, 5000);
      const int64_t took = timing::NowMs() - started;
      const std::string said = child::ReadTextFile(stderrPath);
      EXPECT_EQ(status, 255) << child::DescribeExit(status) << "; stderr:\n" << said;
      EXPECT_LT(took, 5000);
      const std::vector<std::string> lines = NonEmptyLines(said);
      ASSERT_EQ(lines.size(), 1u) << said;
      EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u) << lines[0];
    }
  }
}

}  // namespace
