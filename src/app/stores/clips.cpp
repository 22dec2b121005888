#include "app/stores/clips.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "app/files.h"
#include "page/text.h"
#include "sys/fd.h"

namespace app {
namespace {

constexpr std::string_view kRecordMark = "\n## ";

std::string oneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// A passage's line that reads as a record's first line ("## when | title")
// would end the passage there and start a record nobody saved. Such lines
// are written with a backslash before them, and any line already starting
// with backslashes before "##" gets one more, so that reading takes exactly
// one off and the passage comes back as written.
bool escaped(std::string_view line, size_t more) {
  const size_t slashes = line.find_first_not_of('\\');
  return slashes != std::string_view::npos && slashes >= more &&
         line.substr(slashes).starts_with("##");
}

std::string mapLines(std::string_view text, bool write) {
  std::string out;
  out.reserve(text.size());
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (write && escaped(line, 0)) {
      out += '\\';
      out += line;
    } else if (!write && escaped(line, 1)) {
      out += line.substr(1);
    } else {
      out += line;
    }
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<clipping> parseClippings(std::string_view content) {
  std::vector<clipping> out;
  std::string text(1, '\n');
  text += content;
  std::string_view rest = text;
  size_t at = rest.find(kRecordMark);
  while (at != std::string_view::npos) {
    rest.remove_prefix(at + kRecordMark.size());
    at = rest.find(kRecordMark);
    std::string_view piece = rest.substr(0, at);
    size_t first = piece.find('\n');
    size_t second = first == std::string_view::npos ? first : piece.find('\n', first + 1);
    if (second == std::string_view::npos) continue;  // a damaged record
    std::string_view header = piece.substr(0, first);
    clipping c;
    if (size_t bar = header.find(" | "); bar != std::string_view::npos) {
      c.when = page::Trim(header.substr(0, bar));
      c.title = page::Trim(header.substr(bar + 3));
    } else {
      c.when = page::Trim(header);
    }
    const std::string_view source = page::Trim(piece.substr(first + 1, second - first - 1));
    if (auto place = parsePlace(source)) {
      c.src = std::move(place->url);
      c.at = place->at;
      c.full = place->full;
    } else {
      // An address holds no tab: a damaged place still gives its address.
      c.src = page::Trim(source.substr(0, source.find('\t')));
    }
    c.text = mapLines(page::Trim(piece.substr(second + 1)), false);
    out.push_back(std::move(c));
  }
  return out;
}

std::string formatClipping(const clipping& c) {
  const std::string source =
      c.at && !c.src.empty() ? formatPlace({c.src, *c.at, c.full}) : oneLine(c.src);
  return "## " + c.when + " | " + oneLine(c.title) + "\n" + source + "\n" + mapLines(c.text, true) +
         "\n\n";
}

Loaded ClipStore::Load() const {
  // A byte tells whether it can be read; the clippings are read when shown.
  Loaded l = loadData(path_, 1);
  l.text = {};
  return l;
}

Stored ClipStore::Append(const clipping& c) {
  if (!appendData(path_, formatClipping(c))) return unwritten("clippings.txt");
  if (count_ >= 0) ++count_;
  return {};
}

Stored ClipStore::Remove(const clipping& c) {
  const Loaded l = loadData(path_);
  if (l.state == Read::Cut)
    return std::unexpected(StoreFault{"clippings.txt", StoreFault::What::TooLarge});
  if (l.state != Read::Whole)
    return std::unexpected(StoreFault{"clippings.txt", StoreFault::What::Unread, l.error});
  const std::string record = formatClipping(c);
  const size_t at = l.text.find(record);
  if (at == std::string::npos) return {};
  std::string text = l.text;
  text.erase(at, record.size());
  if (!writeWhole(path_, text)) return unwritten("clippings.txt", StoreFault::What::Unwritten);
  if (count_ > 0) --count_;
  return {};
}

std::vector<clipping> ClipStore::Newest(bool all) const {
  const size_t limit = all ? std::numeric_limits<size_t>::max() : kClipsPageBytes;
  auto tail = readTail(path_, limit);
  if (!tail) return {};
  std::string_view text = tail->text;
  if (tail->text.size() < tail->size) {
    // The tail begins inside a record: it starts at the first whole one.
    size_t at = text.find(kRecordMark);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  }
  return parseClippings(text);
}

int ClipStore::Count() {
  if (count_ >= 0) return count_;
  // Counted once, a piece of the file at a time (cut where a record begins),
  // and then kept up to date by SAVE CLIP.
  sys::Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  count_ = 0;
  if (!fd.valid()) return 0;
  std::string buf;
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) buf.append(chunk, size_t(n));
    const size_t cut = n > 0 ? buf.rfind(kRecordMark) : buf.size();
    if (n > 0 && (cut == std::string::npos || cut == 0)) continue;
    count_ += int(parseClippings(std::string_view(buf).substr(0, cut)).size());
    buf.erase(0, cut);
    if (n <= 0) break;
  }
  return count_;
}

}  // namespace app
