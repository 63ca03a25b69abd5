// A shim for tests/e2e/startup_race_test.cpp, preloaded into the program
// under test (LD_PRELOAD): each socket shut down with shutdown() stays so
// for a while before the caller goes on (to close it). Xlib (through
// libxcb) shuts its connection down and closes it when the kit lets the
// display go; between the two, the connection's far end reads as closed
// (POLLHUP), which is what a display lost at the far end looks like. The
// delay makes that moment, microseconds long in a real run, long enough
// for anything still watching the connection to see it every time.
//
// With SLOW_DISCONNECT_MARK naming a file, the first such shutdown creates
// it: the test knows the delay took place.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

int shutdown(int fd, int how) {
  static int (*real)(int, int);
  if (!real) real = (int (*)(int, int))dlsym(RTLD_NEXT, "shutdown");
  const int result = real(fd, how);
  const char* mark = getenv("SLOW_DISCONNECT_MARK");
  if (mark && *mark) {
    const int made = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (made >= 0) close(made);
  }
  // Four times the start-up watch's 10 ms look.
  struct timespec wait = {0, 40 * 1000 * 1000};
  while (nanosleep(&wait, &wait) != 0) {
  }
  return result;
}
