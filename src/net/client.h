// The one HTTP client that every request of the program goes through: GET
// (and, for the read-later services' APIs, POST, PATCH and the like with a
// body) over http and https only, redirects followed as a browser does, a limit on
// each whole request, one in-memory cookie jar, names looked up by the
// program's own resolver and TLS checked against the program's root pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Declared here so that users of the client need neither OpenSSL's headers
// nor the resolver's.
typedef struct x509_store_st X509_STORE;
namespace dnsfix {
class Resolver;
}

namespace net {

enum class ErrorKind {
  Other,
  Timeout,      // the request's time limit passed
  NoSuchHost,   // the name does not exist ("no such host" in the message)
  Unreachable,  // no connection could be made or kept: refused, cut, a failed TLS handshake
  Certificate,  // the site's certificate could not be verified (a captive portal, a
                // self-signed certificate): no safe connection to the site
  Cancelled,    // the caller's stop token was triggered
};

struct Error {
  ErrorKind Kind = ErrorKind::Other;
  std::string Message;
};

struct Request {
  std::string URL;
  // Another method than GET sends Body (with its Content-Type among the
  // Headers) and follows no redirect: its answer is the first one.
  std::string Method = "GET";
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;  // sent in this order
  // Bytes of body kept; the transfer ends there without an error.
  size_t MaxBody = std::numeric_limits<size_t>::max();
  // When set, asked once the final response's headers are in: the bytes of
  // its body to read instead of MaxBody (0: none, and nothing waits for it).
  // The response then comes back even when the body breaks off, with the
  // error in BodyError.
  std::function<size_t(int status, std::string_view contentType)> BodyLimit;
  // The address carries a secret in its query (a service's token): errors
  // name it without the query.
  bool SecretQuery = false;
  // A redirect is answered as it came, not followed: the request carries a
  // secret in its headers that must not go to wherever a redirect points.
  bool NoRedirects = false;
};

struct Response {
  int Status = 0;
  std::string URL;          // the address of the final request, after redirects
  std::string ContentType;  // the header as sent; empty when missing
  // The final response's headers (the first 100), names in lower case.
  std::vector<std::pair<std::string, std::string>> Headers;
  // The first value of a header (name in lower case); empty when missing.
  [[nodiscard]] std::string Header(std::string_view name) const {
    for (const auto& [n, v] : Headers) {
      if (n == name) return v;
    }
    return {};
  }
  std::string Body;  // decoded from any content encoding
  // Only with Request::BodyLimit: the failure that cut the body short after
  // the headers came; Body holds what was read before it.
  std::optional<Error> BodyError;
};

struct Options {
  std::chrono::milliseconds Timeout{25000};  // for each whole request, redirects and body included
  X509_STORE* Roots = nullptr;               // nullptr: the process-wide pool
  // nullptr: the installed resolver; when none is installed, the platform's.
  const dnsfix::Resolver* Resolver = nullptr;
  int MaxRedirects = 10;
  bool Cookies = true;  // one in-memory jar for the client's life; false: none
};

class Client {
 public:
  explicit Client(Options options = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Safe to call from several threads at once. Get makes a GET whatever
  // the request's Method; Send uses its Method and Body.
  [[nodiscard]] std::expected<Response, Error> Get(const Request& request,
                                                   std::stop_token stop = {}) const;
  [[nodiscard]] std::expected<Response, Error> Send(const Request& request,
                                                    std::stop_token stop = {}) const;

 private:
  struct Shared;
  Options options_;
  std::unique_ptr<Shared> shared_;
};

}  // namespace net
