/*
 * Reads, replaces and appends to data files with plain system calls. Replacing goes through a
 * temporary file beside the old one, which is filled, flushed and closed before a rename puts it
 * in place; until then the old file is untouched. writeWhole uses one fixed temporary name,
 * writeWholeOwnBy a random one, and removeUnfinished clears random ones left beside hashed names.
 * Reads and writes start again when a signal interrupts them.
 */
#include "app/files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "certs/certs.h"
#include "sys/fd.h"

namespace app {
namespace {

constexpr mode_t kDirMode = 0755;
constexpr mode_t kFileMode = 0644;

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives an empty string, which callers take as
// no directory to create.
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
    // write may take only part of the bytes; the loop goes on with the rest.
    text.remove_prefix(size_t(n));
  }
  return true;
}

bool writeFile(const std::string& path, std::string_view text, bool sync) {
  if (std::string dir = parentOf(path); !dir.empty() && !makeDirs(dir)) return false;
  sys::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
  if (!fd.valid() || !writeAll(fd.get(), text)) return false;
  if (sync && ::fsync(fd.get()) != 0) return false;
  // Closed by hand after release, so that an error from close counts as a failed write and the
  // destructor does not close the descriptor again.
  return ::close(fd.release()) == 0;
}

}  // namespace

std::string nameOf(std::string_view address) {
  certs::InitCrypto();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(address.data(), address.size(), digest, &n, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name;
  for (unsigned int i = 0; i < n; ++i) {
    // Two digits a byte, high half first: 0xA7 gives "a7", so SHA-1's 20 bytes make 40 characters.
    name += kHex[digest[i] >> 4];
    name += kHex[digest[i] & 15];
  }
  return name;
}

Loaded loadData(const std::string& path, size_t limit) {
  Loaded l;
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) {
    l.error = errno;
    l.state = errno == ENOENT || errno == ENOTDIR ? Read::Missing : Read::Unreadable;
    return l;
  }
  char buf[65536];
  // One byte past the limit tells a file of exactly the limit from a longer one.
  const size_t want = limit + 1;
  // With a limit of 4, up to 5 bytes are read: a 4-byte file stops at 4 and is Whole; a longer one
  // reaches 5, is Cut and loses the extra byte.
  while (l.text.size() < want) {
    ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, want - l.text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      l.error = errno;
      l.text.clear();
      l.state = Read::Unreadable;
      return l;
    }
    if (n == 0) break;
    l.text.append(buf, size_t(n));
  }
  l.state = l.text.size() <= limit ? Read::Whole : Read::Cut;
  if (l.state == Read::Cut) l.text.resize(limit);
  return l;
}

std::optional<std::string> readData(const std::string& path, size_t limit, bool* whole) {
  Loaded l = loadData(path, limit);
  if (l.state == Read::Missing || l.state == Read::Unreadable) return std::nullopt;
  if (whole != nullptr) *whole = l.state == Read::Whole;
  return std::move(l.text);
}

std::optional<Tail> readTail(const std::string& path, size_t limit) {
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  Tail t;
  t.size = uint64_t(st.st_size);
  // A 10-byte file with a limit of 4 is read from offset 6, one within the limit from 0.
  const uint64_t from = t.size > limit ? t.size - limit : 0;
  t.text.resize(size_t(t.size - from));
  size_t got = 0;
  while (got < t.text.size()) {
    ssize_t n = ::pread(fd.get(), t.text.data() + got, t.text.size() - got, off_t(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += size_t(n);
  }
  // The file may have shrunk since fstat: text keeps only the bytes read, while size stays what
  // fstat said.
  t.text.resize(got);
  return t;
}

bool makeDirs(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Parents come first. The recursion ends at a path that exists, at a relative path's first part
  // (no parent) or at "/", its own parent.
  if (std::string parent = parentOf(dir); !parent.empty() && parent != dir && !makeDirs(parent)) {
    return false;
  }
  // EEXIST: someone else may have made it between the stat and the mkdir.
  return ::mkdir(dir.c_str(), kDirMode) == 0 || errno == EEXIST;
}

bool writeWhole(const std::string& path, std::string_view text) {
  const std::string tmp = path + ".tmp";
  if (writeFile(tmp, text, true) && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  const int why = errno;
  ::unlink(tmp.c_str());  // a full disk leaves no half file behind
  errno = why;
  return false;
}

bool writeWholeOwn(const std::string& path, std::string_view text) {
  return writeWholeOwnBy(
      path, [text](const std::function<bool(std::string_view)>& write) { return write(text); });
}

bool writeWholeOwnBy(
    const std::string& path,
    const std::function<bool(const std::function<bool(std::string_view)>&)>& fill) {
  std::string tmp = path + ".XXXXXX";
  sys::Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  errno = 0;
  // mkostemp makes the file readable by its owner alone, so the usual mode is set before the
  // rename. The chain stops at its first failure, which leaves errno as that step set it.
  const bool ok = ::fchmod(fd.get(), kFileMode) == 0 &&
                  fill([&fd](std::string_view piece) { return writeAll(fd.get(), piece); }) &&
                  ::fsync(fd.get()) == 0 && ::close(fd.release()) == 0;
  // errno was cleared above, so 0 here means that fill gave up without a system call failing.
  if (!ok && errno == 0) errno = EFBIG;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
  const int err = errno;  // the caller's to report, not the clean-up's
  ::unlink(tmp.c_str());
  errno = err;
  return false;
}

bool unfinishedName(std::string_view name, std::initializer_list<std::string_view> exts) {
  constexpr size_t kHex = 40, kSuffix = 7;  // SHA-1 in hexadecimal; ".XXXXXX"
  if (name.size() < kHex + kSuffix ||
      name.substr(0, kHex).find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return false;
  }
  const std::string_view suffix = name.substr(name.size() - kSuffix);
  if (suffix[0] != '.' || !std::all_of(suffix.begin() + 1, suffix.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      })) {
    return false;
  }
  // "<40 digits>.json.a1B2c3" has 52 characters, so the middle is 52 - 40 - 7 = 5 long: ".json".
  // The extensions are therefore given with their dot.
  const std::string_view ext = name.substr(kHex, name.size() - kHex - kSuffix);
  return std::find(exts.begin(), exts.end(), ext) != exts.end();
}

void removeUnfinished(const std::string& dir, std::initializer_list<std::string_view> exts) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // One file's error goes to bad and does not end the walk; an error in ec does.
    std::error_code bad;
    if (unfinishedName(it->path().filename().string(), exts) && it->is_regular_file(bad)) {
      std::filesystem::remove(it->path(), bad);
    }
  }
}

bool appendData(const std::string& path, std::string_view text) {
  if (std::string dir = parentOf(path); !dir.empty() && !makeDirs(dir)) return false;
  // O_APPEND: the record goes at the end even if someone else wrote meanwhile.
  sys::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
  std::string record;
  if (char last = 0;
      st.st_size > 0 && ::pread(fd.get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
    // The first break ends the cut line, the second makes the blank one.
    record = "\n\n";
  }
  record += text;
  if (writeAll(fd.get(), record) && ::fsync(fd.get()) == 0) return ::close(fd.release()) == 0;
  // Half a record would glue the next one to it: the file goes back to its old end.
  (void)!::ftruncate(fd.get(), st.st_size);
  return false;
}

}  // namespace app
