// Reading dictionary files: indexes mapped whole, data files read by
// ranges, dictzip's chunks inflated one at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "dict/source.h"

namespace dict {

namespace {

// Bits of the header's flag byte: 0x0c, for example, announces an extra field and a file name.
constexpr uint8_t kGzipFlagHcrc = 2, kGzipFlagExtra = 4, kGzipFlagName = 8, kGzipFlagComment = 16;
// The gzip trailer: CRC-32 and the length modulo 2^32.
constexpr uint64_t kGzipTrailer = 8;

std::string failed(std::string_view what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.filename().string() + ": " + std::strerror(err);
}

// Reads exactly n bytes at offset, or fewer at the end of the file.
std::expected<std::string, int> readAt(int fd, uint64_t offset, size_t n) {
  std::string out(n, '\0');
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out.data() + got, n - got, off_t(offset + got));
    // A signal may interrupt the read before it gives anything; the same range is then asked for
    // again.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::unexpected(errno);
    if (r == 0) break;
    got += size_t(r);
  }
  out.resize(got);
  return out;
}

// The low byte comes first: 0x34 0x12 gives 0x1234. The casts keep bytes from 0x80 up from being
// sign-extended, and the caller must know that at + 1 lies within s.
uint16_t le16(std::string_view s, size_t at) {
  return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8);
}

}  // namespace

