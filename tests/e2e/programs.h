// The programs under test and what they should show, for the end-to-end
// tests on any display (X, and Wayland, which has no X at all): where the
// executables and the pictures are, the screens expected from the pictures,
// and the lines the programs write. The X fixture is program_fixture.h.
#pragma once

#include <string>
#include <vector>

#include "image.h"
#include "screen_check.h"

namespace e2e {

using screen_check::Rect;

// Bounds for a slow, shared machine: far above what the programs need.
inline constexpr int kWindowMs = 10000;  // the window appears
inline constexpr int kSettleMs = 5000;   // the screen shows a change
inline constexpr int kPromptMs = 2000;   // an idle screen shows a change
inline constexpr int kQuietMs = 400;     // "nothing changes" is watched this long
inline constexpr int kIdleMs = 300;      // left alone before a change, so the screen is idle
inline constexpr int kExitMs = 5000;     // the program ends

// White pixels a label needs to count as drawn.
inline constexpr long kMinLabelWhite = 20;

// The programs under test, by path (from the build) and window name.
//
// With E2E_WINDOWS_BUILD set to the Windows build's folder, the tests run
// that build's practice.exe and practice_fixed.exe instead, each through
// the command E2E_WINE_RUN names (tools/wine-run.sh): Wine's windows are X
// windows, found, driven and read back as the Linux programs' are.
struct ProgramKind {
  const char* executable;
  const char* windowName;
};
extern const ProgramKind kPractice;
extern const ProgramKind kFixed;

// The command that runs the program: its path, or Wine and the .exe.
std::vector<std::string> ProgramCommand(const ProgramKind& kind);
// Whether the programs under test are the Windows build's, under Wine.
bool UnderWine();

// The repository's pictures, the same bytes the programs load from their
// copy; loaded once.
struct Pictures {
  Image back;
  Image box;
};
const Pictures& RealPictures();
// The folder holding them (copied into each test's folder).
const char* PictureDir();
// Copies that folder to <folder>/pic.
void CopyPictures(const std::string& folder);

// The screen expected from the real pictures for a panel look, labels aside.
Image Expected(const screen_check::PanelLook& look);
// The screen equals `want` outside the labels (each channel within
// `tolerance`) and both labels are drawn.
bool ShowsPanel(const Image& got, const Image& want, int tolerance = screen_check::kTolerance);
// The screen equals `want` everywhere: no text at all.
bool ShowsExactly(const Image& got, const Image& want);
// For a frame filled smoothly (a fractional scale, or a size imposed): which
// panel look, by the boxes lit (none, box 1, box 2, both: index lit[0] +
// 2 * lit[1]), it is nearest to inside `boxes` (window pixels), each look's
// screen scaled to the frame's size with ScaleScreen. `nearest` receives
// the mean difference from that look, `next` from the next nearest.
int NearestScaledLook(const Image& frame, const Rect& boxes, double* nearest, double* next);
// Whether the pixels of two images inside `area` are the same.
bool SameArea(const Image& a, const Image& b, const Rect& area);
// The lines of a captured stderr that hold something.
std::vector<std::string> NonEmptyLines(const std::string& text);
// Those that the kit wrote ("kit: ...").
std::vector<std::string> KitLines(const std::string& text);

}  // namespace e2e
