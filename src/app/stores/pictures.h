// Pictures: downloaded in the background, shrunk to what the panel shows,
// kept as JPEG files in the data folder ("img/<SHA-1 of the address>.jpg")
// and decoded for the layout.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "ui/image.h"
#include "ui/picture.h"

namespace net {
class Client;
}

namespace app {

inline constexpr auto kPictureLifetime = std::chrono::hours(72);
// The picture cache takes at most this many bytes; the oldest pictures go
// first, never one a saved copy shows.
inline constexpr uint64_t kPicturesBudget = 200 << 20;
inline constexpr size_t kMaxPictureBytes = 12 << 20;
inline constexpr int kMinPictureW = 140, kMinPictureH = 90;
using ui::kMaxPicturePixels;
inline constexpr int kMaxStoredH = 1400;
inline constexpr int kJpegQuality = 85;
inline constexpr int kDownloadsAtOnce = 3;
// Pictures of more pixels are decoded one at a time.
inline constexpr int64_t kLargePicturePixels = 4'000'000;

// Decoded pictures kept: at most this many,
inline constexpr size_t kDecodedPictures = 16;
// and at most this many bytes of pixels (a few screens' worth).
inline constexpr size_t kDecodedPictureBytes = 24 << 20;

// Prunes the picture cache in dir, never a picture named in keep: those
// last written before expired go (when given), then the least recently
// written until the cache is within budget bytes.
void trimPictures(const std::string& dir, const std::set<std::string>& keep, uint64_t budget,
                  std::optional<std::chrono::system_clock::time_point> expired = std::nullopt);

// Keeps a downloaded picture as the cache file at path: refused from its
// header when too small or too large, decoded onto white, shrunk to at most
// maxW wide and 1400 high, written as JPEG. Whether the file was written.
bool keepPicture(std::string bytes, const std::string& path, int maxW);

// The decoded-picture cache. Pictures are asked for while the reading
// screen is drawn and while a page is laid out, so it has a lock of its
// own (imu). A caller may hold the App's lock when it calls in; nothing
// here takes that lock, so the order is always the App's first.
class PictureStore {
 public:
  // The picture of an address: the one kept, else what decode gives (run
  // under the lock, so that a picture is decoded once), kept within
  // kDecodedPictures pictures and kDecodedPictureBytes bytes: when the next
  // would not fit, the store starts afresh. None when decode gives none.
  std::shared_ptr<const ui::Image> Get(const std::string& address,
                                       const std::function<std::optional<ui::Image>()>& decode);
  // The size of a picture kept, without decoding anything.
  [[nodiscard]] std::optional<ui::PictureSize> SizeOf(const std::string& address) const;
  // The addresses kept (tests).
  [[nodiscard]] std::vector<std::string> Addresses() const;

 private:
  mutable std::mutex imu;
  std::map<std::string, std::shared_ptr<const ui::Image>, std::less<>> imgs;
  size_t imgBytes = 0;  // the pixels of imgs
};

// The picture cache: its files and the pictures decoded from them.
class Pictures {
 public:
  Pictures() = default;
  Pictures(std::string dir, std::shared_ptr<const net::Client> client, std::string ua)
      : dir_(std::move(dir)), client_(std::move(client)), ua_(std::move(ua)) {}

  uint64_t budget = kPicturesBudget;
  PictureStore decoded;  // its own lock

  // The cache file of a picture address.
  [[nodiscard]] std::string Path(std::string_view address) const;
  [[nodiscard]] bool Has(std::string_view address) const;
  // Makes sure the picture's cache file exists, at most maxW wide; whether
  // it does. Downloads without any lock.
  bool Store(std::stop_token ctx, const std::string& address, const std::string& referer,
             int maxW) const;
  // Adds to `missing` the addresses of the blocks' pictures the cache does
  // not hold, each once.
  void Missing(const std::vector<page::Block>& blocks, std::vector<std::string>& missing) const;
  // Stores each of the addresses, kDownloadsAtOnce at a time (one after
  // another when no thread can be had); whether any was stored.
  bool StoreAll(std::stop_token ctx, const std::vector<std::string>& addresses,
                const std::string& referer, int maxW) const;
  // The decoded picture of an address, from its cache file.
  std::shared_ptr<const ui::Image> Picture(const std::string& address);
  // A cached picture's size, from its file's header: what the layout needs.
  std::optional<ui::PictureSize> Measure(const std::string& address);
  // Removes the temporary files of pictures never written to their end
  // (the program killed while writing): called at start.
  void ClearUnfinished() const;
  // Prunes the cache within its budget, never a picture named in keep; with
  // expired, those last written before it go first.
  void Trim(const std::set<std::string>& keep,
            std::optional<std::chrono::system_clock::time_point> expired = std::nullopt) const {
    trimPictures(dir_, keep, budget, expired);
  }

 private:
  std::string dir_;
  std::shared_ptr<const net::Client> client_;
  std::string ua_;
};

}  // namespace app
