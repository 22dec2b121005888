// Bounded queues and a one-shot signal that an event loop can wait on with
// poll(): each has an eventfd that is readable while something is there.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace qtfb {

// A queue of at most `capacity` items; a push into a full queue drops the
// new item and never blocks.
template <typename T>
class Queue {
 public:
  explicit Queue(size_t capacity)
      : capacity_(capacity), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE)) {}
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;
  ~Queue() { ::close(fd_); }

  // False when the item was dropped.
  bool TryPush(T item) {
    std::lock_guard lock(mu_);
    if (items_.size() >= capacity_) return false;
    items_.push_back(std::move(item));
    uint64_t one = 1;
    (void)::write(fd_, &one, sizeof one);
    return true;
  }

  std::optional<T> TryPop() {
    std::lock_guard lock(mu_);
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    uint64_t one;
    (void)::read(fd_, &one, sizeof one);  // one count per item (semaphore mode)
    return item;
  }

  // Readable while the queue holds items.
  [[nodiscard]] int Fd() const { return fd_; }

 private:
  const size_t capacity_;
  const int fd_;
  std::mutex mu_;
  std::deque<T> items_;
};

// Closed at most once; stays closed.
class Signal {
 public:
  Signal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  ~Signal() { ::close(fd_); }

  // True for the call that closed it.
  bool Close() {
    if (closed_.exchange(true)) return false;
    uint64_t one = 1;
    (void)::write(fd_, &one, sizeof one);
    return true;
  }
  [[nodiscard]] bool Closed() const { return closed_; }
  // Readable once closed.
  [[nodiscard]] int Fd() const { return fd_; }

 private:
  const int fd_;
  std::atomic<bool> closed_{false};
};

}  // namespace qtfb
