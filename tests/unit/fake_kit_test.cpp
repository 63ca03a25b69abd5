// The fake kit's own rules that the other tests lean on.
#include "fake_kit.h"

#include <gtest/gtest.h>

#include "kit.h"

namespace {

TEST(FakeKit, PlaysTheScriptFrameByFrame) {
  FakeKit::Script script;
  script.pictureHandles = {-1, 7};
  script.frames = {{.message = 0, .keysDown = {59}, .pointer = {{1, 2}, {3, 4}}},
                   {.message = 0, .keysDown = {}, .pointer = {}}};
  FakeKit::Reset(script);

  int x = 0, y = 0;
  GetMousePosition(&x, &y);  // start-up: the pointer starts outside
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  EXPECT_EQ(LoadPicture("a.png", 0), -1);
  EXPECT_EQ(LoadPicture("b.png", 0), 7);
  EXPECT_EQ(LoadPicture("c.png", 0), 2);  // past the list: the call's index
  EXPECT_EQ(IsKeyDown(59), 0);            // no frame yet

  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(IsKeyDown(59), 1);
  EXPECT_EQ(IsKeyDown(60), 0);
  const int reads[][2] = {{1, 2}, {3, 4}, {3, 4}};  // the last position repeats
  for (const auto& read : reads) {
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, read[0]);
    EXPECT_EQ(y, read[1]);
  }

  EXPECT_EQ(ProcessMessage(), 0);
  EXPECT_EQ(IsKeyDown(59), 0);
  GetMousePosition(&x, &y);  // an empty frame keeps the pointer where it was
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 4);

  EXPECT_EQ(ProcessMessage(), -1);  // past the script: closed
  EXPECT_EQ(ProcessMessage(), -1);
  EXPECT_EQ(FakeKit::CallsByFrame().size(), 5u);
}

TEST(FakeKit, CountsExactCallsOrEveryCallOfAnOperation) {
  FakeKit::Reset({});
  DrawPicture(0, 0, 1, 0);
  DrawPicture(50, 200, 1, 1);
  FlipScreen();
  EXPECT_EQ(FakeKit::Count("DrawPicture"), 2u);
  EXPECT_EQ(FakeKit::Count("DrawPicture(0,0,1,0)"), 1u);
  EXPECT_EQ(FakeKit::Count("DrawPicture(0,0"), 0u);  // neither a name nor a whole call
  EXPECT_EQ(FakeKit::Count("FlipScreen"), 1u);
  EXPECT_EQ(FakeKit::Count("DrawString"), 0u);
}

TEST(FakeKit, RecordsTextReadablyOrInHexWhenItIsNotCodePage932) {
  FakeKit::Reset({});
  DrawString(1, 2, "\x91\x49\x91\xF0\x8E\x88" "2", 65535, 0);
  DrawString(3, 4, "\x82", 0, 0);  // a lead byte without its trail byte
  DrawString(5, 6, "", 0, 0);
  const std::vector<std::string> expected = {
      "DrawString(1,2,選択肢2,65535,0)",
      "DrawString(3,4,<cp932 82>,0,0)",
      "DrawString(5,6,,0,0)",
  };
  EXPECT_EQ(FakeKit::Calls(), expected);
  ASSERT_EQ(FakeKit::Texts().size(), 3u);
  EXPECT_EQ(FakeKit::Texts()[1], "\x82");
}

}  // namespace
