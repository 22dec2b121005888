// Process checks for tests that kill process groups.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace testing_support {

// Whether the process has ended: no longer there, or a zombie that its new
// parent has not reaped yet.
inline bool gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

}  // namespace testing_support
