#include "cmd/renderer/http.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "page/text.h"
#include "sys/fd.h"

namespace renderer {
namespace {

using Clock = std::chrono::steady_clock;

// Whether an Accept-Encoding value takes gzip: listed, and not with q=0.
bool takesGzip(std::string_view value) {
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view item = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    size_t semi = item.find(';');
    std::string coding = page::Lower(page::Trim(item.substr(0, semi)));
    if (coding != "gzip" && coding != "x-gzip") continue;
    if (semi == std::string_view::npos) return true;
    std::string param = page::Lower(page::Trim(item.substr(semi + 1)));
    if (!param.starts_with("q=")) return true;
    std::string_view q = std::string_view(param).substr(2);
    return q.find_first_not_of("0.") != std::string_view::npos;  // q=0, 0.0, 0.000: refused
  }
  return false;
}

// A peer's address: IPv6, with IPv4 peers in their mapped form.
using Peer = std::array<uint8_t, 16>;

Peer peerOf(const sockaddr_storage& addr) {
  Peer p{};
  if (addr.ss_family == AF_INET6) {
    std::memcpy(p.data(), &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, 16);
  } else if (addr.ss_family == AF_INET) {
    p[10] = p[11] = 0xFF;
    std::memcpy(p.data() + 12, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, 4);
  }
  return p;
}

int msUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// Waits for events on fd or for the server's wake-up; false on time-out,
// stop or error.
bool waitFor(int fd, short events, int wake, Clock::time_point deadline) {
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    int ms = msUntil(deadline);
    int n = ::poll(p, 2, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || p[1].revents != 0) return false;
    return (p[0].revents & events) != 0 || (p[0].revents & (POLLHUP | POLLERR)) != 0;
  }
}

bool writeAll(int fd, std::string_view data, int wake, Clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, wake, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Closes the sending side and reads what the client still sends until it
// closes too (for a moment at most), so that unread bytes never turn the
// close into a reset that loses the answer.
void closeGently(int fd, int wake) {
  ::shutdown(fd, SHUT_WR);
  char buf[4096];
  const auto until = Clock::now() + std::chrono::seconds(2);
  while (waitFor(fd, POLLIN, wake, until)) {
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 500:
      return "Internal Server Error";
    case 507:
      return "Insufficient Storage";
    case 431:
      return "Request Header Fields Too Large";
    case 502:
      return "Bad Gateway";
    default:
      return "Status";
  }
}

}  // namespace

std::optional<HttpRequest> ParseHead(std::string_view head) {
  size_t eol = head.find('\n');
  std::string_view line = page::Trim(head.substr(0, eol));
  size_t sp1 = line.find(' ');
  if (sp1 == std::string_view::npos || sp1 == 0) return std::nullopt;
  size_t sp2 = line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || sp2 == sp1 + 1) return std::nullopt;
  if (!line.substr(sp2 + 1).starts_with("HTTP/1.")) return std::nullopt;
  HttpRequest req;
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  for (char c : req.method + req.target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  }
  while (eol != std::string_view::npos) {
    head.remove_prefix(eol + 1);
    eol = head.find('\n');
    std::string_view header = head.substr(0, eol);
    size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = page::Lower(page::Trim(header.substr(0, colon)));
    const std::string_view value = page::Trim(header.substr(colon + 1));
    if (name == "accept-encoding") {
      req.acceptsGzip = req.acceptsGzip || takesGzip(value);
    } else if (name == "host") {
      req.host = value;
    } else if (name == "content-type") {
      req.contentType = value;
    } else if (name == "accept") {
      req.accept = value;
    } else if (name == "expect") {
      req.expectContinue = page::Lower(value) == "100-continue";
    } else if (name == "transfer-encoding") {
      req.chunked = req.chunked || page::Lower(value).find("chunked") != std::string::npos;
    } else if (name == "content-length") {
      size_t n = 0;
      bool ok = !value.empty() && value.size() <= 18 &&
                value.find_first_not_of("0123456789") == std::string_view::npos;
      for (char c : value) n = n * 10 + static_cast<size_t>(c - '0');
      if (!ok || (req.contentLength && *req.contentLength != n)) {
        req.badLength = true;
      } else {
        req.contentLength = n;
      }
    }
  }
  return req;
}

