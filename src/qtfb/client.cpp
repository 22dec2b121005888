/*
 * Talks to the framebuffer server over a local socket, while the pixels themselves go through
 * shared memory. Connect does the handshake, maps the memory the reply names and only then starts
 * a detached reader thread, which sorts incoming messages into the input and rotation queues.
 * Requests go out on the caller's thread over the same socket. The socket and queues live in a
 * State owned jointly by client and reader, so either may finish first.
 */
#include "qtfb/client.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "qtfb/wire.h"

namespace qtfb {
namespace {

using namespace wire;

std::error_code lastError() {
  return {errno, std::generic_category()};
}

ConnectError fail(std::string what, std::error_code cause) {
  return {what + ": " + cause.message(), cause};
}

}  // namespace

uint32_t KeyFromEnv() {
  const char* v = std::getenv("QTFB_KEY");
  if (v == nullptr || *v == '\0') return kDefaultKey;
  std::string_view s = v;
  uint32_t key = 0;
  // Digits only: no sign, no base prefix, no space.
  if (s.find_first_not_of("0123456789") != std::string_view::npos) return kDefaultKey;
  // Digits alone can still overflow: 4294967295 is accepted, 4294967296 is out of range and gives
  // the default key.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), key);
  if (ec != std::errc{} || end != s.data() + s.size()) return kDefaultKey;
  return key;
}

std::expected<std::unique_ptr<Client>, ConnectError> Client::Connect(uint32_t key, uint8_t format,
                                                                     const std::string& path) {
  // A SEQPACKET socket keeps message boundaries, so one recv yields one message and nothing has to
  // be reassembled.
  sys::Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(fail("socket", lastError()));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The >= keeps room for the terminating zero: with Linux's 108-byte sun_path, 107 characters fit
  // and 108 are refused.
  if (path.size() >= sizeof addr.sun_path) {
    return std::unexpected(
        fail("connect " + path, std::make_error_code(std::errc::filename_too_long)));
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return std::unexpected(fail("connect " + path, lastError()));
  }
  // Key in bytes 4 to 7, format in byte 8; the rest goes out as zeros.
  uint8_t init[kMessageSize] = {};
  init[0] = kInit;
  Put32(init + 4, key);
  init[8] = format;
  if (::send(fd.get(), init, sizeof init, 0) != static_cast<ssize_t>(sizeof init)) {
    return std::unexpected(fail("send init", lastError()));
  }
  uint8_t reply[kReceiveSize] = {};
  ssize_t n;
  while ((n = ::recv(fd.get(), reply, sizeof reply, 0)) < 0 && errno == EINTR) {
  }
  // A reply under 32 bytes is refused, as the fields below would be partly unset. With n at 0 or
  // more there is no system error, so cause stays empty and the text says "short reply".
  if (n < static_cast<ssize_t>(kReceiveSize)) {
    std::error_code e = n < 0 ? lastError() : std::error_code{};
    std::string text = "recv init response (n=" + std::to_string(n < 0 ? 0 : n) + ")";
    return std::unexpected(ConnectError{text + ": " + (e ? e.message() : "short reply"), e});
  }
  int32_t shmNumber = I32(reply + 8);
  uint64_t size = U64(reply + 16);
  std::string shmPath = "/dev/shm/qtfb_" + std::to_string(shmNumber);
  sys::Fd shmFD(::open(shmPath.c_str(), O_RDWR | O_CLOEXEC));
  if (!shmFD.valid()) return std::unexpected(fail("open " + shmPath, lastError()));
  // A mapping longer than the file would fault at the first frame drawn
  // past its end: the server's word is checked against the file.
  struct stat st {};
  if (::fstat(shmFD.get(), &st) != 0) return std::unexpected(fail("stat " + shmPath, lastError()));
  if (static_cast<uint64_t>(st.st_size) < size) {
    return std::unexpected(ConnectError{shmPath + " holds " + std::to_string(st.st_size) +
                                            " bytes, not the " + std::to_string(size) +
                                            " the server announced",
                                        std::make_error_code(std::errc::invalid_argument)});
  }
  auto map = sys::Mapping::Shared(shmFD.get(), size);
  if (!map) return std::unexpected(fail("mmap", map.error()));
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<Client> c(new Client());
  c->state_ = std::make_shared<State>();
  // The socket must be in the state before the thread starts, because the reader receives on it at
  // once.
  c->state_->fd = std::move(fd);
  c->shm_ = std::move(*map);
  std::thread(readLoop, c->state_).detach();
  return c;
}

Client::~Client() {
  Close();
}

void Client::Close() {
  // Makes a second call harmless, such as the destructor's after an explicit Close. The flag is a
  // plain bool, so calls must not overlap. Spans obtained from Shm() are invalid afterwards.
  if (closed_) return;
  closed_ = true;
  shm_.reset();
  // Wakes the reader task, which then closes Terminated; the socket itself is
  // closed when the task lets go of the shared state.
  ::shutdown(state_->fd.get(), SHUT_RDWR);
}

// Takes the pointer by value: this reference keeps the socket and queues alive when the client is
// destroyed first.
void Client::readLoop(std::shared_ptr<State> state) {
  uint8_t m[kReceiveSize];
  for (;;) {
    // Clears the last message, so that a shorter one reads as zeros past its end and not as stale
    // fields.
    std::memset(m, 0, sizeof m);
    ssize_t n = ::recv(state->fd.get(), m, sizeof m, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the connection was ended, by the server or by Close; errors other than an
    // interruption end the loop too.
    if (n <= 0 || m[0] == kTerminate) {
      state->terminated.Close();
      return;
    }
    switch (m[0]) {
      case kInput:
        // Five words from byte 8, the last ending at byte 28 of 32. When the queue is full the
        // event is lost, but the reader never stalls.
        state->input.TryPush({I32(m + 8), I32(m + 12), I32(m + 16), I32(m + 20), I32(m + 24)});
        break;
      case kRotate7:
      case kRotate8:
        // Messages with a nonzero word at byte 8 are ignored; the rotation value is at byte 12.
        if (U32(m + 8) == 0) state->rotation.TryPush(I32(m + 12));
        break;
      default:
        break;
    }
  }
}

std::error_code Client::send(uint8_t type, std::span<const uint32_t> words) {
  uint8_t m[kMessageSize] = {};
  m[0] = type;
  // Five words fill the message exactly: the fifth takes bytes 20 to 23 of 24, and further ones
  // are left out.
  for (size_t i = 0; i < words.size() && i < 5; ++i) Put32(m + 4 + 4 * i, words[i]);
  // Without MSG_NOSIGNAL, sending after the connection has ended would raise SIGPIPE, which by
  // default kills the process; this way the caller gets an error code.
  if (::send(state_->fd.get(), m, sizeof m, MSG_NOSIGNAL) < 0) return lastError();
  return {};
}

std::error_code Client::FullUpdate() {
  const uint32_t w[] = {0};
  return send(kUpdate, w);
}

std::error_code Client::PartialUpdate(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // The leading 1 marks a rectangle, where FullUpdate sends 0. PartialUpdate(10, 20, 300, 40) puts
  // 1 at byte 4, 10 at 8, 20 at 12, 300 at 16 and 40 at 20.
  const uint32_t w[] = {1, x, y, width, height};
  return send(kUpdate, w);
}

std::error_code Client::SetRefreshMode(uint32_t mode) {
  const uint32_t w[] = {mode};
  return send(kRefreshMode, w);
}

std::error_code Client::RequestFullRefresh() {
  return send(kDeepRefresh, {});
}

}  // namespace qtfb
