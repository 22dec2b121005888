/*
 * Checks how the DNS server list is put together and how a Resolver works through it. Addresses
 * from the environment and from a resolv.conf file are brought to one host:port form, which the
 * Resolver takes. Each dial or look-up starts one server further on than the last and moves to the
 * next when a server fails. Loopback listeners and responders play the servers, so the port or the
 * answer shows which one was reached.
 */
#include "dnsfix/dnsfix.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/dns.h"
#include "support/socket.h"

namespace dnsfix {
namespace {

using Strings = std::vector<std::string>;

// A bare IPv6 address is full of colons, so none of them may be taken for the start of a port: it
// gets brackets first and then :53. A port already given is kept.
TEST(Dnsfix, WithPort) {
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {{"", ""},
                      {"9.9.9.9", "9.9.9.9:53"},
                      {"9.9.9.9:5353", "9.9.9.9:5353"},
                      {"2001:db8::1", "[2001:db8::1]:53"},
                      {"[2001:db8::1]:853", "[2001:db8::1]:853"},
                      {"[2001:db8::1]", "[2001:db8::1]:53"}};
  for (const auto& r : rows) EXPECT_EQ(withPort(r.in), r.out) << r.in;
}

TEST(Dnsfix, Servers) {
  const Strings system = {"1.1.1.1:53", "192.168.1.1:53"};
  struct Row {
    std::optional<std::string> env;
    Strings want;
  };
  const Row rows[] = {
      {std::nullopt, {"1.1.1.1:53", "8.8.8.8:53", "192.168.1.1:53"}},
      {"", {"1.1.1.1:53", "8.8.8.8:53", "192.168.1.1:53"}},
      {"  SyStEm ", {}},
      {"9.9.9.9,,9.9.9.9:5353 , 2001:db8::1,9.9.9.9",
       {"9.9.9.9:53", "9.9.9.9:5353", "[2001:db8::1]:53", "9.9.9.9:53", "1.1.1.1:53",
        "192.168.1.1:53"}},
  };
  for (const auto& r : rows) EXPECT_EQ(servers(r.env, system), r.want) << r.env.value_or("<unset>");
}

// A comment may start at # or ; and need not have a space before it. The keyword must match whole,
// so nameserverx is ignored, as is a nameserver line with no address.
TEST(Dnsfix, SystemServers) {
  auto path = std::filesystem::temp_directory_path() / ("resolv-" + std::to_string(::getpid()));
  std::ofstream(path) << "# a comment\n"
                         "nameserver 10.0.0.1 # the router\n"
                         "nameserver 10.0.0.2;second\n"
                         "nameserver\n"
                         "search example.com\n"
                         "  nameserver   fe80::1  \n"
                         "nameserverx 10.0.0.9\n";
  EXPECT_EQ(systemServers(path.string()), (Strings{"10.0.0.1:53", "10.0.0.2:53", "[fe80::1]:53"}));
  std::filesystem::remove(path);
  EXPECT_TRUE(systemServers("/nonexistent/resolv.conf").empty());
}

using Listener = testing_support::LoopbackSocket;

// Gives the port of the server that fd is connected to, in host byte order, or -1 when it is not
// connected.
int peerPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  return ntohs(a.sin_port);
}

TEST(Dnsfix, DialRotatesAndFailsOver) {
  Listener a, b, c;
  Resolver r({"127.0.0.1:" + std::to_string(a.port), "127.0.0.1:" + std::to_string(b.port),
              "127.0.0.1:" + std::to_string(c.port)});
  std::vector<int> peers;
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(r.dial(fd, SOCK_STREAM), 0);
    peers.push_back(peerPort(fd));
    ::close(fd);
  }
  // Three servers and four dials: the fourth wraps round to the first.
  EXPECT_EQ(peers, (std::vector<int>{a.port, b.port, c.port, a.port}));

  // The starting server refuses: the next in order is tried; an IPv6 server
  // gets a socket of its own family.
  int closedPort;
  {
    // The listener lives only for this block, which leaves a port number that refuses connections.
    Listener gone;
    closedPort = gone.port;
  }
  Resolver failing({"127.0.0.1:" + std::to_string(closedPort), "not-an-address",
                    "[::1]:" + std::to_string(closedPort), "127.0.0.1:" + std::to_string(b.port)});
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(failing.dial(fd, SOCK_STREAM), 0);
  // The caller still holds the same descriptor number, so the connection must end up under it even
  // though the ::1 attempt needed a socket of another family.
  EXPECT_EQ(peerPort(fd), b.port);
  ::close(fd);

  // All fail: the first attempt's error.
  Resolver none({"127.0.0.1:" + std::to_string(closedPort)});
  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(none.dial(fd, SOCK_STREAM), -1);
  // errno is read before close, which could overwrite it.
  EXPECT_EQ(errno, ECONNREFUSED);
  ::close(fd);
}

TEST(Dnsfix, LookupThroughTheServers) {
  // The two responders give different addresses for one name, so the answer tells which server was
  // asked.
  testing_support::DnsResponder first{{"a.test", "127.0.0.2"}};
  testing_support::DnsResponder second{{"a.test", "127.0.0.3"}};
  Resolver r({first.address(), second.address()});
  // A deadline is a point in time, so each look-up gets a new one rather than sharing what is left
  // of the first.
  auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };
  auto one = r.Lookup("a.test", deadline());
  auto two = r.Lookup("a.test", deadline());
  ASSERT_TRUE(one) << one.error().message;
  ASSERT_TRUE(two) << two.error().message;
  // Successive look-ups start at successive servers.
  EXPECT_EQ(*one, (Strings{"127.0.0.2"}));
  EXPECT_EQ(*two, (Strings{"127.0.0.3"}));

  auto missing = r.Lookup("missing.test", deadline());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, dnsfix::LookupFailure::NotFound);
  EXPECT_NE(missing.error().message.find("no such host"), std::string::npos);
}

// A fresh Resolver starts at its first server, here the closed port, so the answer can only come
// from the second.
TEST(Dnsfix, LookupFailsOverAServerThatDoesNotAnswer) {
  int closedPort;
  {
    Listener gone;
    closedPort = gone.port;
  }
  testing_support::DnsResponder good{{"b.test", "127.0.0.4"}};
  Resolver r({"127.0.0.1:" + std::to_string(closedPort), good.address()});
  auto got = r.Lookup("b.test", std::chrono::steady_clock::now() + std::chrono::seconds(20));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, (Strings{"127.0.0.4"}));
}

TEST(Dnsfix, LookupEndsAtStopOrDeadline) {
  Resolver r({"127.0.0.1:9"});
  std::stop_source stop;
  // Stop is requested before the look-up begins, so it must end as Cancelled with ten seconds
  // still to go.
  stop.request_stop();
  auto got = r.Lookup("c.test", std::chrono::steady_clock::now() + std::chrono::seconds(10),
                      stop.get_token());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, dnsfix::LookupFailure::Cancelled);

  // The deadline has passed by the time it is looked at. No stop token is given, so the failure
  // must be Timeout.
  auto late = r.Lookup("c.test", std::chrono::steady_clock::now());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, dnsfix::LookupFailure::Timeout);
  EXPECT_EQ(late.error().message, "lookup c.test: i/o timeout");
}

}  // namespace
}  // namespace dnsfix
