// The process around the kit: the standard descriptors, the signals that
// must end the program cleanly or not at all, the capture of what libraries
// print on standard error, and three things asked of the X library itself
// (what a lost display connection does, the display's depth, and a wait on
// the display connection).
//
// The kit has no Xlib headers of its own: SDL loads the X library, and the
// few calls made here are looked up in that already loaded library by name.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace {

// The most a capture holds: one page of pipe buffer. What a library prints
// beyond that is dropped (the writes fail at once rather than block).
constexpr int kCaptureBytes = 4096;

// The X library as SDL loaded it; calls are looked up in it by name.
constexpr const char* kX11Library = "libX11.so.6";

using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);
using PendingEvents = int (*)(void* display);
using ConnectionNumber = int (*)(void* display);

struct Process {
  bool hangupHooked = false;
  struct sigaction hangupBefore {};
  IoErrorHandler ioErrorBefore = nullptr;  // Xlib's handler, which ends the process
  // SDL's X connection (the one the window and its events belong to), for
  // WaitOnDisplay; null on other video drivers.
  void* display = nullptr;
  int displayFd = -1;
  PendingEvents pending = nullptr;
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

void* X11Symbol(const char* name) {
  void* library = dlopen(kX11Library, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return nullptr;
  void* symbol = dlsym(library, name);
  dlclose(library);  // the reference RTLD_NOLOAD took; SDL's keeps it loaded
  return symbol;
}

// Xlib calls this when the display connection breaks (the X server ended or
// dropped us). Its own handler then prints its line and ends the process
// with status 1 at once; that stays, with the kit's line before it.
int OnDisplayLost(void* display) {
  KitError("lost the connection to the display (the X server has gone); ending at once");
  std::fflush(stderr);
  if (process.ioErrorBefore) return process.ioErrorBefore(display);
  _exit(1);
}

void HookDisplayLost() {
  const auto set = reinterpret_cast<SetIoErrorHandler>(X11Symbol("XSetIOErrorHandler"));
  if (!set) return;
  const IoErrorHandler before = set(OnDisplayLost);
  // Hooked again after a restart of the kit: keep the original to call.
  if (before != OnDisplayLost) process.ioErrorBefore = before;
}

void WatchDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  const auto pending = reinterpret_cast<PendingEvents>(X11Symbol("XPending"));
  const auto connection = reinterpret_cast<ConnectionNumber>(X11Symbol("XConnectionNumber"));
  if (!pending || !connection) return;
  process.display = info.info.x11.display;
  process.displayFd = connection(process.display);
  process.pending = pending;
}

}  // namespace

void ProcessPrepare() {
  ReopenStandardDescriptors();
  // A write to a pipe whose reader has gone (stderr into `| head`, a closed
  // terminal) fails with EPIPE instead of killing the program.
  signal(SIGPIPE, SIG_IGN);
}

void ProcessHook(const char* videoDriver, SDL_Window* window) {
  HookHangup();
  if (videoDriver && std::strcmp(videoDriver, "x11") == 0) {
    HookDisplayLost();
    WatchDisplay(window);
  }
}

void ProcessEnd() {
  if (process.hangupHooked) sigaction(SIGHUP, &process.hangupBefore, nullptr);
  process.hangupHooked = false;
  process.display = nullptr;
  process.displayFd = -1;
  process.pending = nullptr;
}

// SDL_WaitEvent on X11 is not used: whenever an event arrives while it
// sleeps, SDL sends its own window a wake-up message over a second X
// connection. The X server orders nothing between two connections, so when
// that event ends the program (Escape right after the focus came back), the
// window's destruction on the first connection can be carried out before
// the message on the second, which then fails with BadWindow; Xlib reads
// that error when SDL_Quit closes the second connection, and its default
// handler ends the process with status 1. Waiting here, on the window's own
// connection, sends nothing. XPending sends what is buffered (a repaint's
// last requests) and reads what has arrived: only with nothing queued in
// Xlib is the connection's descriptor the thing to sleep on. A signal
// (SIGTERM made into a quit by SDL) interrupts the poll; one that lands just
// before it is seen when the timeout ends.
bool WaitOnDisplay(int timeoutMs) {
  if (!process.display || process.displayFd < 0) return false;
  if (process.pending(process.display) > 0) return true;
  pollfd watch{process.displayFd, POLLIN, 0};
  poll(&watch, 1, timeoutMs);
  return true;
}

int DisplayDepth() {
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using DefaultScreen = int (*)(void*);
  using DefaultDepth = int (*)(void*, int);
  const auto open = reinterpret_cast<OpenDisplay>(X11Symbol("XOpenDisplay"));
  const auto close = reinterpret_cast<CloseDisplay>(X11Symbol("XCloseDisplay"));
  const auto screen = reinterpret_cast<DefaultScreen>(X11Symbol("XDefaultScreen"));
  const auto depth = reinterpret_cast<DefaultDepth>(X11Symbol("XDefaultDepth"));
  if (!open || !close || !screen || !depth) return 0;
  void* display = open(nullptr);
  if (!display) return 0;
  const int bits = depth(display, screen(display));
  close(display);
  return bits;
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
