// Shared by the feed tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace feed::testing {

// A moment as RFC 3339 in UTC ("2006-01-02T15:04:05Z"), "-" for 0 (unknown).
inline std::string iso(int64_t t) {
  if (t == 0) return "-";
  const time_t s = time_t(t);
  tm u{};
  gmtime_r(&s, &u);
  char out[32];
  strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &u);
  return out;
}

}  // namespace feed::testing
