#include "app/state.h"

#include "page/text.h"

namespace app {

void Keyboard::Open(int mode, int from, std::shared_ptr<const page::Form> form,
                    std::vector<mark> offered) {
  keysMode = mode;
  keysFrom = from;
  keysForm = std::move(form);
  keysText.clear();
  keysShift = false;
  picks = std::move(offered);
}

void Keyboard::Type(std::string_view key) {
  std::string typed(key);
  if (keysShift) {
    typed = ui::Shifted(key);
    keysShift = false;
  }
  if (keysText.size() < kMaxTyped) keysText += typed;
}

bool Keyboard::Erase() {
  if (keysText.empty()) return false;
  size_t i = keysText.size();
  while (i > 0 && (static_cast<unsigned char>(keysText[i - 1]) & 0xC0) == 0x80) --i;
  keysText.resize(i > 0 ? i - 1 : 0);
  return true;
}

void Keyboard::Paste(std::string_view clip) {
  if (keysText.size() < kMaxTyped) {
    keysText += page::Utf8Prefix(page::Collapse(clip), kMaxTyped - keysText.size());
  }
}

void PageCache::Put(const std::string& address, const std::shared_ptr<const page::Page>& p,
                    const std::shared_ptr<const page::Page>& onView) {
  cache[address] = p;
  cache[p->URL] = p;
  order.push_back(address);
  order.push_back(p->URL);
  while (order.size() > size_t(kCacheKeys)) {
    if (auto it = cache.find(order.front()); it != cache.end() && it->second != onView) {
      cache.erase(it);
    }
    order.erase(order.begin());
  }
}

std::shared_ptr<const ui::Image> PictureStore::Get(
    const std::string& address, const std::function<std::optional<ui::Image>()>& decode) {
  std::lock_guard lock(imu);
  if (auto it = imgs.find(address); it != imgs.end()) return it->second;
  std::optional<ui::Image> img = decode();
  if (!img) return nullptr;
  auto shared = std::make_shared<const ui::Image>(std::move(*img));
  if (imgs.size() >= kDecodedPictures || imgBytes + shared->Pix.size() > kDecodedPictureBytes) {
    imgs.clear();
    imgBytes = 0;
  }
  imgs[address] = shared;
  imgBytes += shared->Pix.size();
  return shared;
}

std::optional<ui::PictureSize> PictureStore::SizeOf(const std::string& address) const {
  std::lock_guard lock(imu);
  if (auto it = imgs.find(address); it != imgs.end()) {
    return ui::PictureSize{it->second->Width, it->second->Height};
  }
  return std::nullopt;
}

std::vector<std::string> PictureStore::Addresses() const {
  std::lock_guard lock(imu);
  std::vector<std::string> out;
  for (const auto& [address, img] : imgs) out.push_back(address);
  return out;
}

}  // namespace app
