// A small file written whole: to a temporary name of its own beside it,
// flushed to the disk, then moved over the file, so that a reader (or the
// next start after a crash) sees the old content or the new one, never half.
// The temporary file is created with the final permissions from the start,
// so a secret never lies in a file others may read, not even for a moment.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include "sys/fd.h"

namespace sys {

inline std::expected<void, std::error_code> WriteWhole(const std::string& path,
                                                       std::string_view text, mode_t mode) {
  auto failure = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
  // The process id keeps two programs writing the same file apart; within
  // one program the file's owner writes it under its own lock.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd.valid()) return failure();
  // An older file of that name kept its own mode through O_CREAT.
  if (::fchmod(fd.get(), mode) != 0) {
    auto e = failure();
    ::unlink(tmp.c_str());
    return e;
  }
  while (!text.empty()) {
    ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      auto e = failure();
      ::unlink(tmp.c_str());
      return e;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0 ||
      ::rename(tmp.c_str(), path.c_str()) != 0) {
    auto e = failure();
    ::unlink(tmp.c_str());
    return e;
  }
  return {};
}

}  // namespace sys
