/*
 * Runs one child program at a time per call and waits for it on the calling thread, with no helper
 * thread. Run sets up the pipes, spawns the child as leader of a new process group, then loops
 * over three things: has it exited, is time up or a stop requested, is there output to drain. Each
 * live group also sits in a mutex-guarded registry, the only state shared between calls, so that
 * KillAll can reach runs on other threads.
 */
#include "proc/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "sys/fd.h"

extern char** environ;

namespace proc {
namespace {

using sys::Fd;

// Reads what is available without blocking; false at end of file.
bool drain(int fd, std::string& out) {
  char buf[65536];
  for (;;) {
    // Needs a non-blocking descriptor: on a blocking one this would hang while any helper still
    // held the write end.
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0;  // EAGAIN: more may come; 0: end of file
  }
}

// The process groups of the runs under way, for KillAll.
struct Groups {
  std::mutex mu;
  // Holds child pids, which double as group ids because each child is spawned with process group
  // 0.
  std::set<pid_t> running;
};

Groups& groups() {
  static Groups* g = new Groups();  // never destroyed: KillAll may run while the program ends
  return *g;
}

// Keeps a run's group in the registry while the run is under way.
class Registered {
 public:
  explicit Registered(pid_t pid) : pid_(pid) {
    std::lock_guard lock(groups().mu);
    groups().running.insert(pid_);
  }
  ~Registered() {
    std::lock_guard lock(groups().mu);
    groups().running.erase(pid_);
  }
  Registered(const Registered&) = delete;
  Registered& operator=(const Registered&) = delete;

 private:
  pid_t pid_;
};

// An empty string means exit status 0, and Run relies on that to choose between Ok and Failed. A
// program that exits with 3 gives "exit status 3".
std::string describeStatus(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return code == 0 ? std::string() : "exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(status)) return std::string("signal: ") + ::strsignal(WTERMSIG(status));
  return "unknown status " + std::to_string(status);
}

}  // namespace

RunResult Run(const std::string& program, std::span<const std::string> args,
              const RunOptions& options) {
  RunResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.end = End::NotStarted;
    result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  Fd readEnd(pipeFds[0]);
  Fd writeEnd(pipeFds[1]);
  Fd errRead, errWrite;
  if (options.captureStderr) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
      result.end = End::NotStarted;
      result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
      return result;
    }
    errRead = Fd(pipeFds[0]);
    errWrite = Fd(pipeFds[1]);
  }

  // The child performs these in order. The pipe ends are close-on-exec, but dup2 clears that flag
  // on the copy, so the program keeps the pipe only as descriptor 1 (and 2 when captured).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  if (options.captureStderr) {
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Blocked and ignored signals survive exec, so without this reset the program could start deaf
  // to signals this process blocks or ignores.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // The pointers borrow from program and args, which stay alive through the spawn call; the null
  // entry ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  int rc = options.searchPath
               ? ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
               : ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number itself, so rc is used here and not errno.
  if (rc != 0) {
    result.end = End::NotStarted;
    result.error = "cannot start " + program + ": " + std::strerror(rc);
    return result;
  }
  const Registered registered(pid);
  writeEnd.reset();  // only the child writes now, so its exit can end the pipe
  errWrite.reset();
  ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);
  if (errRead.get() >= 0) ::fcntl(errRead.get(), F_SETFL, O_NONBLOCK);
  // A pidfd wakes the wait as soon as the program ends, even while helpers it
  // left behind keep the pipe open. Kernels without one fall back to polling.
  Fd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  // A steady clock, so setting the system time neither shortens nor stretches the run.
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  bool pipeOpen = true;
  bool errOpen = errRead.get() >= 0;
  // A stream at end of file is never read again, and its poll entry becomes -1, which poll
  // ignores. Otherwise the hang-up would wake every poll at once and the loop would spin.
  auto drainAll = [&] {
    if (pipeOpen) pipeOpen = drain(readEnd.get(), result.out);
    if (errOpen) errOpen = drain(errRead.get(), result.errOut);
  };
  int status = 0;
  for (;;) {
    // Checked before the deadline, so a program that has already ended reports its own status even
    // if time has run out meanwhile.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // Output written just before the exit can still be in the pipe; this last read collects it.
      drainAll();
      ::kill(-pid, SIGKILL);  // sweep any helpers left in the group
      result.error = describeStatus(status);
      result.end = result.error.empty() ? End::Ok : End::Failed;
      return result;
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline || options.stop.stop_requested()) {
      ::kill(-pid, SIGKILL);
      // Reaps the killed child so that no zombie stays behind; a signal arriving here only
      // restarts the wait.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      drainAll();
      // When both hold, the deadline wins over the stop request.
      const bool late = now >= deadline;
      result.end = late ? End::Deadline : End::Stopped;
      result.error = late ? "killed at the deadline" : "stopped";
      return result;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // left is cut to whole milliseconds, so 0.4 ms becomes 0 and the added 1 keeps poll from
    // spinning until the deadline. The cap bounds how long a stop request goes unnoticed: 250 ms
    // with a pidfd, 20 ms without, where the exit too is found only by waking up.
    int wait = static_cast<int>(std::min<long long>(left + 1, pidFd.get() >= 0 ? 250 : 20));
    pollfd fds[3] = {{pipeOpen ? readEnd.get() : -1, POLLIN, 0},
                     {errOpen ? errRead.get() : -1, POLLIN, 0},
                     {pidFd.get(), POLLIN, 0}};
    if (::poll(fds, 3, wait) > 0) drainAll();
  }
}

// Only sends the signal: each Run still reaps its own child and returns its result. The lock keeps
// runs from joining or leaving the set during the loop.
void KillAll() {
  std::lock_guard lock(groups().mu);
  for (pid_t pid : groups().running) ::kill(-pid, SIGKILL);
}

}  // namespace proc
