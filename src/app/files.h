// The data directory's files: read whole with a limit, written whole.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Data files are small; a larger file is read up to this many bytes.
inline constexpr size_t kMaxDataFile = 4 << 20;

// The file's bytes (at most limit), or nothing when it cannot be read. With
// whole, whether the file ended within the limit.
std::optional<std::string> readData(const std::string& path, size_t limit = kMaxDataFile,
                                    bool* whole = nullptr);

// How reading a data file ended. A file that could not be read is never
// taken for an empty one: it is not whole, and what is written in its
// place would lose what it holds.
enum class Read {
  Missing,     // there is no such file
  Whole,       // read to its end
  Cut,         // larger than the limit: read up to it
  Unreadable,  // any other error (permissions, I/O): nothing read
};
struct Loaded {
  std::string text;
  Read state = Read::Missing;
  int error = 0;  // the errno of an unreadable file
};
Loaded loadData(const std::string& path, size_t limit = kMaxDataFile);

// The last bytes of a file (at most limit), and the file's size.
struct Tail {
  std::string text;
  uint64_t size = 0;
};
std::optional<Tail> readTail(const std::string& path, size_t limit);

// The file name the data directory keeps things of an address under: the
// SHA-1 of the address in hexadecimal.
std::string nameOf(std::string_view address);

// Creates a directory and its parents as needed, each rwxr-xr-x.
bool makeDirs(const std::string& dir);

// Writes text to path + ".tmp" (rw-r--r--), flushes it to the disk and moves
// it over path: whoever reads path sees the old text or the new one, whole.
// The file's directory is created first; on failure the temporary file goes.
bool writeWhole(const std::string& path, std::string_view text);

// Like writeWhole, through a temporary name of this writer's own (path and
// a random suffix), so that two writers of one file at once never move each
// other's half-written file into place; the temporary file goes on failure,
// errno saying why.
bool writeWholeOwn(const std::string& path, std::string_view text);

// Like writeWholeOwn, the text given in pieces: fill calls its argument
// with each piece, and a false from it (a failed write) or from fill ends
// the write, which then fails (errno EFBIG when nothing else says why).
bool writeWholeOwnBy(const std::string& path,
                     const std::function<bool(const std::function<bool(std::string_view)>&)>& fill);

// Whether name is a temporary name writeWholeOwnBy gave a file named by
// nameOf and one of the extensions: that name, a dot and six letters or
// digits ("<SHA-1>.json.a1B2c3").
bool unfinishedName(std::string_view name, std::initializer_list<std::string_view> exts);
// Removes from dir the files of such names, the writes that never ended
// (the program killed part way); other files are left alone.
void removeUnfinished(const std::string& dir, std::initializer_list<std::string_view> exts);

// Appends text to path in one write, creating the file (rw-r--r--) and its
// directory when missing. A file that does not end with a line break (a
// record cut short by a crash) gets a blank line first, so that the new
// record stands on its own; a write that fails part way is undone.
bool appendData(const std::string& path, std::string_view text);

}  // namespace app
