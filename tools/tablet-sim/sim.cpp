/*
 * Plays the server end of a Unix-socket protocol for one client at a time and keeps a record of
 * what it was sent. Start sets up the socket and a shared-memory file of pixels, then one thread
 * accepts a client, answers its init message and handles its messages until it disconnects. An
 * update copies pixels from shared memory into screen_, which readers get as a copy. mu_ guards
 * the connection and the record between that thread and the callers of the send and read methods.
 */
#include "sim.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "qtfb/panel.h"
#include "qtfb/wire.h"

namespace sim {
namespace {

using namespace qtfb::wire;

std::atomic<int> instances{0};

}  // namespace

std::optional<Device> DeviceNamed(const std::string& name) {
  const qtfb::Panel* p = qtfb::PanelNamed(name);
  if (p == nullptr) return std::nullopt;
  return Device{std::string(p->Name), p->Width, p->Height, p->Format};
}

Simulator::Simulator(Device device, std::string socketPath, std::chrono::milliseconds refreshPause)
    : device_(std::move(device)), socketPath_(std::move(socketPath)), refreshPause_(refreshPause) {
  // A number of our own for the shared-memory file: the process and the instance.
  shmNumber_ = (::getpid() % 100000) * 100 + instances++ % 100;
  // Process 4242's fourth instance gets 424203; serve sends this number to the client in the init
  // reply.
  shmPath_ = "/dev/shm/qtfb_" + std::to_string(shmNumber_);
  screen_.assign(size_t(device_.pw) * device_.ph, 0xFFFF);
}

Simulator::~Simulator() {
  Stop();
}

std::expected<void, std::string> Simulator::Start() {
  listener_.reset(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!listener_.valid()) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero, so a path of exactly its size is refused.
  if (socketPath_.size() >= sizeof a.sun_path) return std::unexpected("socket path too long");
  std::memcpy(a.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  ::unlink(socketPath_.c_str());  // a socket left by an earlier run
  if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_.get(), 4) != 0) {
    return std::unexpected("listen " + socketPath_ + ": " + std::strerror(errno));
  }
  size_t size = size_t(device_.pw) * device_.ph * 2;
  sys::Fd fd(::open(shmPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  // The file is empty after opening; without this length, touching the mapping would raise SIGBUS.
  if (!fd.valid() || ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) {
    return std::unexpected("create " + shmPath_ + ": " + std::strerror(errno));
  }
  auto map = sys::Mapping::Shared(fd.get(), size);
  if (!map) return std::unexpected("mmap: " + map.error().message());
  shm_ = std::move(*map);
  std::memset(shm_.bytes().data(), 0xFF, size);  // a blank, white panel
  // Started last, because serve uses shm_; a client that connects earlier waits in the listen
  // queue.
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return {};
}

// Only the first call does the work, so the destructor may follow an explicit Stop. The shutdowns
// wake the thread from accept or recv, and the join comes before shm_ is released because apply
// reads it.
void Simulator::Stop() {
  if (stopping_.exchange(true)) return;
  if (listener_.valid()) ::shutdown(listener_.get(), SHUT_RDWR);
  {
    std::lock_guard lock(mu_);
    // Shut down but not closed: serve owns the descriptor. The lock ends before the join, since
    // serve needs it to finish.
    if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  listener_.reset();
  ::unlink(socketPath_.c_str());
  shm_.reset();
  ::unlink(shmPath_.c_str());
}

void Simulator::acceptLoop() {
  while (!stopping_) {
    sys::Fd conn(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!conn.valid()) {
      if (errno == EINTR) continue;
      return;
    }
    serve(std::move(conn));
  }
}

void Simulator::serve(sys::Fd owned) {
  const int conn = owned.get();
  uint8_t m[64];
  // A SOCK_SEQPACKET socket keeps message boundaries, so one recv gives one message. Nine bytes
  // are needed because the format is read from m[8].
  ssize_t n = ::recv(conn, m, sizeof m, 0);
  if (n < 9 || m[0] != kInit) return;
  if (m[8] != device_.format) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "a client asked for format %d, but this panel (%s, %d x %d) takes format %d",
                  m[8], device_.name.c_str(), device_.pw, device_.ph, device_.format);
    std::fprintf(stderr, "tablet-sim: %s\n", text);
    std::lock_guard lock(mu_);
    state_.problem = text;
    return;
  }
  uint8_t reply[kReceiveSize] = {};
  Put32(reply + 8, static_cast<uint32_t>(shmNumber_));
  Put64(reply + 16, shm_.bytes().size());
  ucred cred{};
  socklen_t credLen = sizeof cred;
  // Without credentials the pid is 0, which makes SignalTerminate refuse.
  if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0) cred.pid = 0;
  {
    // Holding the lock over both sends keeps sendMessage from slipping an event in before the init
    // reply.
    std::lock_guard lock(mu_);
    conn_ = conn;
    peer_ = cred.pid;
    state_.connected = true;
    state_.problem.clear();
    ::send(conn, reply, sizeof reply, MSG_NOSIGNAL);
    // Current servers tell a new client the rotation at once.
    uint8_t rotation[kReceiveSize] = {};
    rotation[0] = kRotate8;
    Put32(rotation + 12, uint32_t(state_.rotation));
    ::send(conn, rotation, sizeof rotation, MSG_NOSIGNAL);
  }
  for (;;) {
    n = ::recv(conn, m, sizeof m, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (n < static_cast<ssize_t>(kMessageSize)) continue;  // not a message of this protocol
    {
      std::lock_guard lock(mu_);
      record(m);
    }
    // The tablet's server stalls after these: nothing more of this client
    // is handled meanwhile.
    if ((m[0] == kRefreshMode || m[0] == kDeepRefresh) && refreshPause_.count() > 0) {
      std::this_thread::sleep_for(refreshPause_);
    }
  }
  std::lock_guard lock(mu_);
  conn_ = -1;  // closed by its owner on return
  peer_ = 0;
  state_.connected = false;
}

void Simulator::record(const uint8_t* m) {
  switch (m[0]) {
    case kUpdate:
      if (U32(m + 4) == 0) {
        apply(0, 0, device_.pw, device_.ph);
        ++state_.fullUpdates;
        updates_.push_back({"full", 0, 0, device_.pw, device_.ph, 0});
      } else {
        // The record keeps the rectangle as asked for; only apply clips it.
        int x = int(U32(m + 8)), y = int(U32(m + 12)), w = int(U32(m + 16)), h = int(U32(m + 20));
        apply(x, y, w, h);
        ++state_.partialUpdates;
        updates_.push_back({"partial", x, y, w, h, 0});
      }
      // Mode and deep-refresh messages leave the frame alone, as they copy no pixels.
      ++state_.frame;
      break;
    case kRefreshMode:
      state_.refreshMode = int(U32(m + 4));
      updates_.push_back({"mode", 0, 0, 0, 0, state_.refreshMode});
      break;
    case kDeepRefresh:
      ++state_.deepRefreshes;
      updates_.push_back({"deep", 0, 0, 0, 0, 0});
      break;
    default:
      break;
  }
}

void Simulator::apply(int x, int y, int w, int h) {
  // The rectangle comes from the client: clip it to the panel.
  // Summed in 64 bits: x + w may pass the int range.
  int x0 = std::max(0, x), y0 = std::max(0, y);
  // With x = -10 and w = 30 the columns are 0 to 19. A negative size counts as 0, so the loops
  // copy nothing.
  int x1 = int(std::min<int64_t>(device_.pw, int64_t(x) + std::max(0, w)));
  int y1 = int(std::min<int64_t>(device_.ph, int64_t(y) + std::max(0, h)));
  const uint8_t* px = shm_.bytes().data();
  for (int row = y0; row < y1; ++row) {
    for (int col = x0; col < x1; ++col) {
      size_t i = size_t(row) * device_.pw + col;
      // Low byte first: bytes 0x34, 0x12 give 0x1234.
      screen_[i] = uint16_t(px[2 * i] | px[2 * i + 1] << 8);
    }
  }
}

bool Simulator::sendMessage(const uint8_t* m, size_t n) {
  std::lock_guard lock(mu_);
  // MSG_NOSIGNAL turns a vanished client into a false result instead of a SIGPIPE.
  return conn_ >= 0 && ::send(conn_, m, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

bool Simulator::SendInput(int type, int x, int y, int id) {
  uint8_t m[kReceiveSize] = {};
  m[0] = kInput;
  Put32(m + 8, uint32_t(type));
  Put32(m + 12, uint32_t(id));
  Put32(m + 16, uint32_t(x));
  Put32(m + 20, uint32_t(y));
  return sendMessage(m, sizeof m);
}

bool Simulator::SendRotation(int value) {
  uint8_t m[kReceiveSize] = {};
  m[0] = kRotate7;
  Put32(m + 12, uint32_t(value));
  {
    // Kept even with no client, so that the next one gets it in serve's greeting. The lock is
    // released before sendMessage, which takes the same non-recursive mutex.
    std::lock_guard lock(mu_);
    state_.rotation = value;
  }
  return sendMessage(m, sizeof m);
}

bool Simulator::SendTerminate() {
  uint8_t m[kReceiveSize] = {};
  m[0] = kTerminate;
  return sendMessage(m, sizeof m);
}

bool Simulator::SignalTerminate() {
  std::lock_guard lock(mu_);
  // A pid of 0 would make kill signal the simulator's own process group.
  return conn_ >= 0 && peer_ > 0 && ::kill(peer_, SIGTERM) == 0;
}

Snapshot Simulator::State() {
  std::lock_guard lock(mu_);
  return state_;
}

std::vector<Update> Simulator::Updates() {
  std::lock_guard lock(mu_);
  return updates_;
}

std::vector<uint16_t> Simulator::Screen() {
  std::lock_guard lock(mu_);
  return screen_;
}

int Simulator::Mode() {
  std::lock_guard lock(mu_);
  // After SendRotation(7), State reports 7 but this gives 0.
  return state_.rotation >= 0 && state_.rotation <= 3 ? state_.rotation : 0;
}

}  // namespace sim
