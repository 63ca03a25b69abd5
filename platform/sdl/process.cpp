// The process around the kit (see process.h).
#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The most a capture holds: one page of pipe buffer. What a library prints
// beyond that is dropped (the writes fail at once rather than block).
constexpr int kCaptureBytes = 4096;

struct Process {
  bool hangupHooked = false;
  struct sigaction hangupBefore {};
  bool pipeSet = false;
  struct sigaction pipeBefore {};
};

Process process;

// A closed standard descriptor would be taken by the next file opened, and
// whatever writes "standard error" would then write into that file (or the
// kit's stderr capture would be put over it). Each one closed is opened on
// /dev/null instead, in order, so each lands on its own number.
void ReopenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

// SIGHUP (the terminal that started the program has gone) ends the program
// as SIGTERM does: SDL's SIGTERM handler turns that into a quit message,
// which also wakes a paused ProcessMessage. raise() is safe in a handler.
void OnHangup(int) {
  const int saved = errno;
  raise(SIGTERM);
  errno = saved;
}

void HookHangup() {
  struct sigaction term {};
  struct sigaction hangup {};
  sigaction(SIGTERM, nullptr, &term);
  sigaction(SIGHUP, nullptr, &hangup);
  // Only where SDL handles SIGTERM, and never where the caller ignores
  // SIGHUP on purpose (nohup).
  const bool sdlHandlesTerm =
      !(term.sa_flags & SA_SIGINFO) && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN;
  if (!sdlHandlesTerm || hangup.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGHUP, &action, &process.hangupBefore) == 0) process.hangupHooked = true;
}

}  // namespace

void ProcessPrepare() {
  ReopenStandardDescriptors();
  // A write to a pipe whose reader has gone (stderr into `| head`, a closed
  // terminal) fails with EPIPE instead of killing the program.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (!process.pipeSet && sigaction(SIGPIPE, &ignore, &process.pipeBefore) == 0) {
    process.pipeSet = true;
  }
}

void ProcessHookSignals() {
  HookHangup();
}

void ProcessEnd() {
  if (process.hangupHooked) sigaction(SIGHUP, &process.hangupBefore, nullptr);
  if (process.pipeSet) sigaction(SIGPIPE, &process.pipeBefore, nullptr);
  process = Process{};
}

StderrCapture BeginStderrCapture() {
  StderrCapture capture;
  std::fflush(stderr);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return capture;
  fcntl(ends[1], F_SETPIPE_SZ, kCaptureBytes);
  capture.savedFd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (capture.savedFd < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
    if (capture.savedFd >= 0) close(capture.savedFd);
    close(ends[0]);
    close(ends[1]);
    return StderrCapture{};
  }
  close(ends[1]);
  capture.readFd = ends[0];
  return capture;
}

void EndStderrCapture(StderrCapture& capture, char* firstLine, size_t size) {
  if (size > 0) firstLine[0] = '\0';
  if (capture.readFd < 0) return;
  std::fflush(stderr);
  std::clearerr(stderr);  // writes the full pipe refused marked the stream
  dup2(capture.savedFd, STDERR_FILENO);
  close(capture.savedFd);
  // The first line is at the front of the pipe; the rest goes with it.
  size_t have = 0;
  while (size > 0 && have + 1 < size) {
    const ssize_t got = read(capture.readFd, firstLine + have, size - 1 - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  if (size > 0) {
    firstLine[have] = '\0';
    firstLine[std::strcspn(firstLine, "\r\n")] = '\0';
  }
  close(capture.readFd);
  capture = StderrCapture{};
}
