/*
 * Makes, keeps and compares the secret shared with the tablet. LoadToken prefers the token already
 * in the file, so the address stored on the tablet goes on working after a restart; otherwise it
 * makes one and puts it in place through a temporary file and a rename.
 */
#include "cmd/renderer/token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cmd/renderer/log.h"

namespace renderer {
namespace {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(kSpace);
  // Text of white space alone must end here, as npos would make substr throw.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace

std::string MakeToken() {
  unsigned char bytes[12];
  if (::getentropy(bytes, sizeof bytes) != 0) {
    // The secure source is part of the system; without it no token can be trusted.
    std::perror("getentropy");
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first, so byte 0xa7 becomes "a7".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::filesystem::path TokenPath() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as none; the path is then relative to the working directory.
  if (home == nullptr || *home == '\0') return std::filesystem::path(kTokenFile);
  return std::filesystem::path(home) / kTokenFile;
}

std::string LoadToken(const std::filesystem::path& file) {
  if (std::ifstream in(file, std::ios::binary); in) {
    std::ostringstream content;
    content << in.rdbuf();
    std::string kept(trimSpace(content.str()));
    // A shorter token, or an empty file, falls through and is replaced by a fresh one.
    if (kept.size() >= kMinTokenLength) {
      // The token is a password: a file others may read is made the owner's alone.
      struct stat st {};
      // 077 covers the group's and others' bits: mode 0644 leaves 044 and is tightened, 0600
      // leaves 0.
      if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        if (::chmod(file.c_str(), 0600) == 0) {
          Log("made " + file.string() + " readable by its owner only (it holds the token)");
        } else {
          Log("warning: others can read " + file.string() +
              ", which holds the token, and it cannot be changed: " + std::strerror(errno));
        }
      }
      return kept;
    }
  }
  std::string token = MakeToken();
  // Written whole with owner-only permissions from the start.
  std::FILE* f = nullptr;
  std::error_code ec;
  // O_EXCL below refuses an existing file, so a leftover from an interrupted write would block
  // each later one.
  std::filesystem::remove(file.string() + ".tmp", ec);
  if (int fd =
          ::open((file.string() + ".tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      fd >= 0) {
    f = ::fdopen(fd, "w");
    if (f == nullptr) ::close(fd);
  }
  if (f != nullptr) {
    bool ok = std::fputs((token + "\n").c_str(), f) >= 0;
    // fclose comes first in the expression so that it runs even after a failed fputs; it also
    // reports errors of the buffered write.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
      // The rename replaces the file in one step, so a reader finds the old content or the whole
      // new token.
      std::filesystem::rename(file.string() + ".tmp", file, ec);
    }
  }
  return token;
}

bool TokenEquals(std::string_view got, std::string_view want) {
  if (got.size() != want.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // Differences are gathered with OR instead of returning at the first one, which keeps the time
    // independent of its position.
    diff |= static_cast<unsigned char>(got[i] ^ want[i]);
  }
  return diff == 0;
}

}  // namespace renderer
