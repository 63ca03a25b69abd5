// The window on a scaled X desktop, on a 3840 x 2160 screen (and, for the
// bound, a 1280 x 1024 one): the desktop's scale set as GNOME and KDE set
// it, Xft.dpi in the screen's resource database (the root window's
// RESOURCE_MANAGER, which xrdb writes), or GDK_SCALE. The window is the
// drawing area times the scale; at 2 every drawing-area pixel is a 2 x 2
// block of one colour, at 1.5 the window is filled smoothly; at both the
// hover table and its edges hold, mapped; the pointer outside is outside.
#include <X11/Xatom.h>

#include <algorithm>
#include <string>

#include "hover_spots.h"
#include "program_fixture.h"

namespace {

using namespace e2e;
using screen_check::PanelLook;

// Sets (or with an empty text, deletes) the screen's resource database, as
// `xrdb` does; the programs read it when they open the display.
void SetResources(Display* display, const std::string& text) {
  const Atom name = XInternAtom(display, "RESOURCE_MANAGER", False);
  const Window root = DefaultRootWindow(display);
  if (text.empty()) {
    XDeleteProperty(display, root, name);
  } else {
    XChangeProperty(display, root, name, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  }
  XSync(display, False);
}

// The window's size as the X server has it.
bool WindowSize(Display* display, Window window, int* width, int* height) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

// A window at a whole-number scale shows exactly the screen `look` would,
// in blocks.
bool ShowsScaled(const Image& frame, int scale, const PanelLook& look) {
  Image area;
  return screen_check::WholeBlocks(frame, scale, &area) && ShowsPanel(area, Expected(look));
}

class DesktopScaleTest : public ProgramTest {
 protected:
  void TearDown() override {
    SetResources(display, "");
    ProgramTest::TearDown();
  }
};

TEST_F(DesktopScaleTest, WindowIsTheDrawingAreaTimesTheScale) {
  const struct {
    const char* name;
    const char* resources;
    const char* gdkScale;  // null: unset
    int width, height;
    int whole;  // the whole-number scale, or 0 for a smooth one
  } kCases[] = {
      {"no setting", "", nullptr, 800, 600, 1},
      {"Xft.dpi 96", "Xft.dpi:\t96\n", nullptr, 800, 600, 1},
      {"Xft.dpi 144: 1.5, smooth", "Xft.antialias:\t1\nXft.dpi:\t144\n", nullptr, 1200, 900, 0},
      {"Xft.dpi 192: 2, crisp", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.rgba:\trgb\n", nullptr,
       1600, 1200, 2},
      {"GDK_SCALE 2 wins over Xft.dpi 96", "Xft.dpi:\t96\n", "2", 1600, 1200, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetResources(display, c.resources);
    std::vector<std::string> env;
    env.push_back(std::string("GDK_SCALE=") + (c.gdkScale ? c.gdkScale : ""));
    Start(kFixed, true, env);
    int width = 0, height = 0;
    ASSERT_TRUE(WindowSize(display, window, &width, &height));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    if (c.whole > 0) {
      EXPECT_TRUE(WaitFor([&](const Image& f) {
        return f.width == c.width && ShowsScaled(f, c.whole, screen_check::kBothHalf);
      })) << "not the first screen in " << c.whole << " x " << c.whole << " blocks";
    } else {
      // Smooth: near the screen scaled with bilinear filtering, filling the window.
      const screen_check::Place place = screen_check::FitPlace(c.width, c.height);
      EXPECT_EQ(place.rect.w, c.width);
      const Rect boxes = screen_check::ToWindow(place, {50, 200, 701, 101});
      double difference = 0;
      EXPECT_TRUE(WaitFor([&](const Image& f) {
        if (f.width != c.width || f.height != c.height) return false;
        const Image want =
            screen_check::ScaleScreen(Expected(screen_check::kBothHalf), c.width, c.height);
        difference = screen_check::MeanDifference(f, want, place.rect, {boxes});
        return difference < 3.0;
      })) << "mean difference from the scaled screen: " << difference;
    }
    EXPECT_EQ(EndWithEscape(), 0);
    EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
  }
}

// At 2, the hover regions and every edge of them hold at the mapped
// positions (both window pixels of a drawing-area pixel), and the pointer
// leaving the window lights nothing.
TEST_F(DesktopScaleTest, HoverEdgesHoldMappedAtScaleTwo) {
  SetResources(display, "Xft.dpi:\t192\n");
  Start(kPractice);
  ASSERT_TRUE(PressUntil(
      XK_F1, [&](const Image& f) { return ShowsScaled(f, 2, screen_check::kBothHalf); }));
  for (const hover::Spot& spot : hover::kEdgeSpots) {
    const PanelLook look = screen_check::LookFor(spot);
    for (int within : {0, 1}) {  // both window pixels of the drawing-area pixel
      SCOPED_TRACE(std::string(spot.where) + (within ? ", its second pixel" : ", its first pixel"));
      MoveTo(spot.x * 2 + within, spot.y * 2 + within);
      EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsScaled(f, 2, look); }));
    }
  }
  PointOutside();
  EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsScaled(f, 2, screen_check::kBothHalf); }));
  EXPECT_EQ(EndWithEscape(), 0);
}

