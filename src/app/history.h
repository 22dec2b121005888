// What the reading screen keeps of the pages of this run: the back/forward
// history and the pages loaded.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "ui/doc.h"

namespace app {

// One step of the back/forward history.
struct entry {
  std::string url;
  ui::Place at;       // the first word on view when the user left it
  bool full = false;  // the full view was on view
  bool operator==(const entry&) const = default;
};

// The back/forward history of this run of the program.
struct History {
  std::vector<entry> hist;  // oldest first
  int hi = -1;              // the current entry; -1 while there is none

  [[nodiscard]] bool BackOK() const { return hi > 0; }
  [[nodiscard]] bool FwdOK() const { return hi < int(hist.size()) - 1; }
  // A page opened from the current one: the entries after it go.
  void Push(const std::string& url) {
    hist.resize(size_t(hi + 1));
    hist.push_back({url, {}, false});
    hi = int(hist.size()) - 1;
  }
  // Where the user leaves the current entry: the word on view and the view.
  void Leave(ui::Place at, bool full) {
    if (hi < 0 || hi >= int(hist.size())) return;
    hist[size_t(hi)].at = at;
    hist[size_t(hi)].full = full;
  }
  [[nodiscard]] bool CanMove(int delta) const {
    const int i = hi + delta;
    return i >= 0 && i < int(hist.size());
  }
  // The entry delta steps away, now the current one; none beyond either end.
  std::optional<entry> Move(int delta) {
    if (!CanMove(delta)) return std::nullopt;
    hi += delta;
    return hist[size_t(hi)];
  }
};

// Addresses the page cache keeps pages under.
inline constexpr int kCacheKeys = 24;

// Pages loaded in this run, by the address asked for and by their own.
struct PageCache {
  std::map<std::string, std::shared_ptr<const page::Page>, std::less<>> cache;
  std::vector<std::string> order;  // each address once, oldest put first

  [[nodiscard]] std::shared_ptr<const page::Page> Get(std::string_view address) const {
    auto it = cache.find(address);
    return it == cache.end() ? nullptr : it->second;
  }
  // Keeps a page under the address asked for and its own. Beyond kCacheKeys
  // addresses the oldest go, except those of the page on view: back and
  // forward to it must not fetch again.
  void Put(const std::string& address, const std::shared_ptr<const page::Page>& p,
           const std::shared_ptr<const page::Page>& onView);
};

}  // namespace app
