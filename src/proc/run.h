// Child processes under a deadline, with their standard output captured.
#pragma once

#include <chrono>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace proc {

struct RunOptions {
  std::chrono::milliseconds timeout{60000};
  std::stop_token stop;        // a stop request ends the run like the deadline
  bool searchPath = false;     // look the program up on PATH when it has no slash
  bool captureStderr = false;  // else standard error goes to /dev/null
};

// How a run ended.
enum class End {
  Ok,          // exit status 0
  Failed,      // another exit status, or a signal
  NotStarted,  // no pipe, or the program could not be started
  Deadline,    // killed at the deadline
  Stopped,     // killed at a stop request
};

struct RunResult {
  std::string out;     // everything written on standard output, also by a failed run
  std::string errOut;  // standard error, when captured
  End end = End::Ok;
  std::string error;  // what went wrong in words; empty for End::Ok
};

// Runs program with args (argv[0] is the program itself) in a process group
// of its own, never through a shell; standard input and standard error are
// /dev/null unless captured. At the deadline or a stop request the whole group is killed, so
// that helpers the program started go too; the group is also swept when the
// program itself ends.
RunResult Run(const std::string& program, std::span<const std::string> args,
              const RunOptions& options);

// Kills the process group of every run under way, at once: for a program that
// ends without waiting for its runs to notice their stop requests.
void KillAll();

}  // namespace proc
