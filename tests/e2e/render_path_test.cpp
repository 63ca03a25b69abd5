// PRACTICE_RENDER_PATH chose between two ways of showing frames in the kit
// that came before the kit's own X11 and Wayland backends. The Linux kit has
// one way now, and the variable means nothing to it: whatever it holds, or
// when it is not set, the programs show the same frames and say nothing.
#include <X11/keysym.h>

#include <string>

#include "child_process.h"
#include "hover_spots.h"
#include "program_fixture.h"
#include "screen_check.h"

namespace {

using namespace e2e;
using screen_check::Compare;
using screen_check::Describe;
using screen_check::LabelAreas;

using RenderPathTest = ProgramTest;

TEST_F(RenderPathTest, AnyValueOrNoneIsIgnored) {
  const struct {
    const char* name;
    const char* value;  // null: not set
  } kCases[] = {
      {"not set", nullptr},
      {"lean", "lean"},
      {"accelerated", "accelerated"},
      {"unknown", "vulkan"},
      {"empty", ""},
  };
  const Image background = Expected(screen_check::kNoPanel);
  const Image half = Expected(screen_check::kBothHalf);
  const Image lit = Expected(screen_check::LookFor(hover::kInBoxOne));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const child::ScopedEnv path("PRACTICE_RENDER_PATH", c.value);
    PointOutside();  // where the case before left it: over box 1
    Start(kPractice);
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsExactly(f, background); }))
        << Describe(Compare(last, background, {}));
    EXPECT_TRUE(PressUntil(XK_F1, [&](const Image& f) { return ShowsPanel(f, half); }))
        << Describe(Compare(last, half, LabelAreas()));
    MoveTo(hover::kInBoxOne);
    EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsPanel(f, lit); }))
        << Describe(Compare(last, lit, LabelAreas()));
    EXPECT_EQ(EndWithEscape(), 0);
    EXPECT_TRUE(NonEmptyLines(Stderr()).empty()) << Stderr();
  }
}

}  // namespace
