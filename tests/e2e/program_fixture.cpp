// The end-to-end fixture; see program_fixture.h.
#include "program_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

const ProgramKind kPractice = {PRACTICE_EXE, "practice"};
const ProgramKind kFixed = {PRACTICE_FIXED_EXE, "practice_fixed"};

bool UnderWine() {
  const char* build = std::getenv("E2E_WINDOWS_BUILD");
  return build && *build;
}

std::vector<std::string> ProgramCommand(const ProgramKind& kind) {
  if (!UnderWine()) return {kind.executable};
  const char* wineRun = std::getenv("E2E_WINE_RUN");
  const std::string exe =
      (fs::path(std::getenv("E2E_WINDOWS_BUILD")) / (std::string(kind.windowName) + ".exe"))
          .string();
  return {wineRun && *wineRun ? wineRun : "wine", exe};
}

const char* PictureDir() {
  return PICTURE_DIR;
}

void CopyPictures(const std::string& folder) {
  fs::copy(PictureDir(), fs::path(folder) / "pic", fs::copy_options::recursive);
}

std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return "";
  return pattern;
}

const Pictures& RealPictures() {
  static const Pictures pictures = [] {
    Pictures loaded;
    std::string error;
    if (!screen_check::LoadPng(std::string(PictureDir()) + "/back.png", &loaded.back, &error) ||
        !screen_check::LoadPng(std::string(PictureDir()) + "/select.png", &loaded.box, &error)) {
      ADD_FAILURE() << "cannot load the pictures: " << error;
    }
    return loaded;
  }();
  return pictures;
}

Frame Expected(const screen_check::PanelLook& look) {
  return screen_check::ComposeScreen(&RealPictures().back, &RealPictures().box, look);
}

bool ShowsPanel(const Frame& got, const Frame& want, int tolerance) {
  return screen_check::Compare(got, want, screen_check::LabelAreas(), tolerance).count == 0 &&
         screen_check::CountWhite(got, want, screen_check::kLabelAreas[0]) >= kMinLabelWhite &&
         screen_check::CountWhite(got, want, screen_check::kLabelAreas[1]) >= kMinLabelWhite;
}

bool ShowsExactly(const Frame& got, const Frame& want) {
  return screen_check::Compare(got, want, {}).count == 0;
}

bool SameArea(const Frame& a, const Frame& b, const Rect& area) {
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      if (xdriver::PixelAt(a, x, y) != xdriver::PixelAt(b, x, y)) return false;
    }
  }
  return true;
}

std::vector<std::string> NonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> KitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string& line : NonEmptyLines(text)) {
    if (line.rfind("kit:", 0) == 0) lines.push_back(line);
  }
  return lines;
}

Display* SharedDisplay() {
  static Display* const display = xdriver::OpenDisplay();
  return display;
}

void ProgramTest::SetUp() {
  display = SharedDisplay();
  ASSERT_NE(display, nullptr) << "no X display with XTest (run under xvfb-run)";
  ASSERT_FALSE(RealPictures().back.pixels.empty());
  dir = MakeTempDir("practice-e2e-");
  ASSERT_FALSE(dir.empty()) << "cannot make a temporary folder";
  // Start every test with the pointer away from the window.
  xdriver::MovePointerToRoot(display, kOutsideWindow.x, kOutsideWindow.y);
}

void ProgramTest::TearDown() {
  xdriver::Kill(&program);
  if (HasFailure() && !last.pixels.empty()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path =
        std::string("e2e-") + info->test_suite_name() + "-" + info->name() + ".ppm";
    if (xdriver::SaveFramePpm(last, path)) std::printf("last frame read: %s\n", path.c_str());
  }
  if (!dir.empty()) {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
}

std::string ProgramTest::RunDir() const {
  return (fs::path(dir) / "run").string();
}
std::string ProgramTest::StderrPath() const {
  return (fs::path(dir) / "stderr.txt").string();
}
std::string ProgramTest::Stderr() const {
  return xdriver::ReadTextFile(StderrPath());
}

void ProgramTest::Start(const ProgramKind& kind, bool withPictures,
                        const std::vector<std::string>& extraEnv,
                        const xdriver::Streams& streams) {
  xdriver::Kill(&program);  // what a previous run left
  std::error_code ignored;
  fs::remove_all(RunDir(), ignored);
  fs::create_directories(RunDir());
  if (withPictures) CopyPictures(RunDir());
  StartInRunDir(kind, extraEnv, streams);
}

void ProgramTest::StartInRunDir(const ProgramKind& kind, const std::vector<std::string>& extraEnv,
                                const xdriver::Streams& streams) {
  const int64_t started = xdriver::NowMs();
  ASSERT_TRUE(xdriver::LaunchArgs(ProgramCommand(kind), RunDir(), StderrPath(), &program,
                                  extraEnv, streams));
  name = kind.windowName;
  window = xdriver::FindWindow(display, program.pid, name, kWindowMs);
  ASSERT_NE(window, static_cast<Window>(None)) << kind.windowName << " showed no window; stderr:\n"
                                               << Stderr();
  windowMs = xdriver::NowMs() - started;
  ASSERT_TRUE(xdriver::Focus(display, window));
}

void ProgramTest::EnsureFocus() {
  if (xdriver::HasFocus(display, window)) return;
  if (!xdriver::IsShown(display, window)) {
    window = xdriver::FindWindow(display, program.pid, name, kWindowMs);
  }
  xdriver::Focus(display, window);
}

bool ProgramTest::WaitFor(const xdriver::FrameTest& test, int timeoutMs) {
  return xdriver::WaitForPixels(display, window, test, timeoutMs, &last);
}

bool ProgramTest::StaysSo(const xdriver::FrameTest& test, int durationMs) {
  return xdriver::HoldsFor(display, window, test, durationMs, &last);
}

bool ProgramTest::PressUntil(unsigned long keysym, const xdriver::FrameTest& test, int timeoutMs) {
  EnsureFocus();
  return xdriver::PressKeyUntil(display, window, keysym, test, timeoutMs, &last);
}

void ProgramTest::MoveTo(const Spot& spot) {
  ASSERT_TRUE(xdriver::MovePointer(display, window, spot.x, spot.y));
}

void ProgramTest::PointOutside() {
  ASSERT_TRUE(xdriver::MovePointerToRoot(display, kOutsideWindow.x, kOutsideWindow.y));
}

Window ProgramTest::Cover(const Rect& area) {
  int originX = 0, originY = 0;
  xdriver::WindowOrigin(display, window, &originX, &originY);
  return CoverScreen({originX + area.x, originY + area.y, area.w, area.h});
}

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

bool ProgramTest::WaitForScreen(const xdriver::FrameTest& test, int timeoutMs) {
  int originX = 0, originY = 0;
  xdriver::WindowOrigin(display, window, &originX, &originY);
  const Rect area = {originX, originY, screen_check::kScreenWidth, screen_check::kScreenHeight};
  Frame root;
  const bool passed = xdriver::WaitForPixels(
      display, DefaultRootWindow(display),
      [&](const Frame& f) { return test(screen_check::Crop(f, area)); }, timeoutMs, &root);
  if (!root.pixels.empty()) last = screen_check::Crop(root, area);
  return passed;
}

int ProgramTest::EndWithEscape() {
  EnsureFocus();
  xdriver::HoldKeyUntil(
      display, XK_Escape, [&] { return !xdriver::IsRunning(program); }, kExitMs);
  return xdriver::WaitForExit(&program, kExitMs);
}

}  // namespace e2e