// At 1.5 (Xft.dpi 144) the window, 1200 x 900, is filled smoothly; the
// pointer maps back by the same factor: at the window pixel that shows each
// edge spot's drawing-area pixel (its centre times 1.5), the boxes lit are
// the spot's own, read as the look whose smoothly scaled screen is nearest;
// the pointer leaving the window lights nothing.
TEST_F(DesktopScaleTest, HoverEdgesHoldMappedAtOneAndAHalf) {
  SetResources(display, "Xft.dpi:\t144\n");
  Start(kPractice);
  constexpr int kWidth = 1200, kHeight = 900;
  int width = 0, height = 0;
  ASSERT_TRUE(WindowSize(display, window, &width, &height));
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  const screen_check::Place place = screen_check::FitPlace(kWidth, kHeight);
  ASSERT_FALSE(place.whole);
  ASSERT_EQ(place.rect.w, kWidth);  // no bars: the window is the scaled drawing area
  const Rect boxes = screen_check::ToWindow(place, {50, 200, 701, 101});
  double nearest = 0, next = 0;
  int seen = -1;
  // Shows look `want` (see NearestScaledLook), told clearly from the others.
  auto shows = [&](int want) {
    return [&, want](const Image& f) {
      if (f.width != kWidth || f.height != kHeight) return false;
      seen = NearestScaledLook(f, boxes, &nearest, &next);
      return seen == want && next > 1.5 * nearest;
    };
  };
  ASSERT_TRUE(PressUntil(XK_F1, shows(0)))
      << "no panel: look " << seen << " (difference " << nearest << ", next " << next << ")";
  for (const hover::Spot& spot : hover::kEdgeSpots) {
    SCOPED_TRACE(spot.where);
    int x = 0, y = 0;
    screen_check::PointToWindow(place, spot.x, spot.y, &x, &y);
    MoveTo(x, y);
    const int want = spot.lit[0] + 2 * spot.lit[1];
    EXPECT_TRUE(WaitFor(shows(want))) << "at window (" << x << ", " << y << "): look " << seen
                                      << " (difference " << nearest << ", next " << next
                                      << "), want " << want;
  }
  PointOutside();
  EXPECT_TRUE(WaitFor(shows(0))) << "outside: look " << seen;
  EXPECT_EQ(EndWithEscape(), 0);
}

// A screen too small for the scaled window: the largest whole-number scale
// that fits, here 1 (1600 x 1200 does not fit 1280 x 1024).
using SmallScreenScaleTest = DesktopScaleTest;
TEST_F(SmallScreenScaleTest, FallsBackToTheDrawingAreasOwnSize) {
  SetResources(display, "Xft.dpi:\t192\n");
  Start(kFixed);
  int width = 0, height = 0;
  ASSERT_TRUE(WindowSize(display, window, &width, &height));
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_TRUE(WaitFor([&](const Image& f) { return ShowsScaled(f, 1, screen_check::kBothHalf); }));
  EXPECT_EQ(EndWithEscape(), 0);
}

}  // namespace
