// The framebuffer server's side of the panel link, as the simulator plays
// it: a client connects, says hello and sends whatever it likes.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "qtfb/wire.h"
#include "sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static sim::Simulator* simulator = [] {
    std::string path = "/tmp/simulator-fuzz-" + std::to_string(::getpid()) + ".sock";
    auto* s = new sim::Simulator(*sim::DeviceNamed("move"), path);
    if (!s->Start()) __builtin_trap();
    return s;
  }();
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = "/tmp/simulator-fuzz-" + std::to_string(::getpid()) + ".sock";
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) __builtin_trap();
  uint8_t hello[qtfb::wire::kMessageSize] = {};
  hello[0] = qtfb::wire::kInit;
  hello[8] = static_cast<uint8_t>(simulator->device().format);
  (void)::send(fd, hello, sizeof hello, MSG_NOSIGNAL);
  uint8_t reply[qtfb::wire::kReceiveSize];
  (void)::recv(fd, reply, sizeof reply, 0);
  // Messages of the input's bytes, one each 24 bytes (the last one short).
  for (size_t at = 0; at < size; at += qtfb::wire::kMessageSize) {
    (void)::send(fd, data + at, std::min(qtfb::wire::kMessageSize, size - at), MSG_NOSIGNAL);
  }
  ::close(fd);
  while (simulator->State().connected) std::this_thread::yield();
  return 0;
}
