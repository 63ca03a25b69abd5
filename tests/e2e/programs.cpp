// The programs under test and their expected screens; see programs.h.
#include "programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

// The window name doubles as the name of the .exe looked for in the Windows build folder.
const ProgramKind kPractice = {PRACTICE_EXE, "practice"};
const ProgramKind kFixed = {PRACTICE_FIXED_EXE, "practice_fixed"};

// Wine is used only when E2E_WINDOWS_BUILD is set and not empty.
bool UnderWine() {
  const char* build = std::getenv("E2E_WINDOWS_BUILD");
  return build && *build;
}

// For example, with E2E_WINDOWS_BUILD set to folder B and E2E_WINE_RUN unset, kPractice runs as
// {"wine", "B/practice.exe"}.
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
  // Without an overwrite option fs::copy throws on a file already there; both callers remove the
  // run folder first.
  fs::copy(PictureDir(), fs::path(folder) / "pic", fs::copy_options::recursive);
}

const Pictures& RealPictures() {
  // Loaded once per run; on failure the images stay empty and the failure is reported only once.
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

Image Expected(const screen_check::PanelLook& look) {
  return screen_check::ComposeScreen(&RealPictures().back, &RealPictures().box, look);
}

// Each of the four looks is composed, scaled to the frame's size and compared over `boxes`; the
// index of the closest comes back, with the smallest and second smallest mean differences, so a
// caller can judge the margin. -1 means no difference fell below 1e9.
int NearestScaledLook(const Image& frame, const Rect& boxes, double* nearest, double* next) {
  const screen_check::PanelLook kLooks[] = {screen_check::kBothHalf, screen_check::kFirstFull,
                                            screen_check::kSecondFull, screen_check::kBothFull};
  int best = -1;
  *nearest = *next = 1e9;
  for (int i = 0; i < 4; ++i) {
    const Image want = screen_check::ScaleScreen(Expected(kLooks[i]), frame.width, frame.height);
    const double d = screen_check::MeanDifference(frame, want, boxes);
    // A new best moves the old best into `next`, so `next` is always the runner-up.
    if (d < *nearest) {
      *next = *nearest;
      *nearest = d;
      best = i;
    } else if (d < *next) {
      *next = d;
    }
  }
  return best;
}

bool ShowsPanel(const Image& got, const Image& want, int tolerance) {
  // Both label areas must also hold at least kMinLabelWhite white pixels, by CountWhite.
  return screen_check::Compare(got, want, screen_check::LabelAreas(), tolerance).count == 0 &&
         screen_check::CountWhite(got, want, screen_check::kLabelAreas[0]) >= kMinLabelWhite &&
         screen_check::CountWhite(got, want, screen_check::kLabelAreas[1]) >= kMinLabelWhite;
}

bool ShowsExactly(const Image& got, const Image& want) {
  // An empty list of areas leaves every pixel compared.
  return screen_check::Compare(got, want, {}).count == 0;
}

// The area must lie within both images.
bool SameArea(const Image& a, const Image& b, const Rect& area) {
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      if (PixelAt(a, x, y) != PixelAt(b, x, y)) return false;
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
    // rfind from position 0 matches only at the start, a prefix test.
    if (line.rfind("kit:", 0) == 0) lines.push_back(line);
  }
  return lines;
}

}  // namespace e2e
