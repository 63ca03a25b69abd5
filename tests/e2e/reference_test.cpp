// The programs' windows held to the frames kept in tests/e2e/reference/,
// pixel for pixel: each scene (a program, a key, where the pointer is, the
// desktop's scale, the window's size) is run on the current build, and the
// window, read back from the X server, must equal that scene's frame.
//
// Only the 800 x 600 frames at scale 1 are kept. A scene at scale 2 or in a
// wider window is held to the frame the kit shows there, made from its
// scale-1 frame: each pixel as a block of scale x scale, the area centred
// between black bars where the window is wider (or taller) than it.
//
// The kept frames are what the Linux kit drew when they were made (see
// reference/README.md), not an oracle of their own: every other window test
// checks the screens against ones computed from the pictures. Here too, each
// scene is first brought about by those independent checks (the panel's
// look within their tolerance, both labels drawn, the label's length, whole
// blocks at scale 2, black bars around a letterboxed area); only then is the
// exact frame compared.
//
//   reference_tests                              compare (ctest: e2e.*ReferenceFrames.*)
//   reference_tests --write-reference=FOLDER     write FOLDER/<scene>.png instead
//                                                (the kept scenes only: ScaleOne/*)
//
// tools/make-reference-frames.sh runs the second form.
#include <X11/keysym.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hover_spots.h"
#include "png_writer.h"
#include "program_fixture.h"
#include "screen_check.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;
using screen_check::Describe;
using screen_check::PanelLook;

// Where the frames are written instead of compared; empty: compare.
std::string writeFolder;

// What the program is shown and does in a scene, before its window's size.
struct Action {
  const char* name;
  const ProgramKind* kind;
  unsigned long keysym;     // pressed once the window shows; 0: none
  const hover::Spot* spot;  // where the pointer then goes; null: outside the window
  bool longLabelTwo;        // label 2 reaches past x = 140 (F2's and the fixed one)
};
constexpr Action kActions[] = {
    {"practice-f1-nowhere", &kPractice, XK_F1, nullptr, false},
    {"practice-f1-box1", &kPractice, XK_F1, &hover::kInBoxOne, false},
    {"practice-f1-box2", &kPractice, XK_F1, &hover::kInBoxTwo, false},
    {"practice-f1-shared-row", &kPractice, XK_F1, &hover::kOnSharedRow, false},
    {"practice-f2-nowhere", &kPractice, XK_F2, nullptr, true},
    {"practice-f2-box1", &kPractice, XK_F2, &hover::kInBoxOne, true},
    {"practice-f2-box2", &kPractice, XK_F2, &hover::kInBoxTwo, true},
    {"practice-f2-shared-row", &kPractice, XK_F2, &hover::kOnSharedRow, true},
    {"practice_fixed", &kFixed, 0, nullptr, true},
};

// The window in a scene: the desktop's scale (GDK_SCALE) and the window's
// size, imposed by a configure request when it is not the drawing area
// times the scale.
struct Size {
  const char* suffix;  // added to the action's name
  int scale;
  int width, height;
};
// On the usual 1024 x 768 screen: the window's own size, whose frames are
// the ones kept, and a wider one, where the drawing area stays at scale 1
// between black bars left and right.
constexpr Size kScaleOneSizes[] = {{"", 1, 800, 600}};
constexpr Size kLetterboxedSizes[] = {{"-1000x600", 1, 1000, 600}};
// On a screen that holds a 1600 x 1200 window (3840 x 2160).
constexpr Size kScaleTwoSizes[] = {{"-scale2", 2, 1600, 1200}};

struct Scene {
  std::string name;
  Action action;
  Size size;
};

// Whether a scene's frame is one of those kept: the drawing area's own size
// at scale 1. The others' frames are made from the kept frame of their action.
bool Kept(const Size& size) {
  return size.scale == 1 && size.width == screen_check::kScreenWidth &&
         size.height == screen_check::kScreenHeight;
}

// How GoogleTest names a scene in its messages.
void PrintTo(const Scene& scene, std::ostream* out) {
  *out << scene.name;
}