std::optional<std::string> Gzip(std::string_view data) {
  if (data.size() > UINT_MAX / 2) return std::nullopt;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// A connection being served, as the accepting loop sees it.
struct Connection {
  int fd = -1;  // open while the record is listed
  Peer peer{};
  bool idle = true;      // its request head is not in yet
  bool evicted = false;  // shut down to make room; no longer counted
};

struct HttpServer::State {
  sys::Fd listener;
  sys::Fd wake;  // an eventfd: once written, every poll on it wakes
  int port = 0;
  HttpLimits limits;
  std::stop_source stopping;
  std::mutex mu;
  std::condition_variable idle;
  int open = 0;                 // connection threads running
  std::list<Connection> conns;  // oldest first; guarded by mu
  using ConnRef = std::list<Connection>::iterator;

  // Makes room for a connection from peer, with mu held: false when the new
  // one must be closed instead.
  bool admit(const Peer& peer);
  // Marks a connection's head as in, with mu taken; false when it was evicted.
  bool busy(ConnRef c);
  // One connection: its head read, its request answered, the answer written.
  void serveOne(ConnRef c, const Handler& handler);
  // The request head, within the time limits, and the bytes that came after
  // it; none when the client went, was too slow or sent too much (then it
  // has been answered).
  std::optional<std::pair<std::string, std::string>> readHead(int fd);
  // The request's body, its first bytes given: false when the client went,
  // was too slow or sent too much (then it has been answered).
  bool readBody(int fd, HttpRequest& request, std::string early);
  // The handler's answer, while whatever more the client sends is read and
  // dropped; none when the client hung up or the server stops meanwhile.
  std::optional<HttpReply> answer(int fd, const HttpRequest& request, const Handler& handler);
  // A plain-text answer, then the connection closed.
  void reply(int fd, int status, std::string_view text);
  // The answer written (gzipped when asked for), then the connection closed.
  void send(int fd, const HttpRequest& request, HttpReply answer);
};

bool HttpServer::State::admit(const Peer& peer) {
  int total = 0, fromPeer = 0;
  for (const Connection& c : conns) {
    if (c.evicted) continue;
    ++total;
    if (c.peer == peer) ++fromPeer;
  }
  auto evictOldestIdle = [&](bool samePeer) {
    for (Connection& c : conns) {
      if (c.evicted || !c.idle || (samePeer && c.peer != peer)) continue;
      c.evicted = true;
      ::shutdown(c.fd, SHUT_RDWR);  // its thread sees the end and lets go
      return true;
    }
    return false;
  };
  if (fromPeer >= limits.maxPerPeer) {
    if (!evictOldestIdle(true)) return false;
    --total;
  }
  if (total >= limits.maxConnections && !evictOldestIdle(false)) return false;
  return true;
}

bool HttpServer::State::busy(ConnRef c) {
  std::lock_guard lock(mu);
  if (c->evicted) return false;
  c->idle = false;
  return true;
}

HttpServer::HttpServer(std::unique_ptr<State> state) : s_(std::move(state)) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&&) noexcept = default;
HttpServer::~HttpServer() = default;

int HttpServer::Port() const {
  return s_->port;
}

