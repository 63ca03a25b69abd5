// The process around the kit (see process.h).
#include "unix/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The most a capture holds: one page of pipe buffer. What a library prints
// beyond that is dropped (the writes fail at once rather than block).
constexpr int kCaptureBytes = 4096;

struct Process {
  bool quitHooked[3] = {};  // SIGINT, SIGTERM, SIGHUP, as kQuitSignals
  struct sigaction quitBefore[3] {};
  bool pipeSet = false;
  struct sigaction pipeBefore {};
};

Process process;

// The capture in place, if any: whatever ends the process meanwhile (a
// library calling exit, the kit ending at once) first puts standard error
// back and passes on what was caught. Lives outside Process: ProcessEnd
// does not end a capture.
StderrCapture active;
bool passOnAtExit = false;  // registered with atexit once

// Standard error back where it was, and what the capture holds written to
// it: only calls safe anywhere (an X error handler, another thread).
void PassOnCapture() {
  const StderrCapture capture = active;
  active = StderrCapture{};
  if (capture.readFd < 0) return;
  dup2(capture.savedFd, STDERR_FILENO);
  char bytes[512];
  for (ssize_t got; (got = read(capture.readFd, bytes, sizeof bytes)) > 0;) {
    if (write(STDERR_FILENO, bytes, static_cast<size_t>(got)) < 0) break;
  }
}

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

// SIGINT, SIGTERM and SIGHUP (the terminal that started the program has
// gone) end the program through its normal shutdown: from InitKit's first
// step on, each only marks a quit, which ProcessMessage reports as the
// window's closing would. Hooked before SDL starts, so that no moment of
// the start-up is left to the default action (SDL, finding them handled,
// installs no handlers of its own). A signal the caller ignores (nohup) or
// handles itself is left as it is.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t quitSignalled = 0;

void OnQuitSignal(int) { quitSignalled = 1; }

void HookQuitSignals() {
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    struct sigaction current {};
    if (process.quitHooked[i] || sigaction(kQuitSignals[i], nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(kQuitSignals[i], &action, &process.quitBefore[i]) == 0) {
      process.quitHooked[i] = true;
    }
  }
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
  HookQuitSignals();
  if (!passOnAtExit) passOnAtExit = std::atexit(PassOnCapture) == 0;
}

bool ProcessQuitSignalled() { return quitSignalled != 0; }

void ProcessEnd() {
  for (size_t i = 0; i < std::size(kQuitSignals); ++i) {
    if (process.quitHooked[i]) sigaction(kQuitSignals[i], &process.quitBefore[i], nullptr);
  }
  quitSignalled = 0;
  if (process.pipeSet) sigaction(SIGPIPE, &process.pipeBefore, nullptr);
  process = Process{};
}

void ProcessEndAtOnce(int status) {
  PassOnCapture();
  std::fflush(stderr);
  _exit(status);
}

void ProcessPassOnCapture() {
  PassOnCapture();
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
  active = capture;
  return capture;
}

void EndStderrCapture(StderrCapture& capture, char* firstLine, size_t size) {
  if (size > 0) firstLine[0] = '\0';
  if (capture.readFd < 0) return;
  active = StderrCapture{};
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

bool ProcessHasFreeDescriptors(int count) {
  constexpr int kMostProbed = 32;
  int probes[kMostProbed];
  int got = 0;
  if (count > kMostProbed) count = kMostProbed;
  for (; got < count; ++got) {
    probes[got] = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (probes[got] < 0) break;
  }
  const bool exhausted = got < count && errno == EMFILE;
  for (int i = 0; i < got; ++i) close(probes[i]);
  return !exhausted;
}

bool ProcessOutOfDescriptors() {
  constexpr int kDescriptorsToOpenADisplay = 4;
  return !ProcessHasFreeDescriptors(kDescriptorsToOpenADisplay);
}