std::vector<Scene> ScenesOf(const Size* sizes, size_t count) {
  std::vector<Scene> scenes;
  for (size_t i = 0; i < count; ++i) {
    for (const Action& action : kActions) {
      scenes.push_back({std::string(action.name) + sizes[i].suffix, action, sizes[i]});
    }
  }
  return scenes;
}

std::vector<Scene> AllScenes() {
  std::vector<Scene> scenes;
  for (const auto& [sizes, count] :
       {std::pair{kScaleOneSizes, std::size(kScaleOneSizes)},
        std::pair{kLetterboxedSizes, std::size(kLetterboxedSizes)},
        std::pair{kScaleTwoSizes, std::size(kScaleTwoSizes)}}) {
    for (Scene& scene : ScenesOf(sizes, count)) scenes.push_back(scene);
  }
  return scenes;
}

// The kept frame a scene is held to: its own, or its action's at scale 1.
std::string ReferencePath(const std::string& folder, const Scene& scene) {
  return folder + "/" + scene.action.name + ".png";
}

// The frame a `width` x `height` window shows of `area` at whole-number
// `scale`: each pixel of `area` a scale x scale block of its colour, the
// blocks centred (the odd pixel of a margin on the right or bottom), opaque
// black all around. For the kept frames' own size it is `area` itself.
Image Enlarged(const Image& area, int scale, int width, int height) {
  Image frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(size_t(width) * size_t(height), 0xff000000u);
  const int left = (width - area.width * scale) / 2;
  const int top = (height - area.height * scale) / 2;
  for (int y = 0; y < area.height * scale; ++y) {
    for (int x = 0; x < area.width * scale; ++x) {
      frame.pixels[size_t(top + y) * size_t(width) + size_t(left + x)] =
          PixelAt(area, x / scale, y / scale);
    }
  }
  return frame;
}

bool SameSize(const Image& frame, const Size& size) {
  return frame.width == size.width && frame.height == size.height;
}

// The drawing area shown in a frame of the scene's size, by the independent
// rules: the place FitPlace gives (a whole-number scale for every size
// above), black all around it, each drawing-area pixel a block of one
// colour. False when the frame breaks one of them.
bool DrawingArea(const Image& frame, const Size& size, Image* area) {
  if (!SameSize(frame, size)) return false;
  const screen_check::Place place = screen_check::FitPlace(size.width, size.height);
  if (!place.whole) return false;
  if (!screen_check::AllBlack(frame, {0, 0, size.width, size.height}, {place.rect})) return false;
  return screen_check::WholeBlocks(screen_check::Crop(frame, place.rect),
                                   place.rect.w / screen_check::kScreenWidth, area);
}

// The scene's look, as the other window tests check it: the screen computed
// from the pictures outside the labels, both labels drawn, label 2 as long
// as the key makes it.
bool ShowsLook(const Image& frame, const Scene& scene, const PanelLook& look) {
  Image area;
  if (!DrawingArea(frame, scene.size, &area)) return false;
  const Image want = Expected(look);
  const long longPart = screen_check::CountWhite(area, want, screen_check::kLongLabelTwo);
  return ShowsPanel(area, want) &&
         (scene.action.longLabelTwo ? longPart >= kMinLabelWhite : longPart == 0);
}

