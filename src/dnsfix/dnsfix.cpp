/*
 * Looks up host names with c-ares but decides itself which name server a socket talks to. Lookup
 * gives c-ares its own socket functions; when c-ares connects to a server, aConnect passes the
 * socket to Resolver::dial, which tries the resolver's list in rotation and may put a new socket
 * under the same descriptor. aRecvFrom then names the server c-ares expected as the source. The
 * list is built by servers() from READER_DNS or the built-in entries, plus the system's. Install
 * keeps one resolver for the process, and look-ups on it share the rotation counter.
 */
#include "dnsfix/dnsfix.h"

#include <ares.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "sys/fd.h"

namespace dnsfix {
namespace {

constexpr std::string_view kSpace = " \t\n\v\f\r";

// The result points into s, so the text behind it must outlive the view.
std::string_view trim(std::string_view s) {
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

bool equalsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is defined for unsigned char values and EOF, so a plain char, which may be negative,
    // is converted first.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

struct ServerAddress {
  sockaddr_storage addr{};
  socklen_t len = 0;  // 0: the text is not an IP address with a port
};

// "1.2.3.4:53" or "[2001:db8::1]:53"; host names are not resolved here.
ServerAddress parseServer(const std::string& s) {
  // Each early return below leaves len at 0, the mark that dial and Lookup test before using an
  // entry.
  ServerAddress out;
  std::string host, port;
  if (!s.empty() && s[0] == '[') {
    size_t close = s.find("]:");
    if (close == std::string::npos) return out;
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
  } else {
    // The last colon splits host from port. A bare "2001:db8::1" would become host "2001:db8:" and
    // port "1" and be refused by inet_pton, which is why withPort adds brackets.
    size_t colon = s.rfind(':');
    if (colon == std::string::npos) return out;
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
  }
  char* end = nullptr;
  long p = std::strtol(port.c_str(), &end, 10);
  // A number too large for long comes back as LONG_MAX, so the range test refuses it as well.
  if (port.empty() || *end != '\0' || p < 0 || p > 65535) return out;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.addr);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.addr);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(p));
    out.len = sizeof(sockaddr_in);
  } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(p));
    out.len = sizeof(sockaddr_in6);
  }
  return out;
}

// connect() with a time-out, whatever the blocking mode of fd; errno on failure.
bool connectWithin(int fd, const sockaddr* addr, socklen_t len, std::chrono::milliseconds timeout) {
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, addr, len);
  // A non-blocking connect that cannot finish at once reports EINPROGRESS; the socket turns
  // writable when the attempt ends, well or badly.
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int ready;
    while ((ready = ::poll(&p, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
    }
    if (ready == 0) {
      errno = ETIMEDOUT;
    } else if (ready > 0) {
      int err = 0;
      socklen_t errLen = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen);
      // Being writable does not mean being connected; SO_ERROR holds the real result, and 0 means
      // success.
      rc = err == 0 ? 0 : -1;
      errno = err;
    }
  }
  // Restoring the flags may change errno, which dial reads after a failure.
  int saved = errno;
  ::fcntl(fd, F_SETFL, flags);
  errno = saved;
  return rc == 0;
}

// What one look-up's socket functions know about the sockets c-ares made.
struct Sockets {
  const Resolver* resolver;
  std::map<int, int> types;  // fd → SOCK_DGRAM or SOCK_STREAM
  std::map<int, std::pair<sockaddr_storage, socklen_t>> proposed;  // fd → server c-ares chose
};

ares_socket_t aSocket(int domain, int type, int protocol, void* ud) {
  // With socket functions of its own, c-ares leaves the configuration of its
  // sockets to them: they must not block.
  int base = type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC);
  // The flags were stripped from type first so that the comparison with SOCK_STREAM and the
  // recorded type are exact; they are added back here in any case.
  int fd = ::socket(domain, base | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (fd < 0) return ARES_SOCKET_BAD;
  if (base == SOCK_STREAM) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  // aConnect needs this entry to recognise the socket, and dial needs the type to make a like
  // replacement.
  static_cast<Sockets*>(ud)->types[fd] = base;
  return fd;
}

int aClose(ares_socket_t fd, void* ud) {
  auto* s = static_cast<Sockets*>(ud);
  // The entries go with the descriptor: its number can be given to a later socket, for which an
  // old proposed server would be wrong.
  s->types.erase(fd);
  s->proposed.erase(fd);
  return ::close(fd);
}

