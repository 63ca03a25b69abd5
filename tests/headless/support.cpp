/*
 * Starts the kit for each test at 800 x 600, 16 bits, without pacing, and ends it afterwards.
 */
#include "support.h"

#include "kit.h"

void KitTest::SetUp() {
  ASSERT_EQ(SetScreenMode(800, 600, 16, 60), 0);
  ASSERT_EQ(InitKit(), 0);
  TestSetPacing(false);
}

// EndKit's result is ignored, so a test that already ended the kit still tears down.
void KitTest::TearDown() { EndKit(); }

int KitTest::LoadBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  const int handle = LoadPicture(dir.Write(name, bytes).c_str(), 0);
  EXPECT_GE(handle, 0) << name;
  return handle;
}