bool Identical(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

// "N pixels differ, first at (x, y): got #..., want #...", or the sizes.
std::string Difference(const Image& got, const Image& want) {
  if (got.width != want.width || got.height != want.height) {
    return "window " + std::to_string(got.width) + " x " + std::to_string(got.height) +
           ", reference " + std::to_string(want.width) + " x " + std::to_string(want.height);
  }
  return Describe(screen_check::Compare(got, want, {}, 0));
}

// A frame as a PNG file (RGB: windows have no alpha).
bool WriteFrame(const Image& frame, const std::string& path) {
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y) {
    auto& row = rows[static_cast<size_t>(y)];
    row.reserve(static_cast<size_t>(frame.width) * 3);
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t p = PixelAt(frame, x, y);
      row.insert(row.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    }
  }
  const std::vector<uint8_t> bytes = png::EncodeSmallRgb(static_cast<uint32_t>(frame.width),
                                                         static_cast<uint32_t>(frame.height), rows);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// How long a frame must stay the same to count as the scene's settled frame.
constexpr int kSteadyMs = 1000;

class ReferenceFrameTest : public ProgramTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(ReferenceFrameTest, WindowEqualsTheReference) {
  const Scene& scene = GetParam();
  const Size& size = scene.size;
  Image reference;
  if (writeFolder.empty()) {
    Image kept;
    std::string error;
    ASSERT_TRUE(screen_check::LoadPng(ReferencePath(REFERENCE_DIR, scene), &kept, &error))
        << error << " (tools/make-reference-frames.sh writes the frames)";
    ASSERT_TRUE(SameSize(kept, kScaleOneSizes[0]))
        << ReferencePath(REFERENCE_DIR, scene) << " is " << kept.width << " x " << kept.height;
    reference = Enlarged(kept, size.scale, size.width, size.height);
  } else {
    ASSERT_TRUE(Kept(size)) << scene.name << "'s frame is made from " << scene.action.name
                            << "'s and not kept: write with --gtest_filter=ScaleOne/*";
  }

  // What a failed step adds: how far the last frame read is from the kept one.
  auto fromReference = [&] {
    return writeFolder.empty() ? "; from the reference: " + Difference(last, reference)
                               : std::string();
  };

  Start(*scene.action.kind, true, {"GDK_SCALE=" + std::to_string(size.scale)});
  const int ownWidth = screen_check::kScreenWidth * size.scale;
  const int ownHeight = screen_check::kScreenHeight * size.scale;
  ASSERT_TRUE(WaitFor([&](const Image& f) { return f.width == ownWidth && f.height == ownHeight; }))
      << "window " << last.width << " x " << last.height << ", want " << ownWidth << " x "
      << ownHeight << " at scale " << size.scale;
  if (size.width != ownWidth || size.height != ownHeight) {
    ASSERT_TRUE(xdriver::ImposeSize(display, window, size.width, size.height));
    ASSERT_TRUE(WaitFor([&](const Image& f) { return SameSize(f, size); }))
        << "window " << last.width << " x " << last.height << " after the resize";
  }

  // The panel with both boxes half transparent, then the pointer's look.
  const PanelLook half = screen_check::kBothHalf;
  auto showsHalf = [&](const Image& f) { return ShowsLook(f, scene, half); };
  if (scene.action.keysym) {
    ASSERT_TRUE(PressUntil(scene.action.keysym, showsHalf))
        << "no panel after the key" << fromReference();
  } else {
    ASSERT_TRUE(WaitFor(showsHalf)) << "no panel" << fromReference();
  }
  PanelLook look = half;
  if (scene.action.spot) {
    const screen_check::Place place = screen_check::FitPlace(size.width, size.height);
    int x = 0, y = 0;
    screen_check::PointToWindow(place, scene.action.spot->x, scene.action.spot->y, &x, &y);
    MoveTo(x, y);
    look = screen_check::LookFor(*scene.action.spot);
    ASSERT_TRUE(WaitFor([&](const Image& f) { return ShowsLook(f, scene, look); }))
        << "not the look of the pointer at " << scene.action.spot->where << fromReference();
  }

  if (!writeFolder.empty()) {
    // The frame kept is one that holds, still passing the checks above.
    Image steady = last;
    ASSERT_TRUE(StaysSo([&](const Image& f) { return Identical(f, steady); }, kSteadyMs))
        << "the frame still changes: " << Difference(last, steady);
    ASSERT_TRUE(ShowsLook(steady, scene, look));
    const std::string path = ReferencePath(writeFolder, scene);
    ASSERT_TRUE(WriteFrame(steady, path)) << "cannot write " << path;
    std::printf("wrote %s\n", path.c_str());
  } else {
    const bool reached = WaitFor([&](const Image& f) { return Identical(f, reference); });
    if (reached) {
      EXPECT_TRUE(StaysSo([&](const Image& f) { return Identical(f, reference); }))
          << scene.name << ": " << Difference(last, reference);
    } else {
      ADD_FAILURE() << scene.name << ": " << Difference(last, reference);
    }
    if (HasFailure()) {
      const std::string got = "reference-got-" + scene.name + ".png";
      if (WriteFrame(last, got)) std::printf("the window's frame: %s\n", got.c_str());
    }
  }
  EXPECT_EQ(EndWithEscape(), 0);
  EXPECT_TRUE(KitLines(Stderr()).empty()) << Stderr();
}

std::string SceneName(const ::testing::TestParamInfo<Scene>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(ScaleOne, ReferenceFrameTest,
                         ::testing::ValuesIn(ScenesOf(kScaleOneSizes, std::size(kScaleOneSizes))),
                         SceneName);
INSTANTIATE_TEST_SUITE_P(Letterboxed, ReferenceFrameTest,
                         ::testing::ValuesIn(ScenesOf(kLetterboxedSizes,
                                                      std::size(kLetterboxedSizes))),
                         SceneName);
INSTANTIATE_TEST_SUITE_P(ScaleTwo, ReferenceFrameTest,
                         ::testing::ValuesIn(ScenesOf(kScaleTwoSizes, std::size(kScaleTwoSizes))),
                         SceneName);

// The folder holds the frame of every kept scene and nothing else, each
// named once: a scene dropped from the table leaves no stale frame behind.
// Every scene is named once, and every scene not kept is made from the
// frame of a kept one.
TEST(ReferenceFolder, HoldsOneFramePerKeptSceneAndNoOther) {
  std::set<std::string> names, want;
  for (const Scene& scene : AllScenes()) {
    EXPECT_TRUE(names.insert(scene.name).second) << scene.name << " named twice";
    if (Kept(scene.size)) {
      EXPECT_EQ(scene.name, scene.action.name);
      EXPECT_TRUE(want.insert(scene.name + ".png").second) << scene.name << " kept twice";
    }
  }
  EXPECT_EQ(names.size(), std::size(kActions) * 3);
  for (const Scene& scene : AllScenes()) {
    EXPECT_TRUE(want.count(fs::path(ReferencePath(REFERENCE_DIR, scene)).filename().string()))
        << scene.name << " is made from no kept frame";
  }
  std::set<std::string> have;
  for (const fs::directory_entry& entry : fs::directory_iterator(REFERENCE_DIR)) {
    if (entry.path().extension() == ".png") have.insert(entry.path().filename().string());
  }
  for (const std::string& name : want) EXPECT_TRUE(have.count(name)) << "missing " << name;
  for (const std::string& name : have) EXPECT_TRUE(want.count(name)) << "no scene for " << name;
}

// An image drawn as rows of letters, one a pixel: a, b, c, d four colours,
// '.' opaque black.
Image Drawn(const std::vector<std::string>& rows) {
  constexpr uint32_t kColours[] = {0xff102030u, 0xff405060u, 0xff708090u, 0xffa0b0c0u};
  Image image;
  image.height = int(rows.size());
  image.width = rows.empty() ? 0 : int(rows[0].size());
  for (const std::string& row : rows) {
    for (char c : row) image.pixels.push_back(c == '.' ? 0xff000000u : kColours[c - 'a']);
  }
  return image;
}

// A small area enlarged into windows of several sizes, against the frames
// drawn by hand: the same size, whole blocks, bars left and right or above
// and below, an odd margin's extra pixel on the right and at the bottom.
TEST(ReferenceFolder, FramesAreEnlargedInBlocksBetweenBars) {
  const Image area = Drawn({"ab", "cd"});
  struct Case {
    int scale, width, height;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {1, 2, 2, {"ab", "cd"}},
      {2, 4, 4, {"aabb", "aabb", "ccdd", "ccdd"}},
      {1, 4, 2, {".ab.", ".cd."}},
      {1, 5, 3, {".ab..", ".cd..", "....."}},
      {1, 2, 4, {"..", "ab", "cd", ".."}},
      {2, 6, 5, {".aabb.", ".aabb.", ".ccdd.", ".ccdd.", "......"}},
      {3, 6, 6, {"aaabbb", "aaabbb", "aaabbb", "cccddd", "cccddd", "cccddd"}},
  };
  for (const Case& c : kCases) {
    const Image got = Enlarged(area, c.scale, c.width, c.height);
    const Image want = Drawn(c.want);
    EXPECT_TRUE(Identical(got, want)) << "scale " << c.scale << ", " << c.width << " x "
                                      << c.height << ": " << Difference(got, want);
  }

  // For every scene's window, the enlarged screen lies where the kit's fit
  // puts the drawing area, at a whole-number scale.
  Image screen;
  screen.width = screen_check::kScreenWidth;
  screen.height = screen_check::kScreenHeight;
  screen.pixels.assign(size_t(screen.width) * size_t(screen.height), 0xffffffffu);
  for (const Scene& scene : AllScenes()) {
    const Size& size = scene.size;
    const screen_check::Place place = screen_check::FitPlace(size.width, size.height);
    const Image frame = Enlarged(screen, size.scale, size.width, size.height);
    EXPECT_TRUE(place.whole) << scene.name;
    EXPECT_TRUE(screen_check::AllBlack(frame, {0, 0, size.width, size.height}, {place.rect}))
        << scene.name;
    const Image inside = screen_check::Crop(frame, place.rect);
    EXPECT_TRUE(std::all_of(inside.pixels.begin(), inside.pixels.end(),
                            [](uint32_t p) { return p == 0xffffffffu; }))
        << scene.name;
    EXPECT_EQ(place.rect.w, screen.width * size.scale) << scene.name;
    EXPECT_EQ(place.rect.h, screen.height * size.scale) << scene.name;
  }
}

// The filter type of each row of a PNG file written by WriteFrame (one
// IDAT chunk or more, 8-bit RGB), read from its inflated image data.
std::vector<int> RowFilters(const std::vector<uint8_t>& file, int width, int height) {
  std::vector<uint8_t> packed;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 |
                          size_t(file[at + 2]) << 8 | size_t(file[at + 3]);
    if (std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8) == "IDAT") {
      packed.insert(packed.end(), file.begin() + long(at) + 8,
                    file.begin() + long(at + 8 + length));
    }
    at += 12 + length;
  }
  const size_t stride = 1 + size_t(width) * 3;
  std::vector<uint8_t> data(stride * size_t(height));
  uLongf size = data.size();
  std::vector<int> filters;
  if (uncompress(data.data(), &size, packed.data(), uLong(packed.size())) != Z_OK) return filters;
  for (int y = 0; y < height; ++y) filters.push_back(data[size_t(y) * stride]);
  return filters;
}

