// Owners of the two kernel resources the program holds directly: a file
// descriptor and a memory mapping. Each is closed or unmapped exactly once,
// by its owner, on every path.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>
#include <utility>

namespace sys {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  // Closes the descriptor held, if any, and takes fd.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

class Mapping {
 public:
  Mapping() = default;
  Mapping(Mapping&& o) noexcept : bytes_(std::exchange(o.bytes_, {})) {}
  Mapping& operator=(Mapping&& o) noexcept {
    if (this != &o) {
      reset();
      bytes_ = std::exchange(o.bytes_, {});
    }
    return *this;
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() { reset(); }

  // Maps size bytes of fd, shared, for reading and writing. A size of 0 is
  // refused (mmap would fail with EINVAL anyway).
  static std::expected<Mapping, std::error_code> Shared(int fd, size_t size) {
    if (size == 0) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return std::unexpected(std::error_code(errno, std::generic_category()));
    Mapping m;
    m.bytes_ = {static_cast<uint8_t*>(p), size};
    return m;
  }

  // Maps size bytes of fd, private and read-only: a file read in place.
  static std::expected<Mapping, std::error_code> ReadOnly(int fd, size_t size) {
    if (size == 0) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return std::unexpected(std::error_code(errno, std::generic_category()));
    Mapping m;
    m.bytes_ = {static_cast<uint8_t*>(p), size};
    return m;
  }

  void reset() {
    if (!bytes_.empty()) ::munmap(bytes_.data(), bytes_.size());
    bytes_ = {};
  }
  [[nodiscard]] std::span<uint8_t> bytes() const { return bytes_; }

 private:
  std::span<uint8_t> bytes_;
};

}  // namespace sys
