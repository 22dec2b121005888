/*
 * Turns a page into a JSON file and back, and looks after the folder those files are kept in. Each
 * address has a .json copy and a .pics list of its cached pictures, both under the name nameOf
 * gives it. keepCopy writes the pair in a background task, list first, and then trims the store;
 * showCopy goes the other way, through savedCopy and parseCopy. The task works on a snapshot made
 * by copyStore, not on the App's own lists. Reading is all or nothing: one member of the wrong
 * type rejects the whole copy.
 */
#include "app/copies.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/files.h"
#include "page/text.h"

namespace app {

namespace {

using json = nlohmann::json;

// Each link becomes a triple of start, end and link number, so {4, 9, 2} is written as [4,9,2].
// Hidden fields go as [name, value] pairs in an array, which keeps their order and any repeated
// names; an object would not. readBlock expects these same shapes.
json blockJson(const page::Block& b) {
  json links = json::array();
  for (const page::Range& r : b.Links) links.push_back({r.Start, r.End, r.Link});
  json out = {{"kind", b.Kind},   {"level", b.Level}, {"text", b.Text}, {"links", links},
              {"image", b.Image}, {"link", b.Link},   {"alt", b.Alt},   {"form", nullptr}};
  if (b.Form) {
    json hidden = json::array();
    for (const auto& [name, value] : b.Form->Hidden) hidden.push_back({name, value});
    out["form"] = {{"action", b.Form->Action},
                   {"field", b.Form->Field},
                   {"label", b.Form->Label},
                   {"hidden", hidden}};
  }
  return out;
}

// The members of a parsed object, each read only when of the right type;
// a member missing or of another type makes the whole read fail.
class Reader {
 public:
  // A failure sticks: after the first one every read gives an empty value, so a caller may read
  // several members in a row and check ok() once before using them. The JSON value is held by
  // reference and must outlive the Reader.
  explicit Reader(const json& j) : j_(j), ok_(j.is_object()) {}

  [[nodiscard]] bool ok() const { return ok_; }

  std::string text(const char* key) {
    const json* v = member(key);
    if (v == nullptr || !v->is_string()) return fail<std::string>();
    return v->get<std::string>();
  }
  int64_t number(const char* key) {
    const json* v = member(key);
    if (v == nullptr || !v->is_number_integer()) return fail<int64_t>();
    return v->get<int64_t>();
  }
  // Gives a reference into the parsed tree, or to a shared empty array on failure, so a caller can
  // loop over the result before it has checked ok().
  const json& array(const char* key) {
    static const json none = json::array();
    const json* v = member(key);
    if (v == nullptr || !v->is_array()) return fail<const json&>(none);
    return *v;
  }
  // An absent member gives null here without counting as a failure.
  const json* maybe(const char* key) { return member(key); }