// The frames' encoder gives back every pixel of a frame like the kept ones
// (the screen computed from the pictures, its first rows black), read by
// SDL_image, an independent decoder; and its rows took every filter type,
// so that each was tried.
TEST(ReferenceFolder, FramesAreWrittenLosslessly) {
  Image picture = Expected(screen_check::kFirstFull);
  screen_check::Fill(&picture, {0, 0, picture.width, 2}, 0x000000);
  TempDir dir("practice-reference-");
  const std::string path = dir.File("picture.png");
  ASSERT_TRUE(WriteFrame(picture, path));
  Image read;
  std::string error;
  ASSERT_TRUE(screen_check::LoadPng(path, &read, &error)) << error;
  EXPECT_TRUE(Identical(read, picture)) << Difference(read, picture);

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  const std::vector<int> filters = RowFilters(file, picture.width, picture.height);
  ASSERT_EQ(filters.size(), size_t(picture.height));
  for (int type = 0; type <= 4; ++type) {
    EXPECT_NE(std::count(filters.begin(), filters.end(), type), 0) << "no row of filter " << type;
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string kWrite = "--write-reference=";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(kWrite, 0) == 0 && argument.size() > kWrite.size()) {
      writeFolder = argument.substr(kWrite.size());
    } else {
      std::fprintf(stderr, "usage: %s [gtest flags] [--write-reference=FOLDER]\n", argv[0]);
      return 2;
    }
  }
  return RUN_ALL_TESTS();
}
