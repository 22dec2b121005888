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

// RunResult::error when the run was ended from outside.
inline constexpr std::string_view kKilledAtDeadline = "killed at the deadline";
inline constexpr std::string_view kStopped = "stopped";

struct RunResult {
  std::string out;     // everything written on standard output, also by a failed run
  std::string errOut;  // standard error, when captured
  std::string error;   // empty when the program exited with status 0
};

// Runs program with args (argv[0] is the program itself) in a process group
// of its own, never through a shell; standard input and standard error are
// /dev/null unless captured. At the deadline or a stop request the whole group is killed, so
// that helpers the program started go too; the group is also swept when the
// program itself ends.
RunResult Run(const std::string& program, std::span<const std::string> args,
              const RunOptions& options);

}  // namespace proc
