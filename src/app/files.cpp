#include "app/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sys/fd.h"

namespace app {
namespace {

constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(size_t(n));
  }
  return true;
}

bool writeFile(const std::string& path, std::string_view text, bool sync, int mode = O_TRUNC) {
  if (std::string dir = parentOf(path); !dir.empty() && !makeDirs(dir)) return false;
  sys::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | mode | O_CLOEXEC, kFileMode));
  if (!fd.valid() || !writeAll(fd.get(), text)) return false;
  if (sync && ::fsync(fd.get()) != 0) return false;
  return ::close(fd.release()) == 0;
}

}  // namespace

std::optional<std::string> readData(const std::string& path, size_t limit) {
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string out;
  char buf[65536];
  while (out.size() < limit) {
    ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, limit - out.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

bool makeDirs(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (std::string parent = parentOf(dir); !parent.empty() && parent != dir && !makeDirs(parent)) {
    return false;
  }
  return ::mkdir(dir.c_str(), kDirMode) == 0 || errno == EEXIST;
}

bool writeWhole(const std::string& path, std::string_view text) {
  const std::string tmp = path + ".tmp";
  return writeFile(tmp, text, true) && ::rename(tmp.c_str(), path.c_str()) == 0;
}

bool writeWholeOwn(const std::string& path, std::string_view text) {
  std::string tmp = path + ".XXXXXX";
  sys::Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  const bool ok =
      ::fchmod(fd.get(), kFileMode) == 0 && writeAll(fd.get(), text) && ::close(fd.release()) == 0;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool writeDirect(const std::string& path, std::string_view text) {
  return writeFile(path, text, false);
}

bool appendData(const std::string& path, std::string_view text) {
  // O_APPEND: the record goes at the end even if someone else wrote meanwhile.
  return writeFile(path, text, false, O_APPEND);
}

}  // namespace app
