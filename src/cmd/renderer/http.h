// The renderer's HTTP server: one request per connection, any method and any
// request target taken as sent, each connection on a thread of its own so
// that a request waiting for the browser never delays another's answer, and
// a time limit on the whole request head so that a slow client cannot hold a
// connection. It listens on IPv6 and IPv4 alike.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace renderer {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent, query included
  bool acceptsGzip = false;
  std::string host;         // the Host header, as sent
  std::string contentType;  // of the body, as sent
  std::string accept;       // the Accept header, as sent
  std::optional<size_t> contentLength;
  bool chunked = false;         // a body sent in chunks, which the server does not read
  bool expectContinue = false;  // the client waits for a 100 before it sends its body
  bool badLength = false;       // Content-Length unreadable, or sent twice with different values
  std::string body;             // read by the server, up to HttpLimits::maxBody
};

struct HttpReply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // sent after the usual ones
};

// How connections are held to account. A connection is idle until its
// request head is in: idle ones are what an idle or trickling client holds,
// so they give way to new connections rather than lock them out.
struct HttpLimits {
  std::chrono::milliseconds firstByteTimeout{3000};  // connected, nothing sent: closed
  std::chrono::milliseconds headTimeout{10000};      // the request line and headers, whole
  size_t maxHead = 96 * 1024;                        // page addresses of 64 KiB fit
  // Connections in all and from one peer address. A new connection beyond
  // either closes the oldest idle connection (of that peer, for the second);
  // only when none is idle is the new one closed.
  int maxConnections = 64;
  int maxPerPeer = 16;
  std::chrono::milliseconds writeTimeout{60000};
  // A request's body (an address sent to the tablet, the ids it took) is
  // small: a larger one is refused unread, and it is in within bodyTimeout
  // of its head.
  size_t maxBody = 64 * 1024;
  // The most one request's body may hold, judged from its head (a larger
  // one is refused unread); none: maxBody for every request.
  std::function<size_t(const HttpRequest&)> bodyLimit;
  std::chrono::milliseconds bodyTimeout{10000};
};

// The request line and the headers the service reads. Nothing when the head
// is not an HTTP/1.x request head.
std::optional<HttpRequest> ParseHead(std::string_view head);

// gzip form of data; nothing when zlib fails.
std::optional<std::string> Gzip(std::string_view data);

class HttpServer {
 public:
  // Called on the connection's thread; clientGone is triggered when the
  // client hangs up or the server stops.
  using Handler = std::function<HttpReply(const HttpRequest&, std::stop_token clientGone)>;

  // Binds every interface at port (0: any free port), IPv6 with IPv4 mapped
  // in, or IPv4 alone where the system has no IPv6. The error is the
  // system's text.
  static std::expected<HttpServer, std::string> Listen(int port, HttpLimits limits = {});

  HttpServer(HttpServer&&) noexcept;
  HttpServer& operator=(HttpServer&&) noexcept;
  ~HttpServer();

  [[nodiscard]] int Port() const;

  // Serves until Stop; an error when accepting fails for good. Returns once
  // every connection has ended.
  std::expected<void, std::string> Serve(const Handler& handler);
  // Ends Serve from any thread; open connections see clientGone.
  void Stop();

 private:
  struct State;
  explicit HttpServer(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace renderer
