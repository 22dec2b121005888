// A stub resolver of the program's own. The device's resolver configuration
// may be missing or point nowhere, so every connection to a DNS server goes
// to an ordered list that holds public resolvers unless the user says
// otherwise (READER_DNS).
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace dnsfix {

// The built-in public resolvers (Cloudflare, Google).
inline const std::vector<std::string> kBuiltIn = {"1.1.1.1:53", "8.8.8.8:53"};
inline constexpr std::chrono::seconds kConnectTimeout{5};

// The address with ":53" added when it has no port; a bare IPv6 address is
// bracketed first.
std::string withPort(std::string_view address);

// The name servers of a resolv.conf file, in file order; empty when it
// cannot be read.
std::vector<std::string> systemServers(const std::string& path = "/etc/resolv.conf");

// The server list for a READER_DNS value (nothing: unset) and the system's
// servers. Empty means: leave name resolution to the platform.
std::vector<std::string> servers(std::optional<std::string> readerDns,
                                 const std::vector<std::string>& system);
// The same from the environment and /etc/resolv.conf.
std::vector<std::string> servers();

enum class LookupFailure {
  Other,
  NotFound,   // the name does not exist ("no such host" in the message)
  Timeout,    // the deadline passed
  Cancelled,  // the stop token was triggered
};

struct LookupError {
  LookupFailure kind = LookupFailure::Other;
  std::string message;
};

class Resolver {
 public:
  explicit Resolver(std::vector<std::string> servers);
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The IPv4 and IPv6 addresses of host, as text. The hosts file, search
  // domains, time-outs and retries are the platform's; every connection to a
  // name server is made by dial().
  std::expected<std::vector<std::string>, LookupError> Lookup(
      const std::string& host, std::chrono::steady_clock::time_point deadline,
      std::stop_token stop = {}) const;

  [[nodiscard]] const std::vector<std::string>& Servers() const { return servers_; }

  // Connects fd (a socket c-ares made for one of its servers) to the next
  // server in turn, trying each at most once with a 5-second time-out. The
  // proposed server is ignored; its datagram or stream choice is kept. May
  // replace the socket behind fd when the family differs or a stream
  // connect failed. Returns 0, or -1 with errno of the first failed attempt.
  int dial(int fd, int type) const;

 private:
  std::vector<std::string> servers_;
  mutable std::atomic<unsigned long long> counter_{0};
};

// Builds the server list and, when it is not empty, makes a Resolver the
// process's resolver. Called once at start-up, before any request.
void Install();
// The installed resolver, or nothing when the platform resolves names.
const Resolver* Installed();

}  // namespace dnsfix
