// The kit's Wayland backend at a fractional scale, on a compositor of the
// tests' own (test_compositor.h) that offers wp_fractional_scale_v1 and
// wp_viewporter, which neither sway 1.7 nor weston 10 do. The compositor
// says a preferred scale and a size; the program's commits are checked:
//
// - the buffer: the surface's size times the preferred scale, rounded (at
//   1.5 an 800 x 600 window is a 1200 x 900 buffer, the output's own
//   pixels), at buffer scale 1 and shown through the viewport at the
//   surface's size; a preferred scale that is a whole number (240/120) is a
//   buffer scale instead, with no viewport destination;
// - the damage: every pixel that changed was said damaged; where the
//   drawing area is scaled smoothly each frame is sent whole (smoothing
//   mixes neighbouring pixels), where by a whole number only its
//   rectangles;
// - the pixels: the drawing-area screen expected from the pictures, scaled
//   into the buffer by the rule the README states (fitted, aspect kept,
//   between black bars; nearest-pixel at a whole number, bilinear
//   otherwise), as the test's own scaler computes it;
// - the pointer: a position sent in surface units is over the drawing-area
//   pixel shown there, through every edge of the hover table.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.h"
#include "hover_spots.h"
#include "image.h"
#include "programs.h"
#include "screen_check.h"
#include "temp_dir.h"
#include "test_compositor.h"