int aConnect(ares_socket_t fd, const sockaddr* addr, ares_socklen_t len, void* ud) {
  auto* s = static_cast<Sockets*>(ud);
  // c-ares sorts answers by connecting a datagram socket to each of them
  // (port 0); those connects are not to name servers.
  uint16_t port = addr->sa_family == AF_INET
                      ? reinterpret_cast<const sockaddr_in*>(addr)->sin_port
                      : reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port;
  // Zero reads the same in either byte order, so the port needs no conversion. A descriptor that
  // aSocket did not record is connected directly too.
  if (port == 0 || !s->types.contains(fd)) return ::connect(fd, addr, len);
  sockaddr_storage copy{};
  std::memcpy(&copy, addr, std::min<size_t>(len, sizeof copy));
  s->proposed[fd] = {copy, len};
  // dial waits for the connection to finish or fail, and reports it as connect would: 0, or -1
  // with errno set.
  return s->resolver->dial(fd, s->types[fd]);
}

ares_ssize_t aRecvFrom(ares_socket_t fd, void* buf, size_t len, int flags, sockaddr* from,
                       ares_socklen_t* fromLen, void* ud) {
  auto* s = static_cast<Sockets*>(ud);
  auto it = s->proposed.find(fd);
  // Without room for a source address, or without a recorded server, there is nothing to replace
  // and the plain call does.
  if (from == nullptr || fromLen == nullptr || it == s->proposed.end()) {
    return ::recvfrom(fd, buf, len, flags, from, fromLen);
  }
  // dial connected this socket, so the kernel delivers datagrams from that one peer alone.
  ssize_t n = ::recv(fd, buf, len, flags);
  // c-ares drops datagrams whose source is not the server it asked; the
  // reply came from the server dial() chose, so report the proposed one.
  if (n >= 0) {
    // The copy is limited to the caller's buffer, while fromLen reports the full length, as
    // recvfrom does.
    socklen_t copy = std::min<socklen_t>(*fromLen, it->second.second);
    std::memcpy(from, &it->second.first, copy);
    *fromLen = it->second.second;
  }
  return n;
}

ares_ssize_t aSendv(ares_socket_t fd, const iovec* iov, int count, void*) {
  // The socket is already connected, so no destination is needed.
  return ::writev(fd, iov, count);
}

// The entries are matched by position, so their order must stay that of the c-ares struct.
const ares_socket_functions kSocketFunctions = {aSocket, aClose, aConnect, aRecvFrom, aSendv};

struct Outcome {
  bool done = false;
  int status = ARES_SUCCESS;
  std::vector<std::string> addresses;
};

// Runs inside c-ares calls made by Lookup, on the same thread, and ends its loop by setting done.
// It owns res and must free it; the addresses are copied out as text first, in the order c-ares
// gives them.
void onAddrInfo(void* arg, int status, int, ares_addrinfo* res) {
  auto* o = static_cast<Outcome*>(arg);
  o->done = true;
  o->status = status;
  if (res == nullptr) return;
  for (ares_addrinfo_node* n = res->nodes; n != nullptr; n = n->ai_next) {
    char text[INET6_ADDRSTRLEN];
    // The address bytes lie at different offsets in the two socket address types, so the family
    // picks the cast.
    const void* a =
        n->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(n->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(n->ai_addr)->sin6_addr);
    if (inet_ntop(n->ai_family, a, text, sizeof text) != nullptr) o->addresses.emplace_back(text);
  }
  ares_freeaddrinfo(res);
}

std::unique_ptr<Resolver>& installed() {
  static std::unique_ptr<Resolver> r;
  return r;
}

}  // namespace

std::string withPort(std::string_view address) {
  if (address.empty()) return {};
  if (address[0] == '[') {
    size_t close = address.find(']');
    if (close != std::string_view::npos && close + 1 < address.size() &&
        address[close + 1] == ':') {
      return std::string(address);
    }
    return std::string(address) + ":53";
  }
  size_t colons = std::count(address.begin(), address.end(), ':');
  if (colons == 1) return std::string(address);
  if (colons == 0) return std::string(address) + ":53";
  std::string out = "[";  // written piecewise: GCC 12 misreads the + chain (-Wrestrict)
  out.append(address);
  out += "]:53";
  return out;
}

