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
  while (order.size() > size_t(kCacheKeys)) {
    if (auto it = cache.find(order.front()); it != cache.end() && it->second != onView) {
      cache.erase(it);
    }
    order.erase(order.begin());
  }
}

}  // namespace app
