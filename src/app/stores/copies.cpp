#include "app/stores/copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "app/files.h"
#include "page/json.h"
#include "page/reduce.h"
#include "page/text.h"
#include "sys/fd.h"

namespace app {

namespace {

using json = nlohmann::json;

// Reads a copy as the parser meets it, building the page's blocks
// directly: no tree of the whole file is ever made, and nesting deeper
// than the format's own (or than a member this version does not know
// needs, up to kMaxSkipped levels) ends the read.
class CopyReader final : public nlohmann::json_sax<json> {
 public:
  static constexpr int kMaxSkipped = 32;
  // A page names a few feeds; a copy naming more than this is not one we wrote.
  static constexpr size_t kMaxFeeds = 64;

  Copy copy;
  bool complete() const {
    return version_ == kCopyFormat && !copy.page.URL.empty() && seenTop_ == kTopNeeded;
  }

  bool null() override { return value(Value::Null); }
  bool boolean(bool) override { return value(Value::Other); }
  bool number_integer(number_integer_t n) override { return integer(n); }
  bool number_unsigned(number_unsigned_t n) override {
    return n <= uint64_t(std::numeric_limits<int64_t>::max()) && integer(int64_t(n));
  }
  bool number_float(number_float_t, const string_t&) override { return value(Value::Other); }
  bool binary(binary_t&) override { return false; }
  bool string(string_t& s) override {
    str_ = std::move(s);
    return value(Value::String);
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    return true;
  }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(false); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Value { Null, String, Other };
  // Where the reader stands: each open object or array, and what it is.
  enum class At {
    Top,      // the copy's object
    Links,    // the page's links
    Blocks,   // article or full
    Block,    // one block
    Ranges,   // a block's links
    Range,    // one [start, end, link]
    Cells,    // a table row's cells
    Cell,     // one [start, end, header, span]
    Form,     // a block's form
    Hidden,   // the form's hidden fields
    Pair,     // one [name, value]
    Feeds,    // the page's feeds
    Feed,     // one [address, title, type]
    Anchors,  // the page's anchors
    Anchor,   // one {"id", "article", "full", "marks"}
    Place,    // one view's [block, offset, blocks]
    Skipped,  // a member this version does not read
  };
  static constexpr unsigned kTopNeeded = 0x1FF;  // every member of the copy's object

  bool open(bool object) {
    if (stack_.empty()) {
      if (!object) return false;
      stack_.push_back(At::Top);
      return true;
    }
    const At at = stack_.back();
    At next = At::Skipped;
    if (at == At::Skipped) {
      if (++skipped_ > kMaxSkipped) return false;
      stack_.push_back(At::Skipped);
      return true;
    }
    switch (at) {
      case At::Top:
        if (!object && key_ == "links") {
          next = At::Links, seenTop_ |= 1u << 6;
          copy.page.Links.clear();
        } else if (!object && key_ == "feeds") {
          next = At::Feeds;
          copy.page.Feeds.clear();
        } else if (!object && key_ == "anchors") {
          next = At::Anchors;
          copy.page.Anchors.clear();
        } else if (!object && (key_ == "article" || key_ == "full")) {
          next = At::Blocks;
          blocks_ = key_ == "article" ? &copy.page.Article : &copy.page.Full;
          blocks_->clear();
          seenTop_ |= key_ == "article" ? 1u << 7 : 1u << 8;
        } else if (isTopKey(key_)) {
          return false;  // a known member of the wrong type
        }
        break;
      case At::Blocks:
        if (!object) return false;
        // What a view holds at most: the blocks past it are passed over.
        if (blocks_->size() >= kMaxCopyBlocks) break;
        next = At::Block;
        blocks_->emplace_back();
        seenBlock_ = 0;
        form_.reset();
        break;
      case At::Block:
        if (!object && key_ == "links") {
          next = At::Ranges, seenBlock_ |= 1u << 6;
        } else if (!object && key_ == "cells") {
          next = At::Cells;
        } else if (object && key_ == "form") {
          next = At::Form, seenBlock_ |= 1u << 7, seenForm_ = 0;
          form_ = std::make_shared<page::Form>();
        } else if (isBlockKey(key_)) {
          return false;
        }
        break;
      case At::Ranges:
      case At::Cells:
        if (object) return false;
        next = at == At::Ranges ? At::Range : At::Cell, range_.clear();
        break;
      case At::Form:
        if (!object && key_ == "hidden") {
          next = At::Hidden, seenForm_ |= 1u << 3;
        } else if (isFormKey(key_)) {
          return false;
        }
        break;
      case At::Hidden:
        if (object) return false;
        next = At::Pair, pair_.clear();
        break;
      case At::Feeds:
        if (object || copy.page.Feeds.size() >= kMaxFeeds) return false;
        next = At::Feed, pair_.clear();
        break;
      case At::Anchors:
        if (!object || copy.page.Anchors.size() >= page::kMaxAnchors) return false;
        next = At::Anchor, seenAnchor_ = 0;
        copy.page.Anchors.emplace_back();
        break;
      case At::Anchor:
        if (!object && (key_ == "article" || key_ == "full")) {
          next = At::Place, range_.clear();
          seenAnchor_ |= key_ == "article" ? 1u << 1 : 1u << 2;
        } else if (isAnchorKey(key_)) {
          return false;
        }
        break;
      default:
        return false;  // nothing nests in links, a range or a pair
    }
    if (next == At::Skipped && ++skipped_ > kMaxSkipped) return false;
    stack_.push_back(next);
    return true;
  }

