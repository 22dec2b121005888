/*
 * Writes time-stamped lines to standard error and renders text as a quoted, escaped string that
 * stays on one line.
 */
#include "cmd/reader/log.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace reader {

void Log(std::string_view line) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string out = stamp;
  out += line;
  out += '\n';
  // One write, so that lines of several threads never interleave.
  for (std::string_view rest = out; !rest.empty();) {
    ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    // An error drops the rest of the line; a short write goes round again with what remains.
    if (n <= 0) break;
    rest.remove_prefix(size_t(n));
  }
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so bytes from 0x80 up, as in UTF-8, are not negative and pass through unchanged;
  // 0x1B becomes \x1b.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace reader