std::vector<std::string> systemServers(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line;
  // A file that cannot be opened fails the first read, so the result is an empty list.
  while (std::getline(in, line)) {
    line = line.substr(0, line.find_first_of("#;"));
    // These views point into line and hold until the next getline.
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    while (!(rest = trim(rest)).empty()) {
      size_t end = rest.find_first_of(kSpace);
      fields.push_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    if (fields.size() >= 2 && fields[0] == "nameserver") {
      if (std::string s = withPort(fields[1]); !s.empty()) out.push_back(std::move(s));
    }
  }
  return out;
}

std::vector<std::string> servers(std::optional<std::string> readerDns,
                                 const std::vector<std::string>& system) {
  std::string_view value = readerDns ? trim(*readerDns) : std::string_view{};
  // An empty list here makes Install store no resolver.
  if (equalsFold(value, "system")) return {};
  std::vector<std::string> list;
  if (!value.empty()) {
    size_t start = 0;
    // With "a,b" start goes 0, 2, 4 and the loop ends past the size of 3. After a trailing comma
    // start equals the size, and the empty last piece is dropped by withPort.
    while (start <= value.size()) {
      size_t comma = value.find(',', start);
      if (comma == std::string_view::npos) comma = value.size();
      if (std::string s = withPort(trim(value.substr(start, comma - start))); !s.empty()) {
        list.push_back(std::move(s));
      }
      start = comma + 1;
    }
  } else {
    list = kBuiltIn;
  }
  for (const auto& s : system) {
    if (std::find(list.begin(), list.end(), s) == list.end()) list.push_back(s);
  }
  return list;
}

std::vector<std::string> servers() {
  const char* env = std::getenv("READER_DNS");
  // getenv gives null for an unset variable, and a string cannot be made from that.
  return servers(env ? std::optional<std::string>(env) : std::nullopt, systemServers());
}

Resolver::Resolver(std::vector<std::string> servers) : servers_(std::move(servers)) {}

int Resolver::dial(int fd, int type) const {
  const size_t k = servers_.size();
  if (k == 0) {
    errno = ENETUNREACH;
    return -1;
  }
  const unsigned long long n = ++counter_;
  int firstError = 0;
  for (size_t i = 0; i < k; ++i) {
    // Each call starts one entry further on. With three servers, call 1 tries 0, 1, 2 and call 2
    // tries 1, 2, 0.
    ServerAddress server = parseServer(servers_[(n - 1 + i) % k]);
    if (server.len == 0) {
      if (firstError == 0) firstError = EINVAL;
      continue;
    }
    int domain = 0;
    socklen_t domainLen = sizeof domain;
    ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &domainLen);
    // A socket whose connect failed is not tried again, and an IPv4 socket cannot reach an IPv6
    // server or the reverse.
    if (i > 0 || domain != server.addr.ss_family) {
      // A fresh socket of the right family, in the place c-ares knows.
      sys::Fd fresh(::socket(server.addr.ss_family, type | SOCK_CLOEXEC, 0));
      if (!fresh.valid()) {
        if (firstError == 0) firstError = errno;
        continue;
      }
      // The blocking mode belongs to the socket, not to its number, so it is read before dup2
      // closes the old one and set again on the new.
      int flags = ::fcntl(fd, F_GETFL);
      ::dup2(fresh.get(), fd);
      ::fcntl(fd, F_SETFL, flags);
      // TCP_NODELAY from aSocket was lost with the old socket.
      if (type == SOCK_STREAM) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      }
    }
    // For a datagram socket connect merely records the peer, so success here does not show that
    // the server answers.
    if (connectWithin(fd, reinterpret_cast<const sockaddr*>(&server.addr), server.len,
                      kConnectTimeout)) {
      return 0;
    }
    if (firstError == 0) firstError = errno;
  }
  // The first failure is reported, set last because the calls in between overwrite errno.
  errno = firstError;
  return -1;
}

