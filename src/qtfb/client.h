// The client side of the qtfb framebuffer protocol: the server owns the
// panel and the touch input; the program writes pixels into shared memory
// and asks for updates, and reads input and rotation messages.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "qtfb/panel.h"
#include "qtfb/queue.h"
#include "sys/fd.h"

namespace qtfb {

inline constexpr const char* kSocketPath = "/tmp/qtfb.sock";
inline constexpr uint32_t kDefaultKey = 245209899;
inline constexpr size_t kInputCapacity = 64;
inline constexpr size_t kRotationCapacity = 4;

// Refresh modes.
inline constexpr uint32_t kRefreshFast = 1;
inline constexpr uint32_t kRefreshNormal = 3;

struct InputEvent {
  int32_t Type = 0;
  int32_t DevID = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t D = 0;
  bool operator==(const InputEvent&) const = default;
};

// The framebuffer key from QTFB_KEY (decimal, 0 to 4294967295), else the default.
uint32_t KeyFromEnv();

struct ConnectError {
  std::string text;       // "connect /tmp/qtfb.sock: Connection refused"
  std::error_code cause;  // empty when there is none (a short reply)
};

class Client {
 public:
  // Connects, initialises, maps the shared memory and starts the reader task.
  static std::expected<std::unique_ptr<Client>, ConnectError> Connect(
      uint32_t key, uint8_t format, const std::string& path = kSocketPath);

  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // The panel's pixels, as long as the client is open.
  [[nodiscard]] std::span<uint8_t> Shm() const { return shm_.bytes(); }
  Queue<InputEvent>& Input() { return state_->input; }
  Queue<int32_t>& Rotation() { return state_->rotation; }
  Signal& Terminated() { return state_->terminated; }

  std::error_code FullUpdate();
  std::error_code PartialUpdate(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  std::error_code SetRefreshMode(uint32_t mode);
  std::error_code RequestFullRefresh();

  // Unmaps the shared memory and ends the connection; does not wait for the
  // reader task, which ends on its own and closes Terminated.
  void Close();

 private:
  // What the reader task shares with the client; it outlives whichever ends last.
  struct State {
    sys::Fd fd;
    Queue<InputEvent> input{kInputCapacity};
    Queue<int32_t> rotation{kRotationCapacity};
    Signal terminated;
  };
  Client() = default;
  std::error_code send(uint8_t type, std::span<const uint32_t> words);
  static void readLoop(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  sys::Mapping shm_;
  bool closed_ = false;
};

}  // namespace qtfb
