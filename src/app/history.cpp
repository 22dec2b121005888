#include "app/history.h"

#include <algorithm>

namespace app {

void PageCache::Put(const std::string& address, const std::shared_ptr<const page::Page>& p,
                    const std::shared_ptr<const page::Page>& onView) {
  // Each address stands once in the order, at the place of its newest
  // page: an older place of it, reaching the front, would evict the page
  // just stored.
  auto putKey = [&](const std::string& key) {
    cache[key] = p;
    std::erase(order, key);
    order.push_back(key);
  };
  putKey(address);
  if (p->URL != address) putKey(p->URL);
  // The oldest go, but the page on view keeps its place in the order: out
  // of it, nothing would evict it once another page is on view.
  for (size_t i = 0; order.size() > size_t(kCacheKeys) && i < order.size();) {
    auto it = cache.find(order[i]);
    if (it != cache.end() && it->second == onView) {
      ++i;
      continue;
    }
    if (it != cache.end()) cache.erase(it);
    order.erase(order.begin() + ptrdiff_t(i));
  }
}

}  // namespace app
