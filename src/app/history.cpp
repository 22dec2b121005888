/*
 * Files a loaded page under two keys, dropping the oldest keys first.
 */
#include "app/history.h"

namespace app {

void PageCache::Put(const std::string& address, const std::shared_ptr<const page::Page>& p,
                    const std::shared_ptr<const page::Page>& onView) {
  cache[address] = p;
  cache[p->URL] = p;
  // Both are pushed even when equal: a page without a redirect takes two of the 24 places.
  order.push_back(address);
  order.push_back(p->URL);
  while (order.size() > size_t(kCacheKeys)) {
    if (auto it = cache.find(order.front()); it != cache.end() && it->second != onView) {
      cache.erase(it);
    }
    order.erase(order.begin());
  }
}

}  // namespace app