  bool close(bool) {
    if (stack_.empty()) return false;
    const At at = stack_.back();
    stack_.pop_back();
    switch (at) {
      case At::Skipped:
        --skipped_;
        return true;
      case At::Block: {
        page::Block& b = blocks_->back();
        // Every member but the form is needed.
        return (seenBlock_ & 0x7F) == 0x7F && b.Kind >= page::KindPara && b.Kind <= page::KindRow;
      }
      case At::Range:
        if (range_.size() != 3) return false;
        blocks_->back().Links.push_back({range_[0], range_[1], range_[2]});
        return true;
      case At::Cell:
        if (range_.size() != 4) return false;
        blocks_->back().Cells.push_back({range_[0], range_[1], range_[2] != 0, range_[3]});
        return true;
      case At::Form:
        if (seenForm_ != 0xF) return false;
        blocks_->back().Form = std::move(form_);
        return true;
      case At::Pair:
        if (pair_.size() != 2) return false;
        form_->Hidden.emplace_back(std::move(pair_[0]), std::move(pair_[1]));
        return true;
      case At::Feed:
        if (pair_.size() != 3) return false;
        copy.page.Feeds.push_back({std::move(pair_[0]), std::move(pair_[1]), std::move(pair_[2])});
        return true;
      case At::Place: {
        if (range_.size() != 3) return false;
        page::Anchor& a = copy.page.Anchors.back();
        (key_ == "article" ? a.Article : a.Full) = {range_[0], range_[1], range_[2]};
        return true;
      }
      case At::Anchor:
        return seenAnchor_ == 0xF;
      case At::Anchors: {
        // Found by their ids: in order, each once, whatever the file holds.
        auto& anchors = copy.page.Anchors;
        std::ranges::stable_sort(anchors, {}, &page::Anchor::Id);
        const auto [from, to] = std::ranges::unique(anchors, {}, &page::Anchor::Id);
        anchors.erase(from, to);
        return true;
      }
      default:
        return true;
    }
  }

  bool integer(int64_t n) {
    if (stack_.empty()) return false;
    switch (stack_.back()) {
      case At::Top:
        if (key_ == "tolvane-copy") {
          version_ = n, seenTop_ |= 1u;
        } else if (key_ == "saved") {
          copy.saved = n, seenTop_ |= 1u << 1;
        } else if (isTopKey(key_)) {
          return false;
        }
        return true;
      case At::Block: {
        if (!small(n)) return isBlockInt(key_) ? false : !isBlockKey(key_);
        page::Block& b = blocks_->back();
        if (key_ == "kind") {
          b.Kind = int(n), seenBlock_ |= 1u;
        } else if (key_ == "level") {
          b.Level = int(n), seenBlock_ |= 1u << 1;
        } else if (key_ == "link") {
          b.Link = int(n), seenBlock_ |= 1u << 2;
        } else if (key_ == "table") {
          b.Table = int(n);
        } else if (isBlockKey(key_)) {
          return false;
        }
        return true;
      }
      case At::Range:
      case At::Cell:
      case At::Place:
        if (!small(n) || range_.size() == (stack_.back() == At::Cell ? 4u : 3u)) return false;
        range_.push_back(int(n));
        return true;
      case At::Anchor:
        if (key_ == "marks") {
          if (!small(n)) return false;
          copy.page.Anchors.back().Marks = int(n), seenAnchor_ |= 1u << 3;
          return true;
        }
        return !isAnchorKey(key_);
      case At::Skipped:
        return true;
      case At::Form:
        return !isFormKey(key_);
      default:
        return false;
    }
  }

