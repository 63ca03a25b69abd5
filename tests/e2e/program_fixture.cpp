// The end-to-end fixture; see program_fixture.h.
#include "program_fixture.h"

#include <cstdio>
#include <filesystem>

#include "timing.h"

namespace e2e {

namespace fs = std::filesystem;

// The display is opened on the first call only, as a function-local static, and never closed, so
// every test shares one connection; should opening fail, the null is kept for the whole run and
// each SetUp fails on it.
Display* SharedDisplay() {
  static Display* const display = xdriver::OpenDisplay();
  return display;
}

void ProgramTest::SetUp() {
  display = SharedDisplay();
  ASSERT_NE(display, nullptr) << "no X display with XTest (run under xvfb-run)";
  // Under a window manager, once: it maps the programs' windows only once
  // it is in its loop (see xdriver::WindowManagerAnswers). 60 s at most,
  // for a loaded machine.
  static const bool managerReady = xdriver::WindowManagerAnswers(display, 60000);
  // Being static, the wait for the window manager runs once per run and its result is kept: after
  // one failure every later test fails here at once, without waiting again.
  ASSERT_TRUE(managerReady) << "the window manager announced answers no request";
  // RealPictures loads the pictures once and reports a failure only in the first test that asks;
  // an empty background image is how each later test learns of it.
  ASSERT_FALSE(RealPictures().back.pixels.empty());
  ASSERT_FALSE(dir.path().empty());
  // Start every test with the pointer away from the window.
  xdriver::MovePointerToRoot(display, kOutsideWindowX, kOutsideWindowY);
}

// The program is killed whether or not the test passed. A failing test that read a frame leaves it
// as e2e-<suite>-<test>.ppm, for example e2e-WindowIdentityTest-ClassTheUserSetWins.ppm, in the
// working folder.
void ProgramTest::TearDown() {
  child::Kill(&program);
  if (HasFailure() && !last.pixels.empty()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path =
        std::string("e2e-") + info->test_suite_name() + "-" + info->name() + ".ppm";
    if (SavePpm(last, path)) std::printf("last frame read: %s\n", path.c_str());
  }
}

std::string ProgramTest::RunDir() const {
  return dir.File("run");
}
std::string ProgramTest::StderrPath() const {
  return dir.File("stderr.txt");
}
std::string ProgramTest::Stderr() const {
  return child::ReadTextFile(StderrPath());
}

void ProgramTest::Start(const ProgramKind& kind, bool withPictures,
                        const std::vector<std::string>& extraEnv, const child::Streams& streams) {
  // The previous program is killed before its folder is removed; the error code lets a missing
  // folder pass without throwing.
  child::Kill(&program);  // what a previous run left
  std::error_code ignored;
  fs::remove_all(RunDir(), ignored);
  fs::create_directories(RunDir());
  if (withPictures) CopyPictures(RunDir());
  StartInRunDir(kind, extraEnv, streams);
}

void ProgramTest::StartInRunDir(const ProgramKind& kind, const std::vector<std::string>& extraEnv,
                                const child::Streams& streams) {
  // windowMs counts from just before the launch until the window is found, the focusing after it
  // not included.
  const int64_t started = timing::NowMs();
  ASSERT_TRUE(
      child::LaunchArgs(ProgramCommand(kind), RunDir(), StderrPath(), &program, extraEnv, streams));
  name = kind.windowName;
  window = xdriver::FindWindow(display, program.pid, name, kWindowMs);
  ASSERT_NE(window, static_cast<Window>(None)) << kind.windowName << " showed no window; stderr:\n"
                                               << Stderr();
  windowMs = timing::NowMs() - started;
  ASSERT_TRUE(xdriver::Focus(display, window));
}

// Nothing is done when the window already has the focus. Only a window no longer shown is looked
// up again, by pid and title; either way Focus is asked, and its result is not checked here,
// unlike in StartInRunDir.
void ProgramTest::EnsureFocus() {
  if (xdriver::HasFocus(display, window)) return;
  if (!xdriver::IsShown(display, window)) {
    window = xdriver::FindWindow(display, program.pid, name, kWindowMs);
  }
  xdriver::Focus(display, window);
}

bool ProgramTest::WaitFor(const ImageCheck& test, int timeoutMs) {
  return xdriver::WaitForPixels(display, window, test, timeoutMs, &last);
}

bool ProgramTest::StaysSo(const ImageCheck& test, int durationMs) {
  return xdriver::HoldsFor(display, window, test, durationMs, &last);
}

// The focus is made sure of first, since XTest keys go to whichever window has it.
bool ProgramTest::PressUntil(unsigned long keysym, const ImageCheck& test, int timeoutMs) {
  EnsureFocus();
  return xdriver::PressKeyUntil(display, window, keysym, test, timeoutMs, &last);
}

void ProgramTest::MoveTo(const hover::Spot& spot) {
  MoveTo(spot.x, spot.y);
}

void ProgramTest::MoveTo(int x, int y) {
  ASSERT_TRUE(xdriver::MovePointer(display, window, x, y));
}

void ProgramTest::PointOutside() {
  ASSERT_TRUE(xdriver::MovePointerToRoot(display, kOutsideWindowX, kOutsideWindowY));
}

// The area is moved from window to root coordinates: a window at (112, 84) and an area (10, 20,
// 50, 30) give (122, 104, 50, 30). WindowOrigin's result is not checked, so a failed lookup leaves
// the origin at (0, 0).
Window ProgramTest::Cover(const Rect& area) {
  int originX = 0, originY = 0;
  xdriver::WindowOrigin(display, window, &originX, &originY);
  return CoverScreen({originX + area.x, originY + area.y, area.w, area.h});
}

// Override-redirect, the window is mapped without any window manager intervening; XMapRaised puts
// it above the others and XSync has the server done with it before the caller reads the screen.
Window ProgramTest::CoverScreen(const Rect& area) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = kCoverColour;
  const Window cover =
      XCreateWindow(display, DefaultRootWindow(display), area.x, area.y,
                    static_cast<unsigned>(area.w), static_cast<unsigned>(area.h), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  XSync(display, False);
  return cover;
}

void ProgramTest::Uncover(Window cover) {
  XUnmapWindow(display, cover);
  XDestroyWindow(display, cover);
  XSync(display, False);
}

bool ProgramTest::WaitForScreen(const ImageCheck& test, int timeoutMs) {
  int originX = 0, originY = 0;
  xdriver::WindowOrigin(display, window, &originX, &originY);
  const Rect area = {originX, originY, screen_check::kScreenWidth, screen_check::kScreenHeight};
  Image root;
  // The root is read whole and each frame cropped to the program's area before `test` sees it;
  // `last` gets the crop only when something was read.
  const bool passed = xdriver::WaitForPixels(
      display, DefaultRootWindow(display),
      [&](const Image& f) { return test(screen_check::Crop(f, area)); }, timeoutMs, &root);
  if (!root.pixels.empty()) last = screen_check::Crop(root, area);
  return passed;
}

int ProgramTest::EndWithEscape() {
  EnsureFocus();
  // Escape stays held until the process has gone or kExitMs passes, then the exit status is
  // awaited for up to another kExitMs.
  xdriver::HoldKeyUntil(
      display, XK_Escape, [&] { return !child::IsRunning(program); }, kExitMs);
  return child::WaitForExit(&program, kExitMs);
}

}  // namespace e2e
