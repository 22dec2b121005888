/*
 * Formats durations for log messages and writes each message to standard error behind a local
 * timestamp.
 */
#include "cmd/renderer/log.h"

#include <cstdio>
#include <ctime>

namespace renderer {

std::string FormatDuration(std::chrono::nanoseconds d) {
  // Adding half a tenth rounds to the nearest tenth before the split, so 59.96s becomes 600 tenths
  // and prints as "1m0s", not "60s".
  long long tenths = (d.count() + 50'000'000) / 100'000'000;
  long long h = tenths / 36000, m = tenths / 600 % 60, s = tenths / 10 % 60, t = tenths % 10;
  std::string out;
  if (h > 0) out += std::to_string(h) + "h";
  if (h > 0 || m > 0) out += std::to_string(m) + "m";
  out += std::to_string(s);
  if (t > 0) {
    out += '.';
    out += std::to_string(t);
  }
  return out + "s";
}

void Log(const std::string& line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

}  // namespace renderer