 private:
  const json* member(const char* key) {
    if (!ok_) return nullptr;
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  template <typename T>
  T fail() {
    ok_ = false;
    return T{};
  }
  // For results that T{} cannot make, such as the reference array() returns.
  template <typename T>
  T fail(T value) {
    ok_ = false;
    return value;
  }

  const json& j_;
  bool ok_;
};

// Whether n can be cast to int unchanged and is not negative: 3000000000 is a valid JSON integer
// but above 2147483647, so it is refused rather than wrapped.
bool small(int64_t n) {
  return n >= 0 && n <= std::numeric_limits<int>::max();
}

std::optional<page::Block> readBlock(const json& j) {
  Reader r(j);
  page::Block b;
  const int64_t kind = r.number("kind"), level = r.number("level");
  b.Text = r.text("text");
  b.Image = r.text("image");
  const int64_t link = r.number("link");
  b.Alt = r.text("alt");
  const json& links = r.array("links");
  const json* form = r.maybe("form");
  // The ranges are checked on the 64-bit values, before the casts below could cut them down to
  // something that looks valid.
  if (!r.ok() || kind < page::KindPara || kind > page::KindRow || !small(level) || !small(link)) {
    return std::nullopt;
  }
  b.Kind = int(kind), b.Level = int(level), b.Link = int(link);
  for (const json& l : links) {
    if (!l.is_array() || l.size() != 3 || !l[0].is_number_integer() || !l[1].is_number_integer() ||
        !l[2].is_number_integer()) {
      return std::nullopt;
    }
    const int64_t start = l[0].get<int64_t>(), end = l[1].get<int64_t>(), n = l[2].get<int64_t>();
    if (!small(start) || !small(end) || !small(n)) return std::nullopt;
    b.Links.push_back({int(start), int(end), int(n)});
  }
  if (form != nullptr && !form->is_null()) {
    Reader f(*form);
    auto built = std::make_shared<page::Form>();
    built->Action = f.text("action");
    built->Field = f.text("field");
    built->Label = f.text("label");
    for (const json& h : f.array("hidden")) {
      if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string()) {
        return std::nullopt;
      }
      built->Hidden.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    }
    if (!f.ok()) return std::nullopt;
    b.Form = std::move(built);
  }
  return b;
}

// One bad block rejects the list, so a view is not shown with a gap in it.
std::optional<std::vector<page::Block>> readBlocks(const json& list) {
  std::vector<page::Block> out;
  for (const json& j : list) {
    auto b = readBlock(j);
    if (!b) return std::nullopt;
    out.push_back(std::move(*b));
  }
  return out;
}

}  // namespace

std::string formatCopy(const Copy& c) {
  const page::Page& p = c.page;
  json article = json::array(), full = json::array();
  for (const page::Block& b : p.Article) article.push_back(blockJson(b));
  for (const page::Block& b : p.Full) full.push_back(blockJson(b));
  const json out = {{"tolvane-copy", kCopyFormat},
                    {"saved", c.saved},
                    {"url", p.URL},
                    {"title", p.Title},
                    {"lang", p.Lang},
                    {"info", p.Info},
                    {"links", p.Links},
                    {"article", std::move(article)},
                    {"full", std::move(full)}};
  // Text that is not UTF-8 is written with replacement characters rather
  // than failing the copy.
  return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<Copy> parseCopy(std::string_view text) {
  const json j = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  Reader r(j);
  // The version is checked before the other members are read, since another version may give them
  // another meaning. A missing or mistyped version reads as 0 and fails too.
  if (r.number("tolvane-copy") != kCopyFormat || !r.ok()) return std::nullopt;
  Copy c;
  c.saved = r.number("saved");
  c.page.URL = r.text("url");
  c.page.Title = r.text("title");
  c.page.Lang = r.text("lang");
  c.page.Info = r.text("info");
  const json& links = r.array("links");
  const json& article = r.array("article");
  const json& full = r.array("full");
  if (!r.ok() || c.page.URL.empty()) return std::nullopt;
  for (const json& l : links) {
    if (!l.is_string()) return std::nullopt;
    c.page.Links.push_back(l.get<std::string>());
  }
  auto a = readBlocks(article), f = readBlocks(full);
  if (!a || !f) return std::nullopt;
  c.page.Article = std::move(*a);
  c.page.Full = std::move(*f);
  return c;
}

namespace {

namespace fs = std::filesystem;

// The list of pictures kept beside a copy's file.
std::string picsPath(std::string_view copyPath) {
  // Swaps the last five characters, so the path must end in ".json": "x.json" gives "x.pics".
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
  // A list that cannot be read counts as empty, and lines that are not picture names are skipped
  // one by one.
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
  // A picture shown in both views is listed twice. Trim adds to its count twice and takes off
  // twice, so the count still comes out even.
  std::string out;
  for (const auto* blocks : {&p.Article, &p.Full}) {
    for (const page::Block& b : *blocks) {
      if (b.Kind == page::KindImage && !b.Image.empty()) out += nameOf(b.Image) + ".jpg\n";
    }
  }
  return out;
}

// A file that is missing or cannot be read counts as 0 bytes.
uint64_t sizeOf(const fs::path& path) {
  std::error_code ec;
  const uint64_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace

void CopyStore::Trim() const {
  static std::mutex mu;  // one trim at a time
  std::lock_guard lock(mu);
  // The folder holds names, not addresses, so the addresses are turned into names to be compared
  // with the files.
  std::set<std::string> marked, read;
  for (const std::string& a : bookmarked) marked.insert(nameOf(a));
  for (const std::string& a : recent) read.insert(nameOf(a));
  struct Entry {
    int tier;
    fs::file_time_type when;
    uint64_t size;  // the copy's file and its list
    fs::path path;
    std::vector<std::string> pictures;
  };
  std::vector<Entry> copies;
  std::vector<fs::path> lists;  // the .pics of old enough writes
  uint64_t total = 0;
  // A younger file may belong to a write still going on: keepCopy writes the list before the copy,
  // so a fresh list without its copy is normal.
  const auto stale = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  std::error_code ec;
  // An error on one file goes to bad and skips that file; only an error of the iteration itself,
  // in ec, ends the loop.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code bad;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    const auto when = fs::last_write_time(path, bad);
    if (bad) continue;
    if (name.ends_with(".json")) {
      const std::string key = name.substr(0, name.size() - 5);
      // Lower tiers are removed first; a page both bookmarked and recent ranks as bookmarked.
      const int tier = marked.contains(key) ? 2 : read.contains(key) ? 1 : 0;
      const std::string pics = picsPath(path.string());
      copies.push_back({tier, when, sizeOf(path) + sizeOf(pics), path, readPictureList(pics)});
      total += copies.back().size;
    } else if (name.find(".json.") != std::string::npos ||
               name.find(".pics.") != std::string::npos) {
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
    // replace_extension changes the path in place, so it is turned back to .pics before the
    // removal. When the check itself fails, the list is kept.
    if (!fs::exists(list.replace_extension(".json"), bad) && !bad) {
      fs::remove(list.replace_extension(".pics"), bad);
    }
  }
  // Each picture counts once, however many copies show it.
  std::map<std::string, std::pair<int, uint64_t>> shown;  // name: copies, bytes
  for (const Entry& e : copies) {
    for (const std::string& name : e.pictures) {
      auto [it, added] = shown.try_emplace(name, 0, 0);
      if (added) it->second.second = sizeOf(fs::path(pictures) / name);
      if (++it->second.first == 1) total += it->second.second;
    }
  }
  std::sort(copies.begin(), copies.end(), [](const Entry& a, const Entry& b) {
    return a.tier != b.tier ? a.tier < b.tier : a.when < b.when;
  });
  // With a budget of 100, take copies A (10 bytes, not kept), B (20, recent) and C (60,
  // bookmarked), where A and B share a picture of 30: the total is 120. Removing A frees only its
  // 10, as B still shows the picture; removing B frees 20 and 30, leaving 60, and C stays.
  for (const Entry& e : copies) {
    if (total <= budget) break;
    std::error_code bad;
    // A copy that could not be removed keeps its list and its share of the total, and the loop
    // moves on to the next.
    if (!fs::remove(e.path, bad)) continue;
    fs::remove(picsPath(e.path.string()), bad);
    total -= e.size;
    // A picture no copy shows any more is the cache's again, under its
    // rule of 72 hours.
    for (const std::string& name : e.pictures) {
      auto& [copiesOf, bytes] = shown[name];
      if (--copiesOf == 0) total -= bytes;
    }
  }
}

std::string App::copyPath(std::string_view address) const {
  return file("copies/" + nameOf(address) + ".json");
}

// The addresses are copied out so that a background task can use the store while marks and recent
// change.
CopyStore App::copyStore() const {
  CopyStore s{.dir = file("copies"), .pictures = file("img"), .budget = copiesBudget};
  for (const mark& m : marks) s.bookmarked.push_back(m.URL);
  for (const mark& m : recent) s.recent.push_back(m.URL);
  return s;
}

// A page whose own URL differs from the address asked for is saved under both, so either finds it
// later.
void App::keepCopy(const std::string& address, const std::shared_ptr<const page::Page>& p) {
  std::vector<std::string> paths{copyPath(address)};
  if (p->URL != address) paths.push_back(copyPath(p->URL));
  const int64_t saved =
      std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
  // The page is never changed once loaded: it is written without the lock.
  (void)wg.Go([p, address, paths = std::move(paths), saved, store = copyStore(), log = cfg.Log] {
    // Reads errno, so it has to be called straight after the step that failed, before another call
    // can overwrite it.
    auto failed = [&] {
      if (log) log("saved copy of " + address + " not written: " + std::strerror(errno));
    };
    // A full disk ends the write and keeps the old copy.
    if (!makeDirs(store.dir)) return failed();
    const std::string text = formatCopy(Copy{*p, saved}), pictures = pictureList(*p);
    for (const std::string& path : paths) {
      // The list of pictures first: a copy is never without it.
      if (!writeWholeOwn(picsPath(path), pictures) || !writeWholeOwn(path, text)) {
        return failed();
      }
    }
    store.Trim();
  });
}

// Looks only for the file; a damaged copy still counts until savedCopy tries to read it.
bool App::hasCopy(const std::string& address) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(copyPath(address), ec);
}

// Keeps the copy while the address is in recent, but does not look at the bookmarks: the caller
// checks those or takes the bookmark out first.
void App::dropCopy(const std::string& address) {
  for (const mark& m : recent) {
    if (m.URL == address) return;
  }
  const std::string path = copyPath(address);
  ::unlink(path.c_str());
  ::unlink(picsPath(path).c_str());
}

std::set<std::string> App::copiedPictures() const {
  std::set<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(file("copies"), ec), end; !ec && it != end; it.increment(ec)) {
    // The check below changes this path to .json, so the list is read through it->path() instead.
    fs::path copy = it->path();
    std::error_code bad;
    // A list without its copy keeps nothing.
    if (copy.extension() != ".pics" || !fs::exists(copy.replace_extension(".json"), bad)) continue;
    for (std::string& name : readPictureList(it->path().string())) out.insert(std::move(name));
  }
  return out;
}

// A file that was read but does not parse is deleted with its list, so it is not tried again; one
// that could not be read is left alone.
std::optional<Copy> App::savedCopy(const std::string& address) const {
  const std::string path = copyPath(address);
  auto text = readData(path, kMaxCopyFile);
  if (!text) return std::nullopt;
  auto copy = parseCopy(*text);
  if (!copy) {  // damaged, cut short or of another version
    ::unlink(path.c_str());
    ::unlink(picsPath(path).c_str());
  }
  return copy;
}

// Returns false, with nothing on screen changed, when there is no usable copy. The saved time is
// in UTC seconds and is shown in local time.
bool App::showCopy(std::stop_token ctx, const std::string& address, const Opening& how) {
  auto copy = savedCopy(address);
  if (!copy) return false;
  const time_t t = time_t(copy->saved);
  tm local{};
  ::localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  show(ctx, std::make_shared<const page::Page>(std::move(copy->page)), how);
  note = "Saved copy from " + std::string(when) + " \u2014 the page could not be reached.";
  return true;
}

}  // namespace app
