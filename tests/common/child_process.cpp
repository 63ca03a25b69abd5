// Starting, signalling and waiting for child processes; see child_process.h.
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "timing.h"

// This process's environment, the base Spawn copies for each child.
extern char** environ;

namespace child {

namespace {

constexpr int kPollMs = 20;  // between two looks at a running process

// The one spawner behind Launch and StartHelper: `args` in `workDir` (this
// process's folder when empty), with this process's environment plus
// `extraEnv`, standard input and output on /dev/null, standard error written
// to `stderrPath`, descriptors as `streams` says. args[0] is looked up in
// PATH when `searchPath` is set and it holds no slash.
bool Spawn(const std::vector<std::string>& args, bool searchPath, const std::string& workDir,
           const std::string& stderrPath, const std::vector<std::string>& extraEnv,
           const Streams& streams, Program* program) {
  // The environment: ours, with the extra entries replacing same-named ones.
  std::vector<std::string> env;
  // Each inherited entry is kept unless an extra has the same name, the text before its first '=';
  // e.g. extra "DISPLAY=:5" drops inherited "DISPLAY=:0".
  for (char** entry = environ; *entry; ++entry) {
    const std::string current = *entry;
    const std::string name = current.substr(0, current.find('='));
    bool replaced = false;
    for (const std::string& extra : extraEnv) {
      if (extra.substr(0, extra.find('=')) == name) replaced = true;
    }
    if (!replaced) env.push_back(current);
  }
  // Extras follow the kept entries in the order given; two extras with one name are both passed
  // on.
  for (const std::string& extra : extraEnv) env.push_back(extra);
  // These pointers point into `env`'s strings, so `env` must stay unchanged until the spawn below.
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 0 is the caller's descriptor when one is given, else /dev/null; descriptor 1 below
  // works the same way.
  if (streams.stdinFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.stdinFd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (streams.stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.stdoutFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  // Standard error goes to stderrPath, created or truncated with mode 0644, unless a descriptor is
  // given; StartHelper passes /dev/null as the path.
  if (streams.stderrFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, streams.stderrFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  if (streams.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, streams.fd3, 3);
  // File actions run in the order added, so these closes happen after every redirection above.
  for (int fd : streams.closed) posix_spawn_file_actions_addclose(&actions, fd);
  if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

  // argv needs mutable char pointers, so they point into a copy of args rather than the caller's
  // strings.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Both calls return an error number rather than setting errno, which is why strerror takes
  // `error` below.
  const int error = searchPath
                        ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                        : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  // Destroyed on both paths once the spawn has used it.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    std::fprintf(stderr, "child_process: cannot start %s%s%s: %s\n", args[0].c_str(),
                 workDir.empty() ? "" : " in ", workDir.c_str(), std::strerror(error));
    return false;
  }
  program->pid = pid;
  program->stderrPath = stderrPath;
  return true;
}

}  // namespace

bool LaunchArgs(const std::vector<std::string>& args, const std::string& workDir,
                const std::string& stderrPath, Program* program,
                const std::vector<std::string>& extraEnv, const Streams& streams) {
  return Spawn(args, true, workDir, stderrPath, extraEnv, streams, program);
}

bool Launch(const std::string& executable, const std::string& workDir,
            const std::string& stderrPath, Program* program,
            const std::vector<std::string>& extraEnv, const Streams& streams) {
  return Spawn({executable}, false, workDir, stderrPath, extraEnv, streams, program);
}

bool StartHelper(const std::vector<std::string>& args, Program* program, const Streams& streams) {
  // Standard error reaches /dev/null through Spawn's stderr path, the same route Launch uses for
  // its file.
  return Spawn(args, true, "", "/dev/null", {}, streams, program);
}

void Stop(Program* program, int timeoutMs) {
  if (program->pid <= 0) return;
  kill(program->pid, SIGTERM);
  WaitForExit(program, timeoutMs);  // kills it when still running
}

int WaitForExit(Program* program, int timeoutMs) {
  if (program->pid <= 0) return kExitTimedOut;
  // Polls every kPollMs until the child is reaped or the deadline passes: a timeout of 5000 allows
  // about 250 looks.
  const int64_t deadline = timing::NowMs() + timeoutMs;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(program->pid, &status, WNOHANG);
    if (done == program->pid) break;
    // A waitpid error is handled like a timeout: Kill, then kExitTimedOut.
    if (done < 0 || timing::NowMs() >= deadline) {
      Kill(program);
      return kExitTimedOut;
    }
    timing::SleepMs(kPollMs);
  }
  program->pid = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kExitSignalBase + WTERMSIG(status);
  return kExitTimedOut;
}

bool IsRunning(const Program& program) {
  if (program.pid <= 0) return false;
  // WNOWAIT leaves an ended child to be reaped by WaitForExit.
  siginfo_t info{};
  // A failing waitid, e.g. for a pid that is not our child, counts as not running.
  if (waitid(P_PID, static_cast<id_t>(program.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return false;
  }
  // With WNOHANG, si_pid stays 0 while the child still runs, which is why `info` starts zeroed.
  return info.si_pid == 0;
}

void Signal(const Program& program, int signal) {
  if (program.pid > 0) kill(program.pid, signal);
}

void Kill(Program* program) {
  if (program->pid <= 0) return;
  kill(program->pid, SIGKILL);
  int status = 0;
  // Waits with no timeout for the killed child, so it leaves no zombie.
  waitpid(program->pid, &status, 0);
  program->pid = -1;
}

std::string DescribeExit(int status) {
  if (status == kExitTimedOut) return "timed out (killed)";
  // 256 + n reads as signal n, e.g. 265 as "signal 9"; 0 to 255 read as exit codes.
  if (status >= kExitSignalBase) return "signal " + std::to_string(status - kExitSignalBase);
  return "exit " + std::to_string(status);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name(name) {
  // Keeps any old value for the destructor; `name` is only pointed to, so the caller's string must
  // outlive the object.
  if (const char* old = std::getenv(name)) saved = old, had = true;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had) {
    setenv(name, saved.c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace child
