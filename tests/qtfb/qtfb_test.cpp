/*
 * Tests the framebuffer client against a server played in the same process. FakeServer listens on
 * a local socket, and its thread answers one connection with the number and size of a
 * shared-memory file. After accepted() has joined that thread, the test itself reads the client's
 * messages and sends events back. Other tests check the environment key, the format choice and the
 * errors of a failed connection.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "qtfb/client.h"

namespace qtfb {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's order: 300 is 0x12C and becomes 2C 01 00 00. The
// buffer must already reach to at + 4.
void put32(Bytes& m, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t get32(const Bytes& m, size_t at) {
  return m[at] | m[at + 1] << 8 | m[at + 2] << 16 | uint32_t(m[at + 3]) << 24;
}

// The server side, played by the test: a seqpacket listener at a temporary
// path and a shared-memory file of its own number.
class FakeServer {
 public:
  // announced: the size the reply gives, when it is not the file's.
  explicit FakeServer(size_t replySize = 32, uint64_t shmSize = 4096, uint64_t announced = 0)
      : replySize_(replySize) {
    // The process number keeps parallel test runs apart. Servers within one process share the
    // path, so the old name is removed before binding.
    path_ = (std::filesystem::temp_directory_path() /
             ("qtfb-test-" + std::to_string(::getpid()) + ".sock"))
                .string();
    ::unlink(path_.c_str());
    // Seqpacket sockets keep message boundaries, so one recv yields one whole message.
    listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path_.c_str());
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    // Lies between 900000 and 999999. The client learns it from the reply and finds the file by
    // it.
    shmNumber_ = 900000 + ::getpid() % 100000;
    shmPath_ = "/dev/shm/qtfb_" + std::to_string(shmNumber_);
    // Created and sized before the thread starts, so the file exists by the time a reply names it.
    int fd = ::open(shmPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    (void)::ftruncate(fd, static_cast<off_t>(shmSize));
    ::close(fd);
    shmSize_ = announced != 0 ? announced : shmSize;
    // Accepting needs its own thread, because Connect blocks the test's thread until the reply
    // arrives. This thread sets conn_ and init_, so the test may touch them only after joining it.
    thread_ = std::thread([this] {
      conn_ = ::accept(listener_, nullptr, nullptr);
      init_ = receive();
      Bytes reply(replySize_, 0);
      // The last field ends at byte 24; a shorter reply goes out as zeros instead of being written
      // past its end.
      if (replySize_ >= 24) {
        put32(reply, 8, static_cast<uint32_t>(shmNumber_));
        put32(reply, 16, static_cast<uint32_t>(shmSize_));
        put32(reply, 20, static_cast<uint32_t>(shmSize_ >> 32));
      }
      ::send(conn_, reply.data(), reply.size(), 0);
    });
  }
  // The thread uses both sockets, so it is joined before they are closed. That join waits for
  // accept, so every server needs a client that connects.
  ~FakeServer() {
    if (thread_.joinable()) thread_.join();
    if (conn_ >= 0) ::close(conn_);
    ::close(listener_);
    ::unlink(path_.c_str());
    ::unlink(shmPath_.c_str());
  }

  // Call it once after a successful Connect and before init_, receive or sendMessage.
  void accepted() { thread_.join(); }
  // The buffer is larger than the 24-byte messages expected, so an overlong one would show in its
  // size. An error or a hang-up gives an empty result.
  Bytes receive() {
    Bytes m(64);
    ssize_t n = ::recv(conn_, m.data(), m.size(), 0);
    m.resize(n < 0 ? 0 : size_t(n));
    return m;
  }
  // The type sits in byte 0 and the words start at offset 8, so the 32 bytes have room for six.
  void sendMessage(uint8_t type, std::vector<uint32_t> words) {
    Bytes m(32, 0);
    m[0] = type;
    for (size_t i = 0; i < words.size(); ++i) put32(m, 8 + 4 * i, words[i]);
    ::send(conn_, m.data(), m.size(), 0);
  }
  void hangUp() {
    ::close(conn_);
    // Keeps the destructor from closing the same descriptor number twice.
    conn_ = -1;
  }

  const std::string& path() const { return path_; }
  const std::string& shmPath() const { return shmPath_; }
  Bytes init_;

 private:
  size_t replySize_;
  std::string path_, shmPath_;
  int listener_ = -1, conn_ = -1, shmNumber_ = 0;
  uint64_t shmSize_ = 0;
  std::thread thread_;
};

// False on a timeout as well as on a poll error.
bool waitReadable(int fd, int ms = 2000) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

TEST(Qtfb, KeyFromEnv) {
  struct Row {
    const char* value;  // nullptr: unset
    uint32_t key;
  };
  // Only plain decimal digits within 32 bits count. 4294967295 is the largest value; one more, a
  // sign, a space or a hex prefix gives the default key.
  const Row rows[] = {{nullptr, kDefaultKey},
                      {"", kDefaultKey},
                      {"-1", kDefaultKey},
                      {"0x10", kDefaultKey},
                      {"4294967296", kDefaultKey},
                      {" 7", kDefaultKey},
                      {"7", 7},
                      {"4294967295", 4294967295u}};
  for (const auto& r : rows) {
    if (r.value == nullptr) {
      ::unsetenv("QTFB_KEY");
    } else {
      ::setenv("QTFB_KEY", r.value, 1);
    }
    EXPECT_EQ(KeyFromEnv(), r.key) << (r.value ? r.value : "<unset>");
  }
  ::unsetenv("QTFB_KEY");
}

TEST(Qtfb, FormatFor) {
  // The order of width and height matters: 954 by 1696 gives 6, the same numbers swapped give 3.
  EXPECT_EQ(FormatFor(954, 1696), 6);
  EXPECT_EQ(FormatFor(1620, 2160), 3);
  EXPECT_EQ(FormatFor(1696, 954), 3);
}

TEST(Qtfb, ConnectAndMessages) {
  FakeServer server(32, 1620 * 2160 * 2);
  auto c = Client::Connect(42, 3, server.path());
  ASSERT_TRUE(c) << c.error().text;
  server.accepted();
  ASSERT_EQ(server.init_.size(), 24u);
  EXPECT_EQ(server.init_[0], 0);
  EXPECT_EQ(get32(server.init_, 4), 42u);
  EXPECT_EQ(server.init_[8], 3);
  Client& client = **c;
  EXPECT_EQ(client.Shm().size(), size_t{1620 * 2160 * 2});
  client.Shm()[0] = 0xAB;  // the mapping is the server's file

  EXPECT_FALSE(client.FullUpdate());
  EXPECT_FALSE(client.PartialUpdate(0, 100, 1620, 17));
  EXPECT_FALSE(client.SetRefreshMode(kRefreshFast));
  EXPECT_FALSE(client.RequestFullRefresh());
  // Byte 4 tells a partial update (1) from a full one (0), and x, y, width and height follow from
  // byte 8. The width 1620 is 0x654, hence the bytes 0x54 and 6.
  const std::vector<Bytes> want = {
      {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0x54, 6, 0, 0, 17, 0, 0, 0},
      {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& w : want) EXPECT_EQ(server.receive(), w);

  // Input: signed coordinates at offsets 16 and 20.
  server.sendMessage(4, {2, 7, static_cast<uint32_t>(-5), 300, 9});
  // Rotation: a non-zero selector is ignored, selector 0 carries the value.
  server.sendMessage(7, {1, 2});
  server.sendMessage(8, {0, 3});
  // An unknown type must be passed over without ending the reader; the 70 inputs sent later depend
  // on that.
  server.sendMessage(99, {});
  ASSERT_TRUE(waitReadable(client.Rotation().Fd()));
  ASSERT_TRUE(waitReadable(client.Input().Fd()));
  EXPECT_EQ(client.Input().TryPop(), (InputEvent{2, 7, -5, 300, 9}));
  EXPECT_EQ(client.Rotation().TryPop(), 3);
  EXPECT_EQ(client.Rotation().TryPop(), std::nullopt);

  // A full queue drops the newest events and keeps the first 64 in order.
  for (uint32_t i = 0; i < 70; ++i) server.sendMessage(4, {1, 0, i, 0, 0});
  server.sendMessage(8, {0, 1});  // sent after the 70 inputs: seen after them
  ASSERT_TRUE(waitReadable(client.Rotation().Fd()));
  // X carries the sending order, so this shows both that 0 to 63 were kept and that none changed
  // places.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(client.Input().TryPop()->X, i);
  EXPECT_EQ(client.Input().TryPop(), std::nullopt);

  // The server hanging up ends the reader task and closes Terminated once.
  EXPECT_FALSE(client.Terminated().Closed());
  server.hangUp();
  ASSERT_TRUE(waitReadable(client.Terminated().Fd()));
  EXPECT_TRUE(client.Terminated().Closed());
  // False because the reader had already closed it.
  EXPECT_FALSE(client.Terminated().Close());
  client.Close();
}

TEST(Qtfb, TerminateMessageAndClose) {
  FakeServer server;
  auto c = Client::Connect(1, 3, server.path());
  ASSERT_TRUE(c);
  server.accepted();
  // Here the message alone must close Terminated, as the connection is still open.
  server.sendMessage(3, {});
  ASSERT_TRUE(waitReadable((*c)->Terminated().Fd()));

  FakeServer again;
  auto d = Client::Connect(1, 3, again.path());
  ASSERT_TRUE(d);
  again.accepted();
  (*d)->Close();  // ends the reader task too
  EXPECT_TRUE(waitReadable((*d)->Terminated().Fd()));
}

TEST(Qtfb, ConnectErrors) {
  auto missing = Client::Connect(1, 3, "/nonexistent/qtfb.sock");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "connect /nonexistent/qtfb.sock: No such file or directory");
  EXPECT_EQ(missing.error().cause, std::errc::no_such_file_or_directory);

  {
    // The file is removed after the server made it but before the client connects, so the reply
    // names a file that is gone.
    FakeServer noFile;
    ::unlink(noFile.shmPath().c_str());
    auto c = Client::Connect(1, 3, noFile.path());
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text, "open " + noFile.shmPath() + ": No such file or directory");
  }
  {
    // Mapping zero bytes is an error in mmap itself, which is where the text comes from.
    FakeServer empty(32, 0);
    auto c = Client::Connect(1, 3, empty.path());
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text, "mmap: Invalid argument");
  }

  {
    // Announces 1048576 bytes for a file of 4096. Touching mapped pages beyond the end of a file
    // raises SIGBUS, so the sizes have to be compared first.
    FakeServer liar(32, 4096, 1 << 20);
    auto c = Client::Connect(1, 3, liar.path());
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().text,
              liar.shmPath() + " holds 4096 bytes, not the 1048576 the server announced");
  }

  // All the fields the fake server fills in fit into 24 bytes, yet the client insists on the full
  // length. No system call failed, so the error carries no cause.
  FakeServer shortReply(24);
  auto s = Client::Connect(1, 3, shortReply.path());
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().text.starts_with("recv init response (n=24)")) << s.error().text;
  EXPECT_FALSE(s.error().cause);
}

}  // namespace
}  // namespace qtfb
