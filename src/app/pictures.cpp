// Pictures: downloaded in the background, shrunk to what the panel shows,
// kept as JPEG files in the data folder and decoded for the layout.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <set>
#include <thread>

#include "app/app.h"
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
    if (fs::remove(e.path, bad)) total -= e.size;
  }
}

std::string App::imgPath(std::string_view address) const {
  return file("img/" + nameOf(address) + ".jpg");
}

bool App::store(std::stop_token ctx, const std::string& address, const std::string& referer,
                int maxW) const {
  const std::string path = imgPath(address);
  if (exists(path)) return true;
  if (!page::Url::Parse(address)) return false;
  net::Request req;
  req.URL = address;
  req.Headers = {{"User-Agent", cfg.UA},
                 {"Accept", "image/webp,image/jpeg,image/png;q=0.9"},
                 {"Referer", referer}};
  req.MaxBody = kMaxPictureBytes;
  auto res = cfg.Client->Get(req, ctx);
  if (!res || res->Status != 200) return false;
  return keepPicture(std::move(res->Body), path, maxW);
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
  if (w > maxW) h = h * maxW / w, w = maxW;
  if (h > kMaxStoredH) w = w * kMaxStoredH / h, h = kMaxStoredH;
  if (w <= 0 || h <= 0) return false;
  std::expected<ui::Image, std::string> img;
  {
    // Large pictures are decoded one at a time: even shrunk while decoded,
    // a progressive JPEG holds all its coefficients (up to 6 bytes a pixel).
    static std::mutex largeDecode;
    std::unique_lock<std::mutex> one;
    if (int64_t(size->Width) * size->Height > kLargePicturePixels) {
      one = std::unique_lock(largeDecode);
    }
    img = ui::DecodeShrunk(data, int(w), int(h));  // transparent parts come out white
  }
  if (!img) return false;
  std::string().swap(bytes);
  if (w != img->Width || h != img->Height) *img = ui::ScaleCubic(*img, int(w), int(h));
  auto jpeg = ui::EncodeJpeg(*img, kJpegQuality);
  if (!jpeg) return false;
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  return (dir.empty() || makeDirs(dir)) && writeWholeOwn(path, *jpeg);
}

std::shared_ptr<const ui::Image> App::picture(const std::string& address) {
  return pics.Get(address, [&]() -> std::optional<ui::Image> {
    auto bytes = readData(imgPath(address), kMaxPictureBytes);
    if (!bytes) return std::nullopt;
    auto img =
        ui::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!img) return std::nullopt;
    return std::move(*img);
  });
}

std::optional<ui::PictureSize> App::measure(const std::string& address) {
  if (auto kept = pics.SizeOf(address)) return kept;
  // Our own JPEG files have their frame header near the start.
  constexpr size_t kHeaderBytes = 64 << 10;
  auto head = readData(imgPath(address), kHeaderBytes);
  if (!head) return std::nullopt;
  auto size = ui::Probe(std::span(reinterpret_cast<const uint8_t*>(head->data()), head->size()));
  if (!size) return std::nullopt;
  return *size;
}

void App::pictures(std::stop_token ctx) {
  if (!cfg.Images || !cur) return;
  std::vector<std::string> missing;
  for (const page::Block& b : blocks()) {
    if (b.Kind == page::KindImage && !b.Image.empty() && !exists(imgPath(b.Image))) {
      missing.push_back(b.Image);
    }
  }
  if (missing.empty()) return;
  // The page task reads nothing of the App but what it is given here and
  // Config; the geometry is read now, under the lock.
  wg.Go([this, ctx, missing = std::move(missing), p = cur, shownFull = full, maxW = ui::PageWidth(),
         budget = picturesBudget] {
    std::counting_semaphore<kDownloadsAtOnce> slots(kDownloadsAtOnce);
    std::mutex storedMu;
    bool stored = false;
    std::vector<std::thread> downloads;
    auto download = [&](const std::string& address) {
      const bool ok = store(ctx, address, p->URL, maxW);
      {
        std::lock_guard lock(storedMu);
        stored = stored || ok;
      }
      slots.release();
    };
    for (const std::string& address : missing) {
      slots.acquire();
      try {
        downloads.emplace_back(download, std::cref(address));
      } catch (const std::system_error&) {
        download(address);  // no thread to be had: this one here, in turn
      }
    }
    for (std::thread& t : downloads) t.join();
    std::optional<CopyStore> copies;
    {
      std::lock_guard lock(mu);
      operation op(*this);
      if (stored && cur == p && full == shownFull && doc) {
        relayout(readingPlace());
        if (scr == screenPage) ask(Refresh::Frame);
      }
      if (stored) copies = copyStore();
    }
    // The page's copy lists these pictures: the store grew; and so did
    // the cache.
    if (copies) copies->Trim();
    if (stored) trimPictures(file("img"), copiedPictures(), budget);
    // Decoding left its buffers free in the download threads' arenas:
    // give them back, as a load does.
    malloc_trim(0);
  });
}

}  // namespace app