namespace {

using screen_check::PanelLook;
using screen_check::Place;
using screen_check::Rect;

constexpr int kNoDestination = -1;
// Above this a pixel of a label area is text: the labels are white.
constexpr int kTextLift = 48;
// Grown around the scaled label areas: smoothing spreads the text a pixel.
constexpr int kLabelMargin = 2;

// What the kit should commit at a scale and size.
struct Committed {
  int bufferWidth;
  int bufferHeight;
  int bufferScale;
  int destinationWidth;  // kNoDestination: the viewport's destination unset
  int destinationHeight;
};

// A change while the program runs: a new preferred scale (0: unchanged), a
// new configure (0 x 0: unchanged), and what the kit should commit after.
struct Change {
  int preferredScale;
  int configureWidth;
  int configureHeight;
  Committed committed;
};

struct Case {
  const char* name;
  int preferredScale;  // 120ths; 0: never said
  int outputScale;
  int configureWidth;  // 0 x 0: the window's own 800 x 600
  int configureHeight;
  Committed committed;  // worked out from the README's rule
  bool wholeScale;      // the drawing area placed by a whole number: rectangles sent
  Change then;          // preferredScale and configureWidth 0: none
};

constexpr Change kNoChange = {0, 0, 0, {0, 0, 0, 0, 0}};

const Case kCases[] = {
    // 800 x 600 at 1.5: 1200 x 900, the viewport back to 800 x 600; then 2:
    // a buffer scale of 2 and the viewport's destination taken away.
    {"1.5, floating, then 2",
     180,
     1,
     0,
     0,
     {1200, 900, 1, 800, 600},
     false,
     {240, 0, 0, {1600, 1200, 2, kNoDestination, kNoDestination}}},
    // Then tiled by the compositor at 1000 x 700 units: 1250 x 875 pixels.
    {"1.25, floating, then tiled",
     150,
     1,
     0,
     0,
     {1000, 750, 1, 800, 600},
     false,
     {0, 1000, 700, {1250, 875, 1, 1000, 700}}},
    // 2 said as a fraction is a whole number: a buffer scale; then 1.5.
    {"2 as a fraction, then 1.5",
     240,
     1,
     0,
     0,
     {1600, 1200, 2, kNoDestination, kNoDestination},
     true,
     {180, 0, 0, {1200, 900, 1, 800, 600}}},
    // Tiled at 1000 x 700 units: 1500 x 1050 pixels, the drawing area 1400 x
    // 1050 between bars 50 pixels wide.
    {"1.5, tiled", 180, 1, 1000, 700, {1500, 1050, 1, 1000, 700}, false, kNoChange},
    // 1023 x 1.25 = 1278.75 and 741 x 1.25 = 926.25: rounded, to 1279 x 926.
    {"1.25, tiled, rounded", 150, 1, 1023, 741, {1279, 926, 1, 1023, 741}, false, kNoChange},
    // Tiled at 1100 x 800 units and 1.5: 1650 x 1200 pixels, in which the
    // drawing area fits twice over within 5 %: by a whole number (1600 x
    // 1200 between bars 25 pixels wide), and its rectangles alone are sent.
    {"1.5, tiled, fitted by a whole number",
     180,
     1,
     1100,
     800,
     {1650, 1200, 1, 1100, 800},
     true,
     kNoChange},
    // The surface's preferred scale wins over its output's whole number.
    {"1.5 on an output at 2", 180, 2, 0, 0, {1200, 900, 1, 800, 600}, false, kNoChange},
    // No preferred scale said: the output's.
    {"output at 2, no preferred scale",
     0,
     2,
     0,
     0,
     {1600, 1200, 2, kNoDestination, kNoDestination},
     true,
     kNoChange},
};

int Channel(uint32_t pixel, int shift) {
  return int((pixel >> shift) & 0xFF);
}

Rect Grown(const Rect& r, int by) {
  return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

bool Inside(const Rect& r, int x, int y) {
  return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Whether what the compositor shows is `look`, scaled into the buffer by the
// README's rule; why not in *why.
bool Shows(const PanelLook& look, std::string* why) {
  const Image& got = testcomp::Shown();
  if (got.width <= 0) {
    *why = "nothing shown";
    return false;
  }
  const Image want = screen_check::ScaleScreen(e2e::Expected(look), got.width, got.height);
  const Place place = screen_check::FitPlace(got.width, got.height);
  std::vector<Rect> labels;
  for (const Rect& label : screen_check::kLabelAreas) {
    labels.push_back(Grown(screen_check::ToWindow(place, label), kLabelMargin));
  }
  long differ = 0;
  std::string first;
  std::vector<long> text(labels.size(), 0);
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const uint32_t g = PixelAt(got, x, y), w = PixelAt(want, x, y);
      bool inLabel = false;
      for (size_t i = 0; i < labels.size(); ++i) {
        if (!look.shown || !Inside(labels[i], x, y)) continue;
        inLabel = true;
        bool lifted = true;
        for (int shift : {16, 8, 0})
          lifted = lifted && Channel(g, shift) >= Channel(w, shift) + kTextLift;
        if (lifted) ++text[i];
      }
      if (inLabel) continue;
      for (int shift : {16, 8, 0}) {
        if (std::abs(Channel(g, shift) - Channel(w, shift)) > screen_check::kTolerance) {
          if (differ++ == 0) {
            char said[96];
            std::snprintf(said, sizeof said, "first at (%d, %d): got #%06x, want #%06x", x, y,
                          g & 0xFFFFFFu, w & 0xFFFFFFu);
            first = said;
          }
          break;
        }
      }
    }
  }
  if (differ > 0) {
    *why = std::to_string(differ) + " pixels differ, " + first;
    return false;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (look.shown && text[i] < e2e::kMinLabelWhite) {
      *why = "label " + std::to_string(i + 1) + " has " + std::to_string(text[i]) + " text pixels";
      return false;
    }
  }
  return true;
}

// The last commit that brought a buffer.
const testcomp::Commit* LastAttached() {
  const auto& commits = testcomp::Commits();
  for (auto it = commits.rbegin(); it != commits.rend(); ++it) {
    if (it->attached) return &*it;
  }
  return nullptr;
}

void ExpectCommitted(const Committed& want) {
  const testcomp::Commit* c = LastAttached();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->bufferWidth, want.bufferWidth);
  EXPECT_EQ(c->bufferHeight, want.bufferHeight);
  EXPECT_EQ(c->bufferScale, want.bufferScale);
  EXPECT_EQ(c->destinationWidth, want.destinationWidth);
  EXPECT_EQ(c->destinationHeight, want.destinationHeight);
}