std::expected<HttpServer, std::string> HttpServer::Listen(int port, HttpLimits limits) {
  auto s = std::make_unique<State>();
  s->limits = limits;
  int yes = 1, no = 0;
  sys::Fd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.valid()) {
    ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_any;
    addr.sin6_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      return std::unexpected(std::string(std::strerror(errno)));
    }
  } else if (errno == EAFNOSUPPORT) {
    fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::unexpected(std::string(std::strerror(errno)));
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      return std::unexpected(std::string(std::strerror(errno)));
    }
  } else {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  if (::listen(fd.get(), 128) != 0) return std::unexpected(std::string(std::strerror(errno)));
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
    return std::unexpected(std::string(std::strerror(errno)));
  }
  s->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  s->wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!s->wake.valid()) return std::unexpected(std::string(std::strerror(errno)));
  s->listener = std::move(fd);
  return HttpServer(std::move(s));
}

void HttpServer::Stop() {
  s_->stopping.request_stop();
  uint64_t one = 1;
  (void)!::write(s_->wake.get(), &one, sizeof one);
}

std::expected<void, std::string> HttpServer::Serve(const Handler& handler) {
  State& s = *s_;
  std::expected<void, std::string> result;
  while (!s.stopping.stop_requested()) {
    pollfd p[2] = {{s.listener.get(), POLLIN, 0}, {s.wake.get(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      result = std::unexpected(std::string(std::strerror(errno)));
      break;
    }
    if (p[1].revents != 0) break;
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    int c = ::accept4(s.listener.get(), reinterpret_cast<sockaddr*>(&from), &fromLen, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // until a connection ends
        continue;
      }
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED || errno == EPROTO) continue;
      result = std::unexpected(std::string(std::strerror(errno)));
      break;
    }
    sys::Fd client(c);
    State::ConnRef conn;
    {
      std::lock_guard lock(s.mu);
      const Peer peer = peerOf(from);
      if (!s.admit(peer)) continue;  // closed at once
      conn = s.conns.insert(s.conns.end(), Connection{.fd = c, .peer = peer});
      ++s.open;
    }
    // The record leaves the list before its socket is closed, so that the
    // accepting loop never shuts down a number already given to another.
    auto release = [&s, conn] {
      std::lock_guard lock(s.mu);
      s.conns.erase(conn);
      if (--s.open == 0) s.idle.notify_all();
    };
    try {
      std::thread([&s, &handler, conn, release, client = std::move(client)]() mutable {
        s.serveOne(conn, handler);
        release();
      }).detach();
    } catch (const std::system_error&) {
      release();  // no thread to spare: the connection is dropped
    }
  }
  // Open requests end (their browser runs are stopped) before Serve returns.
  Stop();
  std::unique_lock lock(s.mu);
  s.idle.wait(lock, [&] { return s.open == 0; });
  return result;
}

void HttpServer::State::serveOne(ConnRef conn, const Handler& handler) {
  const int fd = conn->fd;
  auto head = readHead(fd);
  if (!head || !busy(conn)) return;
  auto request = ParseHead(head->first);
  if (!request) return reply(fd, 400, "malformed request\n");
  if (!readBody(fd, *request, std::move(head->second))) return;
  if (auto answered = answer(fd, *request, handler)) send(fd, *request, std::move(*answered));
}

std::optional<std::pair<std::string, std::string>> HttpServer::State::readHead(int fd) {
  // The first byte soon, and the whole head within one time limit: a client
  // that sends nothing or trickles its headers loses the connection instead
  // of holding it.
  const auto start = Clock::now();
  const auto headDeadline = start + limits.headTimeout;
  const auto firstByteDeadline = std::min(headDeadline, start + limits.firstByteTimeout);
  std::string head;
  char buf[4096];
  size_t end = std::string::npos;
  while ((end = head.find("\r\n\r\n")) == std::string::npos &&
         (end = head.find("\n\n")) == std::string::npos) {
    if (head.size() >= limits.maxHead) {
      reply(fd, 431, "request head too large\n");
      return std::nullopt;
    }
    if (!waitFor(fd, POLLIN, wake.get(), head.empty() ? firstByteDeadline : headDeadline)) {
      return std::nullopt;
    }
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, limits.maxHead - head.size()), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return std::nullopt;
    head.append(buf, static_cast<size_t>(n));
  }
  const size_t bodyStart = end + (head.compare(end, 4, "\r\n\r\n") == 0 ? 4 : 2);
  std::string early = head.substr(bodyStart);
  head.resize(end);
  return std::pair{std::move(head), std::move(early)};
}

