/*
 * Fetches pictures, shrinks them into JPEG files and hands them out decoded. Missing gathers
 * addresses without a file, StoreAll runs Store for them on several threads, and Store passes the
 * downloaded bytes to keepPicture. Picture and Measure then work from that file, with the decoded
 * store in front of it. A file's presence at the path derived from its address is the only record
 * that a picture is cached, so pruning needs no index to update.
 */
#include "app/stores/pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <set>
#include <system_error>
#include <thread>

#include "app/files.h"
#include "net/client.h"
#include "page/url.h"
#include "ui/geometry.h"
#include "ui/picture.h"

namespace app {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Works in two passes: the first counts sizes and deletes expired files, the second deletes the
// oldest of the rest. With a budget of 200, a kept file of 150 and others of 60 (older) and 40,
// the total is 250; removing the 60 gives 190 and the 40 stays. The names in keep are bare file
// names with their extension, not addresses or paths.
void trimPictures(const std::string& dir, const std::set<std::string>& keep, uint64_t budget,
                  std::optional<std::chrono::system_clock::time_point> expired) {
  namespace fs = std::filesystem;
  struct Entry {
    fs::file_time_type when;
    uint64_t size;
    fs::path path;
  };
  std::vector<Entry> files;
  uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code bad;
    const uint64_t size = it->is_regular_file(bad) ? it->file_size(bad) : 0;
    const auto when = it->last_write_time(bad);
    if (bad) continue;
    if (keep.contains(it->path().filename().string())) {
      total += size;  // counted, never removed
    } else if (expired && std::chrono::file_clock::to_sys(when) < *expired) {
      // A file that could not be removed still takes up room, so it stays in the total.
      if (!fs::remove(it->path(), bad)) total += size;
    } else {
      total += size;
      files.push_back({when, size, it->path()});
    }
  }
  if (total <= budget) return;
  std::sort(files.begin(), files.end(),
            [](const Entry& a, const Entry& b) { return a.when < b.when; });
  for (const Entry& e : files) {
    if (total <= budget) break;
    std::error_code bad;
    // Only a removal that worked lowers the total; after a failure the next newer file is tried.
    if (fs::remove(e.path, bad)) total -= e.size;
  }
}

std::string Pictures::Path(std::string_view address) const {
  return dir_ + "/" + nameOf(address) + ".jpg";
}

void Pictures::ClearUnfinished() const {
  removeUnfinished(dir_, {".jpg"});
}

bool Pictures::Has(std::string_view address) const {
  return exists(Path(address));
}

bool Pictures::Store(std::stop_token ctx, const std::string& address, const std::string& referer,
                     int maxW) const {
  const std::string path = Path(address);
  // An existing file is enough whatever maxW is, so a picture stored for a narrower width is not
  // fetched again.
  if (exists(path)) return true;
  if (!page::Url::Parse(address)) return false;
  net::Request req;
  req.URL = address;
  req.Headers = {{"User-Agent", ua_},
                 {"Accept", "image/webp,image/jpeg,image/png;q=0.9"},
                 {"Referer", referer}};
  req.MaxBody = kMaxPictureBytes;
  auto res = client_->Get(req, ctx);
  if (!res || res->Status != 200) return false;
  return keepPicture(std::move(res->Body), path, maxW);
}

void Pictures::Missing(const std::vector<page::Block>& blocks,
                       std::vector<std::string>& missing) const {
  for (const page::Block& b : blocks) {
    // The search covers what the caller already had in the list too, so one list can be filled
    // over several calls.
    if (b.Kind == page::KindImage && !b.Image.empty() && !Has(b.Image) &&
        std::ranges::find(missing, b.Image) == missing.end()) {
      missing.push_back(b.Image);
    }
  }
}