  bool value(Value v) {
    if (stack_.empty()) return false;
    switch (stack_.back()) {
      case At::Top: {
        page::Page& p = copy.page;
        return (v == Value::String && take({{"url", &p.URL, 1u << 2},
                                            {"title", &p.Title, 1u << 3},
                                            {"lang", &p.Lang, 1u << 4},
                                            {"info", &p.Info, 1u << 5}},
                                           seenTop_)) ||
               !isTopKey(key_);
      }
      case At::Links:
        if (v != Value::String || copy.page.Links.size() >= kMaxCopyLinks) return false;
        copy.page.Links.push_back(std::move(str_));
        return true;
      case At::Block: {
        page::Block& b = blocks_->back();
        if (key_ == "form" && v == Value::Null) {
          seenBlock_ |= 1u << 7;
          return true;
        }
        return (v == Value::String && take({{"text", &b.Text, 1u << 3},
                                            {"image", &b.Image, 1u << 4},
                                            {"alt", &b.Alt, 1u << 5}},
                                           seenBlock_)) ||
               !isBlockKey(key_);
      }
      case At::Form:
        return (v == Value::String && take({{"action", &form_->Action, 1u},
                                            {"field", &form_->Field, 1u << 1},
                                            {"label", &form_->Label, 1u << 2}},
                                           seenForm_)) ||
               !isFormKey(key_);
      case At::Anchor: {
        page::Anchor& a = copy.page.Anchors.back();
        if ((key_ == "article" || key_ == "full") && v == Value::Null) {
          seenAnchor_ |= key_ == "article" ? 1u << 1 : 1u << 2;
          return true;
        }
        if (key_ == "id" && v == Value::String) {
          a.Id = std::move(str_), seenAnchor_ |= 1u;
          return true;
        }
        return !isAnchorKey(key_);
      }
      case At::Pair:
      case At::Feed:
        if (v != Value::String || pair_.size() == (stack_.back() == At::Pair ? 2u : 3u)) {
          return false;
        }
        pair_.push_back(std::move(str_));
        return true;
      case At::Skipped:
        return true;
      default:
        return false;
    }
  }

  // A string member: the value read goes into it, and its bit is set.
  struct Member {
    std::string_view key;
    std::string* into;
    unsigned bit;
  };
  // Whether the key names one of the members, which then takes the value.
  bool take(std::initializer_list<Member> members, unsigned& seen) {
    for (const Member& m : members) {
      if (key_ != m.key) continue;
      *m.into = std::move(str_);
      seen |= m.bit;
      return true;
    }
    return false;
  }

  static bool small(int64_t n) { return n >= 0 && n <= std::numeric_limits<int>::max(); }
  static bool isTopKey(std::string_view k) {
    return k == "tolvane-copy" || k == "saved" || k == "url" || k == "title" || k == "lang" ||
           k == "info" || k == "links" || k == "article" || k == "full" || k == "feeds" ||
           k == "anchors";
  }
  static bool isBlockInt(std::string_view k) {
    return k == "kind" || k == "level" || k == "link" || k == "table";
  }
  static bool isBlockKey(std::string_view k) {
    return isBlockInt(k) || k == "text" || k == "image" || k == "alt" || k == "links" ||
           k == "form" || k == "cells";
  }
  static bool isAnchorKey(std::string_view k) {
    return k == "id" || k == "article" || k == "full" || k == "marks";
  }
  static bool isFormKey(std::string_view k) {
    return k == "action" || k == "field" || k == "label" || k == "hidden";
  }

