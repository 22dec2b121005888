// The reader's side of the panel link: a stand-in server answers the
// greeting with the input's first 32 bytes (its shared-memory number made
// that of a real file, the size as the input says), sends the rest as
// messages and hangs up. A client that connects must be able to use every
// byte of the memory it mapped.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "qtfb/client.h"
#include "qtfb/wire.h"

namespace {

struct Stage {
  std::string socketPath;
  int number = 0;
  int listener = -1;

  Stage() {
    number = 800000 + ::getpid() % 100000;
    std::string shm = "/dev/shm/qtfb_" + std::to_string(number);
    int fd = ::open(shm.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, 65536) != 0) __builtin_trap();
    ::close(fd);
    socketPath = "/tmp/client-fuzz-" + std::to_string(::getpid()) + ".sock";
    ::unlink(socketPath.c_str());
    listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, socketPath.c_str(), sizeof a.sun_path - 1);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, 4) != 0) {
      __builtin_trap();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qtfb::wire;
  static Stage stage;
  if (size < kReceiveSize) return 0;
  std::thread server([&] {
    int c = ::accept4(stage.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    uint8_t hello[64];
    (void)::recv(c, hello, sizeof hello, 0);
    uint8_t reply[kReceiveSize];
    std::memcpy(reply, data, sizeof reply);
    Put32(reply + 8, static_cast<uint32_t>(stage.number));
    (void)::send(c, reply, sizeof reply, MSG_NOSIGNAL);
    for (size_t at = kReceiveSize; at < size; at += kReceiveSize) {
      (void)::send(c, data + at, std::min(kReceiveSize, size - at), MSG_NOSIGNAL);
    }
    ::close(c);
  });
  auto client = qtfb::Client::Connect(1, 3, stage.socketPath);
  if (client) {
    std::span<uint8_t> shm = (*client)->Shm();
    std::fill(shm.begin(), shm.end(), uint8_t(0x55));
    pollfd p{(*client)->Terminated().Fd(), POLLIN, 0};
    (void)::poll(&p, 1, 2000);
    while ((*client)->Input().TryPop()) {
    }
    while ((*client)->Rotation().TryPop()) {
    }
    (void)(*client)->FullUpdate();
  }
  server.join();
  return 0;
}