bool HttpServer::State::readBody(int fd, HttpRequest& request, std::string early) {
  if (request.badLength) {
    reply(fd, 400, "malformed Content-Length\n");
    return false;
  }
  if (request.chunked) {
    reply(fd, 411, "send the body with a Content-Length\n");
    return false;
  }
  const size_t want = request.contentLength.value_or(0);
  if (want > (limits.bodyLimit ? limits.bodyLimit(request) : limits.maxBody)) {
    reply(fd, 413, "request body too large\n");
    return false;
  }
  std::string& body = request.body;
  body = std::move(early);
  if (request.expectContinue && body.size() < want &&
      !writeAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", wake.get(),
                Clock::now() + limits.writeTimeout)) {
    return false;
  }
  body.resize(std::min(body.size(), want));  // what a client sent past its body is dropped
  const auto deadline = Clock::now() + limits.bodyTimeout;
  char buf[4096];
  while (body.size() < want) {
    if (!waitFor(fd, POLLIN, wake.get(), deadline)) {
      // The time limit (a poll may end a moment early), unless the server stops.
      if (!stopping.stop_requested()) reply(fd, 408, "request body too slow\n");
      return false;
    }
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, want - body.size()), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    body.append(buf, static_cast<size_t>(n));
  }
  return true;
}

std::optional<HttpReply> HttpServer::State::answer(int fd, const HttpRequest& request,
                                                   const Handler& handler) {
  const int wakeFd = wake.get();
  // Its hang-up, or the server stopping, stops the work.
  std::stop_source gone;
  std::stop_callback onStop(stopping.get_token(), [&] { gone.request_stop(); });
  HttpReply answered;
  {
    std::jthread watcher([&](std::stop_token done) {
      char dropped[4096];
      while (!done.stop_requested() && !gone.stop_requested()) {
        pollfd p[2] = {{fd, POLLIN | POLLRDHUP, 0}, {wakeFd, POLLIN, 0}};
        int n = ::poll(p, 2, 200);
        if (n <= 0 || p[1].revents != 0) continue;
        if ((p[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
          gone.request_stop();
        } else if ((p[0].revents & POLLIN) != 0) {
          ssize_t got = ::recv(fd, dropped, sizeof dropped, MSG_DONTWAIT);
          if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) gone.request_stop();
        }
      }
    });
    answered = handler(request, gone.get_token());
  }
  if (gone.stop_requested()) return std::nullopt;
  return answered;
}

void HttpServer::State::reply(int fd, int status, std::string_view text) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                    "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                    std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n";
  out += text;
  if (writeAll(fd, out, wake.get(), Clock::now() + limits.writeTimeout))
    closeGently(fd, wake.get());
}

void HttpServer::State::send(int fd, const HttpRequest& request, HttpReply answer) {
  std::string extra;
  if (request.acceptsGzip && answer.status == 200) {
    if (auto packed = Gzip(answer.body)) {
      answer.body = std::move(*packed);
      extra = "Content-Encoding: gzip\r\n";
    }
  }
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) +
                    "\r\nContent-Type: " + answer.contentType +
                    "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\n" + extra +
                    "Vary: Accept-Encoding\r\nX-Content-Type-Options: nosniff\r\n";
  for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
  out += "Connection: close\r\n\r\n";
  const auto writeDeadline = Clock::now() + limits.writeTimeout;
  if (!writeAll(fd, out, wake.get(), writeDeadline)) return;
  if (request.method != "HEAD" && !writeAll(fd, answer.body, wake.get(), writeDeadline)) return;
  closeGently(fd, wake.get());
}

}  // namespace renderer
