// The process around the kit: the standard descriptors, the signals that
// must end the program cleanly or not at all, and the capture of what
// libraries print on standard error.
#pragma once

#include <cstddef>

// First in InitKit: closed descriptors 0-2 opened on /dev/null, SIGPIPE
// ignored, and SIGINT, SIGTERM and SIGHUP made to mark a quit.
void ProcessPrepare();
// Whether one of those signals came since InitKit.
bool ProcessQuitSignalled();
// EndKit: the signals as they were before InitKit. Descriptors opened on
// /dev/null stay open: closed again, the next file the program opened
// would take their numbers.
void ProcessEnd();

// Some libraries print their own complaints on standard error (libspng
// never, Xlib when the display refuses us, libwayland). Their output is
// caught between these two calls, so that a failure shows as the kit's one
// line; EndStderrCapture returns the first line caught (empty when none),
// for the kit's line to quote. A capture holds a few kilobytes at most: the
// rest of a flood is dropped, and no writer ever blocks.
//
// Whatever ends the process while a capture is in place (a library's own
// exit, the kit ending at once) still leaves its lines on standard error:
// the capture is undone at exit, and what it caught passed on.
struct StderrCapture {
  int savedFd = -1;
  int readFd = -1;  // the pipe standard error writes into meanwhile
};
StderrCapture BeginStderrCapture();
void EndStderrCapture(StderrCapture& capture, char* firstLine, size_t size);

// Standard error put back and what a capture in place caught passed on,
// before a line that must reach it (the display lost from under a library).
// Safe in a signal handler.
void ProcessPassOnCapture();
// Ends the process now with `status`, without the shutdown that would talk
// to a display that is gone: a capture passed on, standard error flushed.
[[noreturn]] void ProcessEndAtOnce(int status);

// Whether the process is out of file descriptors: fewer than it takes to
// open a display (its connection, the authority file, the libraries' own)
// can be had now. A failed open has closed what it opened, so one free
// descriptor does not mean there was enough.
bool ProcessOutOfDescriptors();
// Whether `count` more descriptors (32 at most) can be had now: false only
// when the process's limit is reached before them.
bool ProcessHasFreeDescriptors(int count);
