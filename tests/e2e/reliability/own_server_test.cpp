// X servers of the test's own: one that refuses us, an 8-bit screen, a
// 30-bit one, and one that goes away while the program starts or runs. Each
// failure is one exact kit line. Runs without xvfb-run.
#include "reliability.h"
// (GoogleTest comes first, through the fixture: X11's macros break it.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "timing.h"
#include "xdriver.h"

namespace {

using namespace e2e;
using namespace reliability;

using Bytes = std::vector<uint8_t>;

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
//
// The descriptors the test inherited (ctest's own log and pipes) are closed
// first: left open, they would take some of the six, and which ones a kit
// then finds free would depend on what started the test.
constexpr const char* kFewDescriptors =
    "for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ \"$fd\" -gt 2 ] && eval \"exec $fd>&-\"; done; "
    "ulimit -n 6 && exec \"$0\"";

TEST_F(OwnServerTest, NoFreeDescriptorIsNamedInTheLine) {
  const std::string cookie = dir.Write("server-cookie", CookieFile(1));
  ASSERT_FALSE(HasFailure()) << "cannot write the cookie";
  ASSERT_TRUE(
      xdriver::StartXServer({"-auth", cookie, "-screen", "0", "1024x768x24"}, &server, kWindowMs));
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(KindNamed(fixed).windowName);
    child::Program program;
    const std::string stderrPath = dir.File("stderr.txt");
    ASSERT_TRUE(child::LaunchArgs({"bash", "-c", kFewDescriptors, KindNamed(fixed).executable},
                                  dir.path(), stderrPath, &program,
                                  {"DISPLAY=" + server.display, "XAUTHORITY=" + cookie}));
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

// The kit draws 16- or 24-bit pixels, which an 8-bit (PseudoColor) screen
// does not have: the line says what the screen lacks.
TEST_F(OwnServerTest, EightBitScreenIsNamedInTheLine) {
  ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x8"}, &server, kWindowMs));
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(KindNamed(fixed).windowName);
    const ServerRun run = RunOn(KindNamed(fixed), server, dir, {});
    EXPECT_EQ(run.status, 255) << child::DescribeExit(run.status) << "; stderr:\n" << run.said;
    const std::vector<std::string> lines = NonEmptyLines(run.said);
    ASSERT_EQ(lines.size(), 1u) << run.said;
    EXPECT_EQ(lines[0].rfind("kit: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("8 bits a pixel; the kit needs 16 or 24"), std::string::npos)
        << lines[0];
  }
}

// A 30-bit screen (10 bits a channel): the kit converts its frames to the
// screen's format, and the programs run as on any other screen, say
// nothing, and end as usual.
TEST_F(OwnServerTest, ThirtyBitScreenRunsAsAnyOther) {
  ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x30"}, &server, kWindowMs));
  for (bool fixed : {false, true}) {
    const ProgramKind& kind = KindNamed(fixed);
    SCOPED_TRACE(kind.windowName);
    child::Program program;
    const std::string stderrPath = dir.File("stderr.txt");
    ASSERT_TRUE(child::Launch(kind.executable, dir.path(), stderrPath, &program,
                              {"DISPLAY=" + server.display}));
    Display* own = nullptr;
    child::ScopedEnv display("DISPLAY", server.display.c_str());
    own = xdriver::OpenDisplay();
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
// Xlib has it do, with one kit line first (Xlib's own line after it, where
// the kit goes through Xlib), the display named.
TEST_F(OwnServerTest, LostDisplayEndsAtOnceWithAKitLine) {
  for (bool fixed : {false, true}) {
    {
      SCOPED_TRACE(KindNamed(fixed).windowName);
      ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x24"}, &server, kWindowMs));
      const ServerRun run =
          RunOn(KindNamed(fixed), server, dir, {}, [&] { child::Stop(&server.program, kExitMs); });
      EXPECT_EQ(run.status, 1) << child::DescribeExit(run.status) << "; stderr:\n" << run.said;
      const std::vector<std::string> lines = NonEmptyLines(run.said);
      const std::vector<std::string> kit = KitLines(run.said);
      ASSERT_EQ(kit.size(), 1u) << run.said;
      EXPECT_NE(kit[0].find("lost the connection to the display"), std::string::npos) << kit[0];
      EXPECT_EQ(lines[0], kit[0]) << "the kit's line comes first";
      // The display is named in the kit's line.
      EXPECT_NE(kit[0].find("'" + server.display + "'"), std::string::npos) << run.said;
    }
  }
}

// The server killed at moments swept over the start-up: while the kit
// connects, while it sets up shared memory and the window, while the window
// is shown, and just after (the first frame comes some 30 ms in, so the
// moments are densest there).
// Whatever the moment, the program ends on its own, soon, by exit rather
// than a signal, with a kit line on standard error: status 255 when the
// start failed, 1 when the display went after it. No run may end silently
// (a line left in a stderr capture) or on SIGSEGV. The server is killed as
// a crash would end it (SIGKILL). About 20 runs of a second or less.
TEST_F(OwnServerTest, ServerLostDuringStartUpEndsWithAKitLine) {
  DefaultSignals();
  const int kMomentsMs[] = {0,  5,  10, 15,  20,  25,  30,  35,  40,  45,  50,
                            60, 70, 85, 100, 120, 140, 160, 190, 220, 260, 300};
  int clean = 0, runs = 0;
  for (int moment : kMomentsMs) {
    SCOPED_TRACE("server killed " + std::to_string(moment) + " ms in");
    ASSERT_TRUE(xdriver::StartXServer({"-screen", "0", "1024x768x24"}, &server, kWindowMs));
    std::vector<std::string> env = {"DISPLAY=" + server.display};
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
  std::printf("%d of %d runs ended cleanly\n", clean, runs);
}

}  // namespace
