// Child processes for the tests that run real programs (POSIX only): start
// one with an environment of its own and its standard error captured in a
// file, signal it, wait for it with a timeout, kill it. Nothing here knows
// about a display, so the X and the Wayland tests share it.
//
//   child::Program program;
//   child::Launch(executable, workDir, stderrPath, &program, {"WAYLAND_DISPLAY=wayland-1"});
//   ...
//   int status = child::WaitForExit(&program, 5000);  // 0 after a normal end
//   std::string said = child::ReadTextFile(stderrPath);
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace child {

// A started program. `pid` is -1 once it has been waited for.
struct Program {
  pid_t pid = -1;
  std::string stderrPath;
};

// Exit statuses from WaitForExit other than a plain exit code (0 to 255).
inline constexpr int kExitTimedOut = -1;     // still running at the timeout; it was killed
inline constexpr int kExitSignalBase = 256;  // killed by signal n: kExitSignalBase + n

// The standard streams of a started program other than the usual ones
// (see Launch): some of descriptors 0 to 2 closed, or one of them on a
// descriptor of ours (e.g. an end of a pipe). `fd3`, when set, is a
// descriptor of ours the program gets as its descriptor 3 (e.g. the pipe
// Xvfb writes its display number to).
struct Streams {
  std::vector<int> closed;
  int stdinFd = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
  int fd3 = -1;
};

// Starts `executable` with posix_spawn in `workDir`, its standard error
// written to `stderrPath` (created or truncated), standard input and output
// on /dev/null (or as `streams` says), and this process's environment with
// `extraEnv` entries ("NAME=value") added or replacing those of the same
// name. Returns false with a message on stderr when the spawn fails.
bool Launch(const std::string& executable, const std::string& workDir,
            const std::string& stderrPath, Program* program,
            const std::vector<std::string>& extraEnv = {}, const Streams& streams = {});
// Launch with a command line: `args` (args[0] looked up in PATH), e.g. a
// shell that sets a limit and then runs the program under test.
bool LaunchArgs(const std::vector<std::string>& args, const std::string& workDir,
                const std::string& stderrPath, Program* program,
                const std::vector<std::string>& extraEnv = {}, const Streams& streams = {});
// Starts a program the tests need beside the one under test (a window
// manager, an X server, a virtual keyboard): `args`, args[0] looked up in
// PATH, in this process's folder and environment, all three standard
// streams on /dev/null (or as `streams` says). Returns false with a message
// on stderr when the spawn fails.
bool StartHelper(const std::vector<std::string>& args, Program* program,
                 const Streams& streams = {});
// Asks a program to end with SIGTERM, kills it when it is still running
// after `timeoutMs`, and reaps it. Does nothing when it has ended already.
void Stop(Program* program, int timeoutMs);
// Waits up to `timeoutMs` for the program to end and returns its exit code
// (0 to 255), kExitSignalBase + signal when a signal ended it, or
// kExitTimedOut after killing it with SIGKILL when it was still running.
int WaitForExit(Program* program, int timeoutMs);
// True while the program has not ended (and has not been waited for).
bool IsRunning(const Program& program);
// Sends a signal to a running program (no-op when it has been waited for).
void Signal(const Program& program, int signal);
// Kills a program that is still running and reaps it; for clean-up after a
// failed test. Does nothing when it has ended already.
void Kill(Program* program);
// "exit 0", "signal 9", "timed out (killed)": for test messages.
std::string DescribeExit(int status);
// The whole content of a small text file, e.g. the captured stderr ("" if unreadable).
std::string ReadTextFile(const std::string& path);

// Sets or unsets (value null) an environment variable of this process, which
// the programs it starts inherit, for the life of the object; then puts back
// what was there before.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  const char* name;
  std::string saved;
  bool had = false;
};

}  // namespace child