std::expected<std::vector<std::string>, LookupError> Resolver::Lookup(
    const std::string& host, std::chrono::steady_clock::time_point deadline,
    std::stop_token stop) const {
  static std::once_flag init;
  // ares_library_init is not made for simultaneous calls, and look-ups may start on several
  // threads.
  std::call_once(init, [] { ares_library_init(ARES_LIB_INIT_ALL); });

  // One channel per look-up: a connect may block it for seconds, and no
  // other look-up should wait behind that.
  ares_channel channel = nullptr;
  if (int rc = ares_init(&channel); rc != ARES_SUCCESS) {
    return std::unexpected(
        LookupError{LookupFailure::Other, "lookup " + host + ": " + ares_strerror(rc)});
  }
  std::unique_ptr<std::remove_pointer_t<ares_channel>, void (*)(ares_channel)> owner(channel,
                                                                                     ares_destroy);
  std::string csv;
  for (const auto& s : servers_) {
    // dial skips the same entries. If none is left, the channel keeps the servers it was set up
    // with, but dial still refuses to connect to them.
    if (parseServer(s).len == 0) continue;
    csv += (csv.empty() ? "" : ",") + s;
  }
  if (!csv.empty()) ares_set_servers_ports_csv(channel, csv.c_str());
  Sockets sockets{this, {}, {}};
  ares_set_socket_functions(channel, &kSocketFunctions, &sockets);

  Outcome outcome;
  ares_addrinfo_hints hints{};
  hints.ai_family = AF_UNSPEC;
  ares_getaddrinfo(channel, host.c_str(), nullptr, &hints, onAddrInfo, &outcome);
  bool timedOut = false, cancelled = false;
  // The callback may already have run inside ares_getaddrinfo, so done is tested before the first
  // wait.
  while (!outcome.done) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline || stop.stop_requested()) {
      // When the deadline has passed and a stop was requested as well, the result is a time-out.
      timedOut = now >= deadline;
      cancelled = !timedOut;
      ares_cancel(channel);
      break;
    }
    ares_socket_t socks[ARES_GETSOCK_MAXNUM];
    int bits = ares_getsock(channel, socks, ARES_GETSOCK_MAXNUM);
    std::vector<pollfd> fds;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      short events = (ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                     (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0);
      if (events != 0) fds.push_back({socks[i], events, 0});
    }
    // poll does not watch the stop token, so a wait is capped at 100 ms to notice a stop soon.
    timeval max{0, 100'000}, tv{};
    timeval* t = ares_timeout(channel, &max, &tv);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    long long wait = std::min<long long>(t->tv_sec * 1000 + t->tv_usec / 1000, left);
    // With 30 ms left and a 100 ms cap the wait is 30 ms; a remainder below 1 ms is raised to 1 so
    // that the loop does not spin.
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(wait, 1)));
    if (ready <= 0) {
      // With no descriptor to handle, this call lets c-ares deal with its own time-outs and
      // retries.
      ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
      continue;
    }
    for (const auto& p : fds) {
      // Errors and hang-ups are passed on as readable, so that the read in c-ares meets the
      // failure.
      ares_process_fd(channel, (p.revents & (POLLIN | POLLERR | POLLHUP)) ? p.fd : ARES_SOCKET_BAD,
                      (p.revents & POLLOUT) ? p.fd : ARES_SOCKET_BAD);
    }
  }
  if (timedOut)
    return std::unexpected(LookupError{LookupFailure::Timeout, "lookup " + host + ": i/o timeout"});
  if (cancelled)
    return std::unexpected(LookupError{LookupFailure::Cancelled, "lookup " + host + ": cancelled"});
  // A name that does not exist and a name without addresses are the same failure to the caller.
  if (outcome.status == ARES_ENOTFOUND || outcome.status == ARES_ENODATA) {
    return std::unexpected(
        LookupError{LookupFailure::NotFound, "lookup " + host + ": no such host"});
  }
  if (outcome.status != ARES_SUCCESS) {
    return std::unexpected(
        LookupError{LookupFailure::Other, "lookup " + host + ": " + ares_strerror(outcome.status)});
  }
  // This keeps a successful result from being empty.
  if (outcome.addresses.empty()) {
    return std::unexpected(
        LookupError{LookupFailure::NotFound, "lookup " + host + ": no such host"});
  }
  return outcome.addresses;
}

void Install() {
  std::vector<std::string> list = servers();
  // An empty list leaves what was installed before in place. A new resolver destroys the old one,
  // so pointers from Installed become invalid, and no lock guards the swap: call this before other
  // threads use Installed.
  if (!list.empty()) installed() = std::make_unique<Resolver>(std::move(list));
}

const Resolver* Installed() {
  // Null until Install has stored a resolver; ownership stays here.
  return installed().get();
}

}  // namespace dnsfix