class FractionalServer : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure() && testcomp::Shown().width > 0) {
      const std::string path = "wayland-fractional-server.ppm";
      if (SavePpm(testcomp::Shown(), path)) std::printf("last shown: %s\n", path.c_str());
    }
    child::Kill(&program);
    testcomp::Stop();
  }

  // The compositor at the case's scale and the program on it, shown.
  void Start(const Case& c) {
    const std::string runtime = dir.File("runtime-" + std::to_string(run));
    const std::string folder = dir.File("run-" + std::to_string(run));
    ++run;
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    e2e::CopyPictures(folder);
    testcomp::Options options;
    options.runtimeDir = runtime;
    options.preferredScale = c.preferredScale;
    options.outputScale = c.outputScale;
    options.width = c.configureWidth;
    options.height = c.configureHeight;
    std::string socket;
    ASSERT_TRUE(testcomp::Start(options, &socket)) << "cannot listen in " << runtime;
    stderrPath = folder + "/stderr.txt";
    ASSERT_TRUE(
        child::Launch(e2e::kPractice.executable, folder, stderrPath, &program,
                      {"WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtime, "DISPLAY="}));
    std::string why = "not mapped";
    ASSERT_TRUE(testcomp::WaitUntil(
        [&] {
          return !child::IsRunning(program) ||
                 (testcomp::Mapped() && Shows(screen_check::kNoPanel, &why));
        },
        e2e::kWindowMs))
        << why << "; stderr:\n"
        << Stderr();
    ASSERT_TRUE(child::IsRunning(program)) << Stderr();
  }

  std::string Stderr() const { return child::ReadTextFile(stderrPath); }

  bool WaitShows(const PanelLook& look, std::string* why) {
    return testcomp::WaitUntil([&] { return Shows(look, why); }, e2e::kSettleMs);
  }

  // Holds a key until `look` shows (the program reads keys once a frame).
  void PressUntil(int code, const PanelLook& look) {
    testcomp::Key(code, true);
    std::string why;
    EXPECT_TRUE(WaitShows(look, &why)) << why;
    testcomp::Key(code, false);
  }

  // The pointer over drawing-area pixel (x, y): the buffer pixel that shows
  // it (the README's fit), in surface units through the viewport.
  void PointAt(int x, int y) {
    const Image& shown = testcomp::Shown();
    const Place place = screen_check::FitPlace(shown.width, shown.height);
    int bufferX = 0, bufferY = 0;
    screen_check::PointToWindow(place, x, y, &bufferX, &bufferY);
    PointAtBuffer(bufferX, bufferY);
  }
  void PointAtBuffer(int bufferX, int bufferY) {
    const Image& shown = testcomp::Shown();
    int width = 0, height = 0;
    testcomp::SurfaceSize(&width, &height);
    testcomp::PointerAt((bufferX + 0.5) * width / shown.width,
                        (bufferY + 0.5) * height / shown.height);
  }

  // Every spot of the hover table lights the boxes it should, and a bar
  // (where there is one) lights none.
  void HoverHolds() {
    for (const hover::Spot& spot : hover::kEdgeSpots) {
      SCOPED_TRACE(spot.where);
      PointAt(spot.x, spot.y);
      std::string why;
      EXPECT_TRUE(WaitShows(screen_check::LookFor(spot), &why)) << why;
    }
    const Place place = screen_check::FitPlace(testcomp::Shown().width, testcomp::Shown().height);
    if (place.rect.x >= 2) {
      SCOPED_TRACE("left bar, box 1's row");
      PointAt(hover::kInBoxOne.x, hover::kInBoxOne.y);
      std::string why;
      EXPECT_TRUE(WaitShows(screen_check::LookFor(hover::kInBoxOne), &why)) << why;
      int bufferX = 0, bufferY = 0;
      screen_check::PointToWindow(place, hover::kInBoxOne.x, hover::kInBoxOne.y, &bufferX,
                                  &bufferY);
      PointAtBuffer(place.rect.x / 2, bufferY);
      EXPECT_TRUE(WaitShows(screen_check::kBothHalf, &why)) << why;
    }
  }

  // The damage said: every change covered; whole frames at a fractional
  // scale, rectangles alone at a whole-number one. From commit `from` on.
  void DamageHolds(size_t from, bool wholeScale) {
    const auto& commits = testcomp::Commits();
    long partial = 0;
    for (size_t i = from; i < commits.size(); ++i) {
      const testcomp::Commit& c = commits[i];
      if (!c.attached) continue;
      SCOPED_TRACE("commit " + std::to_string(i));
      EXPECT_EQ(c.undamagedChanges, 0) << "pixels changed without damage";
      const long whole = long(c.bufferWidth) * c.bufferHeight;
      const bool wholeSaid = std::any_of(c.damage.begin(), c.damage.end(), [&](const Rect& r) {
        return r.x <= 0 && r.y <= 0 && r.x + r.w >= c.bufferWidth && r.y + r.h >= c.bufferHeight;
      });
      if (!wholeScale) {
        EXPECT_TRUE(wholeSaid) << "a smoothed frame not sent whole";
      }
      if (c.damageArea < whole) ++partial;
    }
    if (wholeScale) {
      EXPECT_GT(partial, 0) << "no frame sent as its rectangles alone";
    }
  }

  void EndWithEscape() {
    testcomp::Key(KEY_ESC, true);
    testcomp::WaitUntil([&] { return !child::IsRunning(program); }, e2e::kExitMs);
    const int status = child::WaitForExit(&program, e2e::kExitMs);
    EXPECT_EQ(status, 0) << child::DescribeExit(status) << "; stderr:\n" << Stderr();
    EXPECT_TRUE(e2e::KitLines(Stderr()).empty()) << Stderr();
  }

  // A socket handed over would be taken before the one named.
  child::ScopedEnv noSocket{"WAYLAND_SOCKET", nullptr};
  TempDir dir{"practice-wlfrac-"};
  int run = 0;
  child::Program program;
  std::string stderrPath;
};

TEST_F(FractionalServer, BufferViewportDamagePixelsAndPointerFollowTheScale) {
  ASSERT_FALSE(e2e::RealPictures().back.pixels.empty());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Start(c);
    if (HasFatalFailure()) return;
    ExpectCommitted(c.committed);
    testcomp::KeyboardEnter();
    PressUntil(KEY_F1, screen_check::kBothHalf);
    const size_t hoverFrom = testcomp::Commits().size();
    HoverHolds();
    DamageHolds(hoverFrom, c.wholeScale);
    if (c.then.preferredScale > 0 || c.then.configureWidth > 0) {
      SCOPED_TRACE("then " + std::to_string(c.then.preferredScale) + "/120, " +
                   std::to_string(c.then.configureWidth) + " x " +
                   std::to_string(c.then.configureHeight));
      // The pointer stays where it is in surface units: over box 1 still.
      const PanelLook look = screen_check::LookFor(hover::kInBoxOne);
      PointAt(hover::kInBoxOne.x, hover::kInBoxOne.y);
      std::string why;
      ASSERT_TRUE(WaitShows(look, &why)) << why;
      const size_t changeFrom = testcomp::Commits().size();
      if (c.then.preferredScale > 0) testcomp::SendPreferredScale(c.then.preferredScale);
      if (c.then.configureWidth > 0) {
        testcomp::Configure(c.then.configureWidth, c.then.configureHeight);
      }
      const Committed& want = c.then.committed;
      EXPECT_TRUE(testcomp::WaitUntil(
          [&] {
            const testcomp::Commit* last = LastAttached();
            return last && last->bufferWidth == want.bufferWidth &&
                   last->bufferHeight == want.bufferHeight;
          },
          e2e::kSettleMs));
      // A new size moves the drawing area under the pointer: it is put back.
      if (c.then.configureWidth > 0) PointAt(hover::kInBoxOne.x, hover::kInBoxOne.y);
      EXPECT_TRUE(WaitShows(look, &why)) << why;
      ExpectCommitted(want);
      HoverHolds();
      DamageHolds(changeFrom, want.bufferScale > 1);
    }
    EXPECT_EQ(testcomp::Error(), "");
    EndWithEscape();
    testcomp::Stop();
  }
}

}  // namespace
