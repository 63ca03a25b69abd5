/*
 * Starts the kit for each contract test in a fixed order: window mode and screen size before
 * InitKit, then pacing off and the back screen as the draw target. TearDown ends the kit, and
 * RestartKit repeats that start.
 */
#include "contract_test.h"

#include "kit.h"
#include "kit_test.h"

namespace {

void StartKit() {
  ASSERT_EQ(ChangeWindowMode(1), 0);
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  TestSetPacing(false);
  ASSERT_EQ(SetDrawTarget(kBackScreen), 0);
}

}  // namespace

void ContractTest::SetUp() {
  // An empty path means the folder could not be made, and File would then point at the root.
  ASSERT_FALSE(dir.path().empty());
  StartKit();
}

void ContractTest::TearDown() { EndKit(); }

int ContractTest::LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const int handle = LoadPicture(dir.Write(name, bytes).c_str(), 0);
  EXPECT_GE(handle, 0) << name;
  return handle;
}

void RestartKit() {
  ASSERT_EQ(EndKit(), 0);
  StartKit();
}

std::vector<int> KeysDown() {
  std::vector<int> down;
  for (int code = 0; code < 256; ++code) {
    if (IsKeyDown(code)) down.push_back(code);
  }
  return down;
}