bool Pictures::StoreAll(std::stop_token ctx, const std::vector<std::string>& addresses,
                        const std::string& referer, int maxW) const {
  std::counting_semaphore<kDownloadsAtOnce> slots(kDownloadsAtOnce);
  std::atomic<bool> stored = false;
  std::vector<std::thread> downloads;
  auto download = [&](const std::string& address) {
    // After a stop request the remaining addresses still pass through here, but only give their
    // slot back. Store also returns true for a file that was already there, which counts as
    // stored.
    if (!ctx.stop_requested() && Store(ctx, address, referer, maxW)) stored = true;
    slots.release();
  };
  for (const std::string& address : addresses) {
    // The slot is taken before the thread is started and given back by download itself, so with
    // three running the fourth address waits here.
    slots.acquire();
    try {
      downloads.emplace_back(download, std::cref(address));
    } catch (const std::system_error&) {
      download(address);  // no thread to be had: this one here, in turn
    }
  }
  // The threads use this function's locals and the caller's addresses by reference, so they must
  // end before it returns.
  for (std::thread& t : downloads) t.join();
  return stored;
}

bool keepPicture(std::string bytes, const std::string& path, int maxW) {
  const auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // The header decides before anything is decoded.
  auto size = ui::Probe(data);
  if (!size || size->Width < kMinPictureW || size->Height < kMinPictureH ||
      int64_t(size->Width) * size->Height > kMaxPicturePixels) {
    return false;
  }
  int64_t w = size->Width, h = size->Height;
  // The height is worked out before w is overwritten. For maxW 1000, 3000 x 2000 becomes 1000 x
  // 666; 1000 x 5000 passes this line and the next makes it 280 x 1400.
  if (w > maxW) h = h * maxW / w, w = maxW;
  if (h > kMaxStoredH) w = w * kMaxStoredH / h, h = kMaxStoredH;
  // Integer division can round the short side of a very long picture down to 0.
  if (w <= 0 || h <= 0) return false;
  std::expected<ui::Image, std::string> img;
  {
    // Large pictures are decoded one at a time: even shrunk while decoded,
    // a progressive JPEG holds all its coefficients (up to 6 bytes a pixel).
    static std::mutex largeDecode;
    // Declared outside the if so that the lock, once taken, is held until the decoding below is
    // done.
    std::unique_lock<std::mutex> one;
    if (int64_t(size->Width) * size->Height > kLargePicturePixels) {
      one = std::unique_lock(largeDecode);
    }
    img = ui::DecodeShrunk(data, int(w), int(h));  // transparent parts come out white
  }
  if (!img) return false;
  // Frees the compressed bytes before scaling and encoding; data points into them and must not be
  // used from here on.
  std::string().swap(bytes);
  if (w != img->Width || h != img->Height) *img = ui::ScaleCubic(*img, int(w), int(h));
  auto jpeg = ui::EncodeJpeg(*img, kJpegQuality);
  if (!jpeg) return false;
  // Without a slash rfind gives npos, and adding 1 wraps to 0: dir is empty and no folder is made.
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  return (dir.empty() || makeDirs(dir)) && writeWholeOwn(path, *jpeg);
}

std::shared_ptr<const ui::Image> Pictures::Picture(const std::string& address) {
  // The function passed in runs only when the address is not held, and under the store's lock, so
  // it must not call back into decoded. A failed read or decode is not remembered; the next call
  // tries again.
  return decoded.Get(address, [&]() -> std::optional<ui::Image> {
    auto bytes = readData(Path(address), kMaxPictureBytes);
    if (!bytes) return std::nullopt;
    auto img =
        ui::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!img) return std::nullopt;
    return std::move(*img);
  });
}

std::optional<ui::PictureSize> Pictures::Measure(const std::string& address) {
  if (auto kept = decoded.SizeOf(address)) return kept;
  // Our own JPEG files have their frame header near the start.
  constexpr size_t kHeaderBytes = 64 << 10;
  auto head = readData(Path(address), kHeaderBytes);
  if (!head) return std::nullopt;
  auto size = ui::Probe(std::span(reinterpret_cast<const uint8_t*>(head->data()), head->size()));
  if (!size) return std::nullopt;
  return *size;
}

std::shared_ptr<const ui::Image> PictureStore::Get(
    const std::string& address, const std::function<std::optional<ui::Image>()>& decode) {
  std::lock_guard lock(imu);
  if (auto it = imgs.find(address); it != imgs.end()) return it->second;
  std::optional<ui::Image> img = decode();
  if (!img) return nullptr;
  auto shared = std::make_shared<const ui::Image>(std::move(*img));
  // Everything goes at once: the 17th picture leaves a store of one. Pictures already handed out
  // live on through their shared pointers, and one larger than the whole byte limit is still kept,
  // alone.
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
