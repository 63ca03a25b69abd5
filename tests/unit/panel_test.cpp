// The interactive panel of `practice`: label sets chosen by F1/F2, the
// hidden panel, the opacity of each box under the pointer, a missing picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "fake_kit.h"
#include "hover_spots.h"
#include "panel/panel.h"

namespace {

using Calls = std::vector<std::string>;
using FakeKit::Frame;
using FakeKit::Point;

constexpr int kBox = 0;         // handles as loaded: select.png first,
constexpr int kBackground = 1;  // then back.png

// Runs `practice` over `frames` with the panel's label buffers recorded whole.
std::vector<Calls> RunPractice(const std::vector<Frame>& frames, std::vector<int> handles = {}) {
  FakeKit::Script script;
  script.frames = frames;
  script.pictureHandles = std::move(handles);
  script.textBufferSize = kLabelSize;
  FakeKit::Reset(script);
  EXPECT_EQ(RunProgram(kPracticeProgram), 0);
  return FakeKit::CallsByFrame();
}

// The calls of a frame that match `prefix`, e.g. "DrawString" or "IsKeyDown".
Calls Only(const Calls& frame, const std::string& prefix) {
  Calls out;
  std::copy_if(frame.begin(), frame.end(), std::back_inserter(out),
               [&](const std::string& call) { return call.starts_with(prefix); });
  return out;
}

Calls Labels(const char* label1, const char* label2) {
  return {std::string("DrawString(70,220,") + label1 + ",65535,0)",
          std::string("DrawString(70,270,") + label2 + ",65535,0)"};
}

// The key frames each case plays, and what the last of them shows.
struct LabelCase {
  const char* name;
  std::vector<std::vector<int>> keys;  // keys down per frame
  const char* label1;
  const char* label2;
  Calls lastKeyQueries;  // what the last frame asks of the keyboard
};

const Calls kAllKeys = {"IsKeyDown(1)", "IsKeyDown(59)", "IsKeyDown(60)"};
const Calls kF1Wins = {"IsKeyDown(1)", "IsKeyDown(59)"};

const LabelCase kLabelCases[] = {
    {"F1", {{59}}, "F1を押した時の選択肢1", "選択肢2", kF1Wins},
    {"F2", {{60}}, "F2を押した時の選択肢1", "選択肢2 あいうえお", kAllKeys},
    {"F1 and F2 together", {{59, 60}}, "F1を押した時の選択肢1", "選択肢2", kF1Wins},
    {"F2 then F1", {{60}, {59}}, "F1を押した時の選択肢1", "選択肢2", kF1Wins},
    {"F1 then F2", {{59}, {60}}, "F2を押した時の選択肢1", "選択肢2 あいうえお", kAllKeys},
    {"F2 held, then F1 added", {{60}, {60, 59}}, "F1を押した時の選択肢1", "選択肢2", kF1Wins},
    {"F1, then released", {{59}, {}, {}}, "F1を押した時の選択肢1", "選択肢2", kAllKeys},
    {"F2, then released", {{60}, {}}, "F2を押した時の選択肢1", "選択肢2 あいうえお", kAllKeys},
    {"F1 held three frames", {{59}, {59}, {59}}, "F1を押した時の選択肢1", "選択肢2", kF1Wins},
};

TEST(PanelLabels, KeySequencesChooseTheLabelSet) {
  for (const LabelCase& c : kLabelCases) {
    SCOPED_TRACE(c.name);
    std::vector<Frame> frames;
    for (const std::vector<int>& keys : c.keys) frames.push_back({.keysDown = keys});
    const std::vector<Calls> run = RunPractice(frames);
    ASSERT_EQ(run.size(), c.keys.size() + 2);
    const Calls& last = run[c.keys.size()];
    EXPECT_EQ(Only(last, "IsKeyDown"), c.lastKeyQueries);
    EXPECT_EQ(Only(last, "DrawString"), Labels(c.label1, c.label2));

    // The panel passes its whole buffer: after the text, zero bytes to the end,
    // so a shorter text keeps no trace of a longer one.
    const std::vector<std::string>& texts = FakeKit::Texts();
    ASSERT_EQ(texts.size(), 2 * c.keys.size());
    for (std::size_t i = texts.size() - 2; i < texts.size(); ++i) {
      const std::string& buffer = texts[i];
      ASSERT_EQ(buffer.size(), kLabelSize);
      const std::size_t end = buffer.find('\0');
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(FakeKit::Cp932ToUtf8(buffer.substr(0, end)), i % 2 ? c.label2 : c.label1);
      EXPECT_EQ(buffer.find_first_not_of('\0', end), std::string::npos)
          << "bytes left after the terminator of label " << i % 2 + 1;
    }
  }
}

TEST(PanelLabels, HiddenBeforeAnyKeyWhateverThePointerDoes) {
  const std::vector<Frame> frames = {
      {.pointer = {{400, 220}}},
      {.pointer = {{400, 280}, {400, 220}}},
      {.pointer = {{50, 250}}},
      {.pointer = {{-1, -1}}},
      {.keysDown = {2, 58, 61}, .pointer = {{750, 300}}},  // other keys show nothing
  };
  const std::vector<Calls> run = RunPractice(frames);
  const Calls background = {
      "ProcessMessage",  "IsKeyDown(1)",
      "IsKeyDown(59)",   "IsKeyDown(60)",
      "ClearDrawTarget", "DrawPicture(0,0," + std::to_string(kBackground) + ",0)",
      "FlipScreen",
  };
  ASSERT_EQ(run.size(), frames.size() + 2);
  for (std::size_t i = 1; i <= frames.size(); ++i) EXPECT_EQ(run[i], background) << "frame " << i;
  EXPECT_EQ(FakeKit::Count("GetMousePosition"), 0u);
  EXPECT_EQ(FakeKit::Count("SetBlendMode"), 0u);
}

// The panel part of a visible frame, from the first pointer read to the
// blend reset before the labels.
Calls BoxCalls(int opacity1, int opacity2, int box = kBox) {
  const std::string h = std::to_string(box);
  return {
      "GetMousePosition",
      "SetBlendMode(1," + std::to_string(opacity1) + ")",
      "DrawPicture(50,200," + h + ",1)",
      "GetMousePosition",
      "SetBlendMode(1," + std::to_string(opacity2) + ")",
      "DrawPicture(50,250," + h + ",1)",
      "SetBlendMode(0,0)",
  };
}

Calls BoxPart(const Calls& frame) {
  const auto first = std::find(frame.begin(), frame.end(), "GetMousePosition");
  const auto labels = std::find_if(frame.begin(), frame.end(), [](const std::string& call) {
    return call.starts_with("DrawString");
  });
  if (first >= labels) return {};
  return Calls(first, labels);
}

struct HoverCase {
  std::vector<Point> reads;  // the pointer at each read of the frame
  int box1;
  int box2;
};

// Beyond the hover table's spots (tests/common/hover_spots.h): the regions'
// corners, places outside the window, and a pointer that moves between the
// two reads of a frame.
const HoverCase kHoverCases[] = {
    {{{50, 250}}, 255, 255},  // the shared row's ends
    {{{750, 250}}, 255, 255},
    {{{50, 200}}, 255, 128},  // box 1's corners
    {{{750, 200}}, 255, 128},
    {{{400, 220}}, 255, 128},
    {{{49, 200}}, 128, 128},
    {{{50, 199}}, 128, 128},
    {{{751, 200}}, 128, 128},
    {{{750, 300}}, 128, 255},  // box 2's corners
    {{{50, 300}}, 128, 255},
    {{{400, 251}}, 128, 255},
    {{{751, 300}}, 128, 128},
    {{{750, 301}}, 128, 128},
    {{{49, 275}}, 128, 128},
    {{{0, 0}}, 128, 128},
    {{{799, 599}}, 128, 128},
    {{{-1, -1}}, 128, 128},  // outside the window
    {{{-100, 220}}, 128, 128},
    {{{400, 700}}, 128, 128},
    {{{900, 230}}, 128, 128},
    {{{400, -1}}, 128, 128},
    // The pointer moves between the two reads: each box uses its own read.
    {{{400, 220}, {400, 280}}, 255, 255},
    {{{400, 280}, {400, 220}}, 128, 128},
    {{{400, 220}, {-1, -1}}, 255, 128},
};

// Each spot of the hover table, read for both boxes, then the cases above.
std::vector<HoverCase> AllHoverCases() {
  std::vector<HoverCase> cases;
  for (const hover::Spot& spot : hover::kEdgeSpots) {
    cases.push_back({{{spot.x, spot.y}}, spot.lit[0] ? 255 : 128, spot.lit[1] ? 255 : 128});
  }
  cases.insert(cases.end(), std::begin(kHoverCases), std::end(kHoverCases));
  return cases;
}

TEST(PanelHover, TheBoxUnderThePointerIsOpaque) {
  for (const HoverCase& c : AllHoverCases()) {
    std::string where;
    for (const Point& p : c.reads) {
      where += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    SCOPED_TRACE(where);
    const std::vector<Calls> run = RunPractice({{.keysDown = {59}, .pointer = c.reads}});
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(BoxPart(run[1]), BoxCalls(c.box1, c.box2));
  }
}

TEST(PanelHover, OpacityFollowsThePointerFrameByFrame) {
  const std::vector<Calls> run = RunPractice({
      {.keysDown = {60}, .pointer = {{400, 220}}},
      {.pointer = {{400, 280}}},
      {},  // the pointer stays at (400, 280)
      {.pointer = {{1000, 1000}}},
      {.pointer = {{50, 250}}},
  });
  ASSERT_EQ(run.size(), 7u);
  EXPECT_EQ(BoxPart(run[1]), BoxCalls(255, 128));
  EXPECT_EQ(BoxPart(run[2]), BoxCalls(128, 255));
  EXPECT_EQ(BoxPart(run[3]), BoxCalls(128, 255));
  EXPECT_EQ(BoxPart(run[4]), BoxCalls(128, 128));
  EXPECT_EQ(BoxPart(run[5]), BoxCalls(255, 255));
}

TEST(PanelPictures, MissingPicturesStillDrawWithMinusOneAndTheLabels) {
  const struct {
    const char* name;
    std::vector<int> handles;  // select.png, back.png
  } kCases[] = {{"box picture missing", {-1, 1}}, {"both pictures missing", {-1, -1}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Calls> run = RunPractice({{.keysDown = {59}, .pointer = {{400, 220}}}}, c.handles);
    ASSERT_EQ(run.size(), 3u);
    Calls expected = {
        "ProcessMessage", "IsKeyDown(1)", "IsKeyDown(59)", "ClearDrawTarget",
        "DrawPicture(0,0," + std::to_string(c.handles[1]) + ",0)",
    };
    const Calls boxes = BoxCalls(255, 128, -1);
    expected.insert(expected.end(), boxes.begin(), boxes.end());
    const Calls labels = Labels("F1を押した時の選択肢1", "選択肢2");
    expected.insert(expected.end(), labels.begin(), labels.end());
    expected.push_back("FlipScreen");
    EXPECT_EQ(run[1], expected);
  }
}

// A second run starts hidden again: start-up clears the labels and the flag.
TEST(PanelLabels, StartUpHidesThePanelAndClearsTheLabels) {
  RunPractice({{.keysDown = {60}}});
  ASSERT_EQ(FakeKit::Count("DrawString"), 2u);
  const std::vector<Calls> run = RunPractice({{}, {.keysDown = {59}}});
  ASSERT_EQ(run.size(), 4u);
  EXPECT_EQ(Only(run[1], "DrawString"), Calls{});
  EXPECT_EQ(Only(run[1], "GetMousePosition"), Calls{});
  EXPECT_EQ(Only(run[2], "DrawString"), Labels("F1を押した時の選択肢1", "選択肢2"));
}

}  // namespace
