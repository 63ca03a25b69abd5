// Pictures on the Linux kit, where POSIX files can hurt: a path swapped for a
// FIFO, and a file the user may not read. What every backend does alike
// with pictures is in the kit-contract suite (tests/contract).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "kit.h"
#include "png_forms.h"
#include "support.h"

namespace {

// A path whose file is swapped for a FIFO and back, again and again, while
// pictures load from it: a load never blocks on the FIFO (it fails or
// loads), whichever the path names when it is opened. Runs in a child that
// an alarm ends should a load block.
int LoadWhileSwappedWithAFifo(const std::string& folder) {
  const std::string picture = folder + "/pic.png", other = folder + "/other";
  if (mkfifo(other.c_str(), 0600) != 0) return 2;
  SetScreenMode(800, 600, 16, 60);
  if (InitKit() != 0) return 3;
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      syscall(SYS_renameat2, AT_FDCWD, picture.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
  });
  alarm(20);
  for (int i = 0; i < 300; ++i) LoadPicture(picture.c_str(), 0);
  alarm(0);
  stop = true;
  swapper.join();
  EndKit();
  return 0;
}

TEST_F(KitTest, APictureSwappedForAFifoNeverBlocksTheLoad) {
  dir.Write("pic.png", png::SolidRgb(4, 4, 1, 2, 3));
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EndKit();  // the child starts its own
  EXPECT_EXIT(std::_Exit(LoadWhileSwappedWithAFifo(dir.path())), testing::ExitedWithCode(0), "");
  SetScreenMode(800, 600, 16, 60);
  ASSERT_EQ(InitKit(), 0);
  TestSetPacing(false);
}

// A file the user may not read says so in the C library's words. Root reads
// any file, so as root the load runs in a child process that has given up
// root first.
TEST_F(KitTest, AnUnreadablePictureSaysPermissionDenied) {
  const std::string path = dir.Write("locked.png", png::SolidRgb(4, 4, 1, 2, 3));
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the folder may be entered, the file not read
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  StartStderrCapture();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
    _exit(LoadPicture(path.c_str(), 0) == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto lines = StopStderrCapture();
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 2) << "cannot give up root";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the load succeeded";
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Permission denied"), std::string::npos) << lines[0];
}

}  // namespace