  std::vector<At> stack_;
  int skipped_ = 0;
  std::string key_, str_;
  int64_t version_ = -1;
  unsigned seenTop_ = 0, seenBlock_ = 0, seenForm_ = 0, seenAnchor_ = 0;
  std::vector<page::Block>* blocks_ = nullptr;
  std::shared_ptr<page::Form> form_;
  std::vector<int> range_;  // the numbers of the range or cell being read
  std::vector<std::string> pair_;
};

}  // namespace

bool writeCopy(const Copy& c, const std::function<bool(std::string_view)>& out) {
  const std::string lead = "\"tolvane-copy\":" + std::to_string(kCopyFormat) +
                           ",\"saved\":" + std::to_string(c.saved) + ",";
  return page::WritePageJson(c.page, lead, out);
}

std::string formatCopy(const Copy& c) {
  std::string out;
  (void)writeCopy(c, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

namespace {

// A file's bytes as the parser takes them, read a buffer at a time, up to
// a limit; a read that fails ends them, and its errno is kept.
class FileBytes {
 public:
  FileBytes(int fd, uint64_t limit) : fd_(fd), left_(limit) { fill(); }

  // The parser's input iterator: a byte of the file, or the end.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator() = default;
    explicit Iterator(FileBytes* from) : from_(from) {}
    reference operator*() const { return from_->buf_[from_->at_]; }
    Iterator& operator++() {
      from_->next();
      return *this;
    }
    bool operator==(const Iterator& o) const { return ended() == o.ended(); }

   private:
    [[nodiscard]] bool ended() const { return from_ == nullptr || from_->ended(); }
    FileBytes* from_ = nullptr;
  };

  Iterator begin() { return Iterator(this); }
  static Iterator end() { return Iterator(); }
  // The errno of the read that failed; 0 when none did.
  [[nodiscard]] int error() const { return error_; }

 private:
  bool ended() const { return at_ >= size_; }
  void next() {
    if (++at_ >= size_) fill();
  }
  void fill() {
    at_ = size_ = 0;
    if (left_ == 0) return;
    for (;;) {
      const ssize_t n = ::read(fd_, buf_, size_t(std::min<uint64_t>(sizeof buf_, left_)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error_ = errno;
      if (n > 0) size_ = size_t(n), left_ -= uint64_t(n);
      return;
    }
  }

  int fd_;
  uint64_t left_;
  char buf_[64 << 10];
  size_t at_ = 0, size_ = 0;
  int error_ = 0;
};

// A copy's anchors that name no place of its views (a forged or damaged
// file's) lose that place, and go when they keep none.
void checkAnchors(page::Page& p) {
  auto check = [](page::Landing& at, const std::vector<page::Block>& blocks) {
    if (!at.Shown()) return;
    if (size_t(at.Block) >= blocks.size() ||
        size_t(at.Offset) > blocks[size_t(at.Block)].Text.size()) {
      at = {};
      return;
    }
    at.Blocks = std::min(at.Blocks, int(blocks.size()) - at.Block);
  };
  for (page::Anchor& a : p.Anchors) {
    check(a.Article, p.Article);
    check(a.Full, p.Full);
  }
  std::erase_if(p.Anchors,
                [](const page::Anchor& a) { return !a.Article.Shown() && !a.Full.Shown(); });
}

CopyFault fault(CopyFault::What what, int error = 0) {
  return {.what = what, .error = error};
}

}  // namespace

std::optional<Copy> parseCopy(std::string_view text) {
  CopyReader r;
  if (!json::sax_parse(text, &r) || !r.complete()) return std::nullopt;
  checkAnchors(r.copy.page);
  return std::move(r.copy);
}

std::expected<Copy, CopyFault> readCopyFile(const std::string& path) {
  using What = CopyFault::What;
  // O_NONBLOCK: a FIFO in the copy's place ends at once instead of waiting
  // for a writer.
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(fault(What::Missing));
    return std::unexpected(fault(What::Unopened, errno));
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(fault(What::Unread, errno));
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > kMaxCopyFile) {
    return std::unexpected(fault(What::Damaged));
  }
  // One byte past the limit: a file that grew past it is as damaged.
  auto bytes = std::make_unique<FileBytes>(fd.get(), kMaxCopyFile + 1);
  CopyReader r;
  const bool parsed = json::sax_parse(bytes->begin(), FileBytes::end(), &r);
  if (bytes->error() != 0) return std::unexpected(fault(What::Unread, bytes->error()));
  if (!parsed || !r.complete()) return std::unexpected(fault(What::Damaged));
  checkAnchors(r.copy.page);
  return std::move(r.copy);
}

std::string reason(const CopyFault& f) {
  if (f.what == CopyFault::What::TooLarge) return "the page is too large to keep";
  const int error = f.error;
  if (error == ENOSPC || error == EFBIG || error == EDQUOT) return "the disk is full";
  std::string words = std::strerror(error);
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z') words[0] = char(words[0] - 'A' + 'a');
  return words;
}

std::string told(const CopyFault& f) {
  using What = CopyFault::What;
  switch (f.what) {
    case What::Unopened:
      return "The saved copy of this page could not be opened (" + reason(f) + "); it is kept.";
    case What::Unread:
      return "The saved copy of this page could not be read (" + reason(f) + "); it is kept.";
    case What::Damaged:
      return "The saved copy of this page was damaged or of another version, and has been "
             "removed.";
    case What::Missing:
    case What::Unwritten:
    case What::TooLarge:
      break;
  }
  return std::string(kNotSaved);
}

namespace {

namespace fs = std::filesystem;

// The list of pictures kept beside a copy's file.
std::string picsPath(std::string_view copyPath) {
  return std::string(copyPath.substr(0, copyPath.size() - 5)) + ".pics";
}

// A picture cache file's name as this program writes it: 40 hex digits and
// ".jpg". A list damaged into anything else names no file.
bool pictureName(std::string_view name) {
  return name.size() == 44 && name.ends_with(".jpg") &&
         name.substr(0, 40).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The picture cache files a copy's list names; nothing when it has none.
std::vector<std::string> readPictureList(const std::string& path) {
  std::vector<std::string> out;
  auto text = readData(path);
  if (!text) return out;
  for (std::string_view line : page::Lines(*text)) {
    if (pictureName(line)) out.emplace_back(line);
  }
  return out;
}

// The picture cache files a page shows, one a line.
std::string pictureList(const page::Page& p) {
  std::string out;
  for (const auto* blocks : {&p.Article, &p.Full}) {
    for (const page::Block& b : *blocks) {
      if (b.Kind == page::KindImage && !b.Image.empty()) out += nameOf(b.Image) + ".jpg\n";
    }
  }
  return out;
}

uint64_t sizeOf(const fs::path& path) {
  std::error_code ec;
  const uint64_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

// Held while a copy's two files are written, removed or trimmed: a trim
// between the two files of a write would find a copy without its list.
std::mutex& storeLock() {
  static std::mutex mu;
  return mu;
}

}  // namespace

void CopyStore::Trim() const {
  std::lock_guard lock(storeLock());
  std::set<std::string> marked, read, entries;
  for (const std::string& a : bookmarked) marked.insert(nameOf(a));
  for (const std::string& a : recent) read.insert(nameOf(a));
  for (const std::string& a : feeds) entries.insert(nameOf(a));
  constexpr int kEntryTier = 2, kMarkedTier = 3;
  struct Entry {
    int tier;
    fs::file_time_type when;
    uint64_t size;  // the copy's file and its list
    fs::path path;
    std::vector<std::string> pictures;
    bool gone = false;
  };
  std::vector<Entry> copies;
  std::vector<fs::path> lists;  // the .pics of old enough writes
  uint64_t total = 0;
  const auto stale = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code bad;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    const auto when = fs::last_write_time(path, bad);
    if (bad) continue;
    if (name.ends_with(".json")) {
      const std::string key = name.substr(0, name.size() - 5);
      const int tier = marked.contains(key)    ? kMarkedTier
                       : entries.contains(key) ? kEntryTier
                       : read.contains(key)    ? 1
                                               : 0;
      const std::string pics = picsPath(path.string());
      copies.push_back({tier, when, sizeOf(path) + sizeOf(pics), path, readPictureList(pics)});
      total += copies.back().size;
    } else if (unfinishedName(name, {".json", ".pics"})) {
      // A temporary file of a write that never ended.
      if (when < stale) fs::remove(path, bad);
    } else if (name.ends_with(".pics") && when < stale) {
      lists.push_back(path);
    }
  }
  // A list without its copy (a first write that ended between the two
  // files) would keep its pictures from the cache's rule for ever.
  for (fs::path& list : lists) {
    std::error_code bad;
    if (!fs::exists(list.replace_extension(".json"), bad) && !bad) {
      fs::remove(list.replace_extension(".pics"), bad);
    }
  }
  // One copy takes at most a quarter of the budget, its pictures counted:
  // the pictures past that, in the page's order, are no longer kept for
  // it (its list loses them; they stay in the cache under the cache's
  // rule, and offline they are not shown). A copy whose text alone is
  // larger goes.
  std::map<std::string, uint64_t> bytesOf;  // each picture's size, looked up once
  auto pictureBytes = [&](const std::string& name) {
    auto [it, added] = bytesOf.try_emplace(name, 0);
    if (added) it->second = sizeOf(fs::path(pictures) / name);
    return it->second;
  };
  const uint64_t most = budget / 4;
  std::erase_if(copies, [&](Entry& e) {
    std::error_code bad;
    if (e.size > most) {
      if (fs::remove(e.path, bad)) fs::remove(picsPath(e.path.string()), bad);
      total -= e.size;
      return true;
    }
    uint64_t size = e.size;
    size_t keep = 0;
    for (; keep < e.pictures.size(); ++keep) {
      const uint64_t bytes = pictureBytes(e.pictures[keep]);
      if (size + bytes > most) break;
      size += bytes;
    }
    if (keep < e.pictures.size()) {
      e.pictures.resize(keep);
      std::string list;
      for (const std::string& name : e.pictures) list += name + "\n";
      (void)writeWholeOwn(picsPath(e.path.string()), list);  // a failure keeps them all
    }
    return false;
  });
  // Each picture counts once, however many copies show it.
  std::map<std::string, std::pair<int, uint64_t>> shown;  // name: copies, bytes
  for (const Entry& e : copies) {
    for (const std::string& name : e.pictures) {
      auto [it, added] = shown.try_emplace(name, 0, pictureBytes(name));
      if (++it->second.first == 1) total += it->second.second;
    }
  }
  std::sort(copies.begin(), copies.end(), [](const Entry& a, const Entry& b) {
    return a.tier != b.tier ? a.tier < b.tier : a.when < b.when;
  });
  auto drop = [&](Entry& e) {
    std::error_code bad;
    if (!fs::remove(e.path, bad)) return false;
    fs::remove(picsPath(e.path.string()), bad);
    total -= e.size;
    e.gone = true;
    // A picture no copy shows any more is the cache's again, under its
    // rule of 72 hours.
    for (const std::string& name : e.pictures) {
      auto& [copiesOf, bytes] = shown[name];
      if (--copiesOf == 0) total -= bytes;
    }
    e.pictures.clear();
    return true;
  };
  // The feeds' share: each entry's copy counted with all its pictures.
  uint64_t feedTotal = 0;
  for (const Entry& e : copies) {
    if (e.tier != kEntryTier) continue;
    feedTotal += e.size;
    for (const std::string& name : e.pictures) feedTotal += shown[name].second;
  }
  for (Entry& e : copies) {
    if (feedTotal <= budget / 4) break;
    if (e.tier != kEntryTier) continue;
    uint64_t bytes = e.size;
    for (const std::string& name : e.pictures) bytes += shown[name].second;
    if (drop(e)) feedTotal -= std::min(feedTotal, bytes);
  }
  for (Entry& e : copies) {
    if (total <= budget) break;
    if (!e.gone) drop(e);
  }
}

std::string Copies::Path(std::string_view address) const {
  return dir_ + "/" + nameOf(address) + ".json";
}

CopyStore Copies::Trimmer(const std::vector<mark>& bookmarked,
                          const std::vector<mark>& recent) const {
  CopyStore s{.dir = dir_, .pictures = pictures_, .budget = budget};
  for (const mark& m : bookmarked) s.bookmarked.push_back(m.URL);
  for (const mark& m : recent) s.recent.push_back(m.URL);
  return s;
}

std::expected<bool, CopyFault> Copies::Keep(
    const std::string& address, const std::shared_ptr<const page::Page>& shown, int64_t saved,
    const CopyStore& store, const std::function<void(const std::string&)>& log) const {
  // A copy holds both views: one left to be made is made here, in the
  // background, not while the page opens.
  const std::shared_ptr<const page::Page> p = page::Completed(shown);
  std::vector<std::string> paths{Path(address)};
  if (p->URL != address) paths.push_back(Path(p->URL));
  bool tooLarge = false;
  auto failed = [&]() -> std::expected<bool, CopyFault> {
    const int error = errno;
    if (log) log("saved copy of " + address + " not written: " + std::strerror(error));
    return std::unexpected(
        fault(tooLarge ? CopyFault::What::TooLarge : CopyFault::What::Unwritten, error));
  };
  // A full disk ends the write and keeps the old copy.
  if (!makeDirs(store.dir)) return failed();
  const std::string pictures = pictureList(*p);
  const bool empty = p->Words() == 0;
  const Copy copy{*p, saved};
  bool written = false;
  {
    std::lock_guard lock(storeLock());
    for (const std::string& path : paths) {
      // A page without words (what a browser made of nothing) never
      // replaces a copy.
      std::error_code ec;
      if (empty && std::filesystem::exists(path, ec)) continue;
      // Written as it is made, never whole in memory; one copy larger
      // than a quarter of the budget (or than a copy is read up to) is not
      // kept (the old one stays).
      auto write = [&](const std::function<bool(std::string_view)>& out) {
        uint64_t bytes = 0;
        return writeCopy(copy, [&](std::string_view piece) {
          bytes += piece.size();
          if (bytes > std::min(store.budget / 4, kMaxCopyFile)) {
            tooLarge = true;
            errno = EFBIG;
            return false;
          }
          return out(piece);
        });
      };
      // The list of pictures first: a copy is never without it.
      if (!writeWholeOwn(picsPath(path), pictures) || !writeWholeOwnBy(path, write)) {
        return failed();
      }
      written = true;
    }
  }
  store.Trim();
  return written;
}

std::function<void()> Copies::Keeper(const std::string& address,
                                     std::shared_ptr<const page::Page> p, int64_t saved,
                                     CopyStore store,
                                     std::function<void(const std::string&)> log) const {
  // The page is never changed once loaded: it is written without the lock.
  return [copies = *this, p = std::move(p), address, saved, store = std::move(store),
          log = std::move(log)] { (void)copies.Keep(address, p, saved, store, log); };
}

void Copies::ClearUnfinished() const {
  std::lock_guard lock(storeLock());
  removeUnfinished(dir_, {".json", ".pics"});
}

bool Copies::Has(const std::string& address) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(Path(address), ec);
}

std::optional<std::filesystem::file_time_type> Copies::Written(const std::string& address) const {
  std::error_code ec;
  const auto when = std::filesystem::last_write_time(Path(address), ec);
  if (ec) return std::nullopt;
  return when;
}

void Copies::Drop(const std::string& address) const {
  const std::string path = Path(address);
  std::lock_guard lock(storeLock());
  ::unlink(path.c_str());
  ::unlink(picsPath(path).c_str());
}

std::set<std::string> Copies::Pictures() const {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    fs::path copy = it->path();
    std::error_code bad;
    // A list without its copy keeps nothing.
    if (copy.extension() != ".pics" || !fs::exists(copy.replace_extension(".json"), bad)) continue;
    for (std::string& name : readPictureList(it->path().string())) out.insert(std::move(name));
  }
  return out;
}

std::expected<Copy, CopyFault> Copies::Saved(const std::string& address) const {
  const std::string path = Path(address);
  auto copy = readCopyFile(path);
  // Only a file read to its end and found wanting goes: one that could not
  // be opened or read may be read another time (once the error is mended).
  if (!copy && copy.error().what == CopyFault::What::Damaged) {
    std::lock_guard lock(storeLock());
    ::unlink(path.c_str());
    ::unlink(picsPath(path).c_str());
  }
  return copy;
}

}  // namespace app