std::expected<Mapped, std::string> Mapped::Open(const std::filesystem::path& path, uint64_t most) {
  sys::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(failed("cannot open", path, errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(failed("cannot read", path, errno));
  // An empty file cannot be mapped; refusing sizes below zero too keeps the cast in the next check
  // from turning them into huge numbers.
  if (st.st_size <= 0) return std::unexpected(path.filename().string() + " is empty");
  if (uint64_t(st.st_size) > most)
    return std::unexpected(path.filename().string() + " is too large");
  auto map = sys::Mapping::ReadOnly(fd.get(), size_t(st.st_size));
  if (!map) return std::unexpected(failed("cannot map", path, map.error().value()));
  Mapped out;
  out.map_ = std::move(*map);
  return out;
}

// The chunk table of a dictzip file, and the chunk inflated last (a lookup
// reads a few neighbouring entries, mostly from one chunk).
struct Data::Zip {
  uint64_t chunkLength = 0;
  std::vector<uint64_t> starts;  // where each chunk's deflate data starts; one more: the end
  mutable std::mutex mu;
  mutable z_stream z{};
  mutable bool zReady = false;
  mutable int64_t cached = -1;
  mutable std::string chunk;

  ~Zip() {
    if (zReady) inflateEnd(&z);
  }

  // Chunk i inflated, or what is wrong with it.
  std::expected<std::string_view, std::string> inflateChunk(int fd, size_t i) const {
    // The view returned points into chunk, so it holds only until the next call that inflates
    // another chunk; the caller keeps mu locked while using it.
    if (cached == int64_t(i)) return std::string_view(chunk);
    // The buffer is about to be overwritten, so a failure further down must not leave the old
    // index standing for it.
    cached = -1;
    auto in = readAt(fd, starts[i], size_t(starts[i + 1] - starts[i]));
    if (!in) return std::unexpected(std::string("cannot read: ") + std::strerror(in.error()));
    if (in->size() != starts[i + 1] - starts[i]) return std::unexpected("a chunk past the end");
    if (!zReady) {
      // Negative window bits mean raw deflate data: a chunk has no gzip or zlib header of its own.
      // The stream is set up once and then only reset for each chunk.
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected("zlib failed");
      zReady = true;
    } else if (inflateReset(&z) != Z_OK) {
      return std::unexpected("zlib failed");
    }
    // One byte more than a chunk holds: a chunk that inflates to more is
    // damage, told apart from one that fills its length exactly.
    chunk.assign(size_t(chunkLength) + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(in->data());
    z.avail_in = uInt(in->size());
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = uInt(chunk.size());
    const int r = inflate(&z, Z_SYNC_FLUSH);
    // Z_BUF_ERROR only says that no more progress was possible; the length check below decides
    // whether the chunk is good.
    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) {
      return std::unexpected("a chunk does not inflate");
    }
    const size_t n = chunk.size() - z.avail_out;
    // starts has one element more than there are chunks: with three chunks its size is 4, and the
    // last chunk is i = 2. Only that one may be short.
    const bool last = i + 2 == starts.size();
    if (n > chunkLength || (!last && n != chunkLength) || n == 0) {
      return std::unexpected("a chunk of the wrong length");
    }
    chunk.resize(n);
    cached = int64_t(i);
    return std::string_view(chunk);
  }
};

// These are defined here because Zip is a complete type only in this file.
Data::Data() = default;
Data::~Data() = default;
Data::Data(Data&&) noexcept = default;
Data& Data::operator=(Data&&) noexcept = default;

std::expected<Data, std::string> Data::Open(const std::filesystem::path& path) {
  Data out;
  out.fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!out.fd_.valid()) return std::unexpected(failed("cannot open", path, errno));
  struct stat st {};
  if (::fstat(out.fd_.get(), &st) != 0) return std::unexpected(failed("cannot read", path, errno));
  out.size_ = uint64_t(st.st_size);
  // Without zip_, Read takes offsets as plain positions in the file.
  if (path.extension() != ".dz") return out;

  // The gzip header (RFC 1952) with its extra field: at most 10 + 2 + 65535
  // bytes.
  const std::string name = path.filename().string();
  auto head = readAt(out.fd_.get(), 0, 12 + 65535);
  if (!head) return std::unexpected(failed("cannot read", path, head.error()));
  const std::string_view h = *head;
  if (h.size() < 12 || uint8_t(h[0]) != 0x1f || uint8_t(h[1]) != 0x8b || h[2] != 8) {
    return std::unexpected(name + " is not gzip");
  }
  const uint8_t flags = uint8_t(h[3]);
  if ((flags & kGzipFlagExtra) == 0) return std::unexpected(name + " has no dictzip chunk table");
  const size_t extraLength = le16(h, 10);
  // From here on the whole extra field is known to lie in h, so the loop below needs to check only
  // against its end.
  if (12 + extraLength > h.size()) return std::unexpected(name + ": its extra field is cut off");
  auto zip = std::make_unique<Zip>();
  size_t count = 0;
  // The subfields: two letters, a length, the data.
  for (size_t at = 12; at + 4 <= 12 + extraLength;) {
    const size_t length = le16(h, at + 2);
    if (at + 4 + length > 12 + extraLength) break;
    // Six bytes hold the version, the chunk length and the chunk count, two bytes each; the
    // compressed sizes follow.
    if (h[at] == 'R' && h[at + 1] == 'A' && length >= 6) {
      const std::string_view ra = h.substr(at + 4, length);
      if (le16(ra, 0) != 1) return std::unexpected(name + ": unknown dictzip version");
      zip->chunkLength = le16(ra, 2);
      count = le16(ra, 4);
      // Each size takes two bytes, so 100 chunks need a subfield of at least 206 bytes. A chunk
      // length of zero would make Read divide by zero.
      if (zip->chunkLength == 0 || count == 0 || 6 + 2 * count > length) {
        return std::unexpected(name + ": a bad dictzip chunk table");
      }
      zip->starts.resize(count + 1);
      // Sizes are stored one place late so that the sum below can turn them into starts in place:
      // with the header ending at 50 and sizes 300 and 200, starts becomes 50, 350, 550.
      for (size_t i = 0; i < count; ++i) zip->starts[i + 1] = le16(ra, 6 + 2 * i);
      break;
    }
    at += 4 + length;
  }
  if (count == 0) return std::unexpected(name + " has no dictzip chunk table");
  size_t at = 12 + extraLength;
  // The order matters: gzip puts the name before the comment, each ended by a zero byte, and the
  // optional two-byte header checksum after both.
  for (uint8_t flag : {kGzipFlagName, kGzipFlagComment}) {
    if ((flags & flag) == 0) continue;
    const size_t end = h.find('\0', at);
    if (end == std::string_view::npos) return std::unexpected(name + ": its header is cut off");
    at = end + 1;
  }
  if ((flags & kGzipFlagHcrc) != 0) at += 2;
  // Where each chunk starts: the header's end and the sum of the sizes
  // before it, all within the file.
  zip->starts[0] = at;
  for (size_t i = 1; i <= count; ++i) {
    if (zip->starts[i] == 0) return std::unexpected(name + ": a chunk of no bytes");
    zip->starts[i] += zip->starts[i - 1];
  }
  if (zip->starts[count] + kGzipTrailer > out.size_) {
    return std::unexpected(name + ": its chunks run past the end of the file");
  }
  out.zip_ = std::move(zip);
  return out;
}

std::expected<std::string, std::string> Data::Read(uint64_t offset, uint64_t size) const {
  // Checked before anything is reserved, so a damaged index cannot ask for a huge buffer.
  if (size > kLongestEntry)
    return std::unexpected("an entry of " + std::to_string(size) + " bytes");
  if (!zip_) {
    // Compared by subtraction, since offset + size could wrap round for numbers from a damaged
    // index.
    if (offset > size_ || size > size_ - offset) return std::unexpected("an entry past the end");
    auto got = readAt(fd_.get(), offset, size_t(size));
    if (!got) return std::unexpected(std::string("cannot read: ") + std::strerror(got.error()));
    if (got->size() != size) return std::unexpected("an entry past the end");
    return std::move(*got);
  }
  const Zip& z = *zip_;
  const uint64_t chunks = z.starts.size() - 1;
  // The first test puts offset below chunks * chunkLength, so the subtraction cannot wrap. With 3
  // chunks of 1000, offset 2900 and size 200 fail, as only 100 bytes remain.
  if (offset / z.chunkLength >= chunks || size > chunks * z.chunkLength - offset) {
    return std::unexpected("an entry past the end");
  }
  std::string out;
  out.reserve(size_t(size));
  // The stream, the cached chunk and its buffer are shared by all readers of this file; the lock
  // also covers copying out of the view.
  std::lock_guard lock(z.mu);
  // An entry may span chunks: with chunks of 1000, offset 1950 and size 100, the first pass takes
  // 50 bytes from 950 in chunk 1 and the second takes 50 from the start of chunk 2.
  for (uint64_t at = offset; out.size() < size;) {
    const uint64_t i = at / z.chunkLength, within = at % z.chunkLength;
    auto chunk = z.inflateChunk(fd_.get(), size_t(i));
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    // The check before the loop counted the last chunk as full; when it is shorter, an entry
    // beyond its real end stops here instead of looping without progress.
    if (within >= chunk->size()) return std::unexpected("an entry past the end");
    const size_t take = size_t(std::min<uint64_t>(chunk->size() - within, size - out.size()));
    out.append(chunk->substr(size_t(within), take));
    at += take;
  }
  return out;
}

}  // namespace dict
