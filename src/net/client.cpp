#include "net/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <idn2.h>
#include <openssl/ssl.h>

#include <array>
#include <cctype>
#include <mutex>

#include "certs/certs.h"
#include "dnsfix/dnsfix.h"

namespace net {
namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    certs::InitCrypto();  // before curl starts OpenSSL its own way
    curl_global_init(CURL_GLOBAL_ALL);
  });
}

struct EasyFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;
using Slist = std::unique_ptr<curl_slist, SlistFree>;
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

void append(Slist& list, const std::string& line) {
  // On failure curl leaves the list as it was.
  if (curl_slist* head = curl_slist_append(list.get(), line.c_str())) {
    (void)list.release();
    list.reset(head);
  }
}

std::string urlPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return {};
  std::string s(out);
  curl_free(out);
  return s;
}

bool isIpLiteral(const std::string& host) {
  in6_addr a6;
  in_addr a4;
  return (!host.empty() && host[0] == '[') || inet_pton(AF_INET, host.c_str(), &a4) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// The address as an error message shows it, in double quotes: control
// characters, bytes that are not UTF-8, quotes and backslashes escaped, so
// that a server's Location header cannot put raw bytes into a message.
std::string quoted(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    auto at = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0; };
    size_t len = 0;  // of a well-formed UTF-8 sequence starting at i
    unsigned code = 0;
    if (b >= 0xC2 && b <= 0xDF && (at(i + 1) & 0xC0) == 0x80) {
      len = 2;
      code = (b & 0x1Fu) << 6 | (at(i + 1) & 0x3Fu);
    } else if (b >= 0xE0 && b <= 0xEF && (at(i + 1) & 0xC0) == 0x80 && (at(i + 2) & 0xC0) == 0x80 &&
               !(b == 0xE0 && at(i + 1) < 0xA0) && !(b == 0xED && at(i + 1) >= 0xA0)) {
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4 && (at(i + 1) & 0xC0) == 0x80 && (at(i + 2) & 0xC0) == 0x80 &&
               (at(i + 3) & 0xC0) == 0x80 && !(b == 0xF0 && at(i + 1) < 0x90) &&
               !(b == 0xF4 && at(i + 1) >= 0x90)) {
      len = 4;
    }
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (len == 2 && code < 0xA0) {  // a C1 control character
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 15];
      i += 2;
    } else if (len > 0) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
    }
  }
  return out + "\"";
}

struct IdnFree {
  void operator()(char* p) const { idn2_free(p); }
};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The address with an international host name in its ASCII form (IDNA as
// browsers apply it), whether the name is written in UTF-8 or
// percent-encoded, as links are stored. Addresses with ASCII names come
// back unchanged; an error says why a name has no ASCII form.
std::expected<std::string, std::string> asciiHost(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return url;
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  if (size_t at = url.rfind('@', end - 1); at != std::string::npos && at >= start) start = at + 1;
  if (start < url.size() && url[start] == '[') return url;  // an IPv6 literal
  size_t colon = url.find(':', start);
  if (colon != std::string::npos && colon < end) end = colon;

  std::string host;
  bool changed = false, wide = false;
  for (size_t i = start; i < end; ++i) {
    char c = url[i];
    if (c == '%' && i + 2 < end && hexDigit(url[i + 1]) >= 0 && hexDigit(url[i + 2]) >= 0) {
      c = static_cast<char>(hexDigit(url[i + 1]) * 16 + hexDigit(url[i + 2]));
      i += 2;
      changed = true;
    }
    wide = wide || static_cast<unsigned char>(c) >= 0x80;
    host += c;
  }
  if (!changed && !wide) return url;
  if (wide) {
    char* out = nullptr;
    int rc = idn2_to_ascii_8z(host.c_str(), &out, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
      rc = idn2_to_ascii_8z(host.c_str(), &out, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
    }
    std::unique_ptr<char, IdnFree> owner(out);
    if (rc != IDN2_OK || out == nullptr) {
      return std::unexpected(std::string("invalid host name: ") + idn2_strerror(rc));
    }
    host = out;
  }
  return url.substr(0, start) + host + url.substr(end);
}

// The statuses a browser follows; any other 3xx is an answer of its own.
bool isRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One transfer's body, the decisions taken when its headers are in, and the
// stop token it answers to.
struct Transfer {
  CURL* easy = nullptr;
  std::string body;
  size_t max = 0;
  bool limited = false;  // the body reached max and the rest was left unread
  std::stop_token stop;
  bool stopped = false;
  const std::function<size_t(int, std::string_view)>* bodyLimit = nullptr;
  bool headersDone = false;  // the final response's headers are all in
  std::string contentType;   // of the response being received
  std::string location;      // the Location header of the response being received
  std::vector<std::pair<std::string, std::string>>
      headers;  // of that response, names in lower case
};

constexpr size_t kMaxHeaders = 100;  // kept of one response; the rest are passed over

bool startsWithFold(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view trimHeader(std::string_view v) {
  constexpr std::string_view kSpace = " \t\r\n";
  size_t b = v.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return v.substr(b, v.find_last_not_of(kSpace) - b + 1);
}

// Each header line of each response (interim ones included). At the blank
// line that ends the final response's headers the body is sized: a redirect
// is followed without reading its body, and the caller may want none.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    t->contentType.clear();
    t->location.clear();
    t->headers.clear();
    return n;
  }
  if (line != "\r\n" && line != "\n") {
    if (startsWithFold(line, "content-type:")) t->contentType = trimHeader(line.substr(13));
    if (startsWithFold(line, "location:")) t->location = trimHeader(line.substr(9));
    if (size_t colon = line.find(':');
        colon != std::string_view::npos && t->headers.size() < kMaxHeaders && !t->headersDone) {
      std::string name(trimHeader(line.substr(0, colon)));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      t->headers.emplace_back(std::move(name), trimHeader(line.substr(colon + 1)));
    }
    return n;
  }
  if (t->headersDone) return n;  // the end of a chunked body's trailers
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200) return n;  // an interim answer; the real one follows
  t->headersDone = true;
  if (isRedirect(status) && !t->location.empty()) {
    t->max = 0;
  } else if (t->bodyLimit != nullptr) {
    t->max = (*t->bodyLimit)(static_cast<int>(status), t->contentType);
  }
  if (t->max == 0) {
    t->limited = true;
    return 0;  // ends the transfer here; treated as success below
  }
  return n;
}

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  size_t room = t->max - t->body.size();
  if (n > room) {
    t->body.append(data, room);
    t->limited = true;
    return 0;  // ends the transfer; treated as success below
  }
  t->body.append(data, n);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  t->stopped = t->stop.stop_requested();
  return t->stopped ? 1 : 0;
}

CURLcode onSslContext(CURL*, void* sslContext, void* user) {
  // The pool replaces whatever store curl made: the device may have none.
  // The process-wide pool is built here, at the first TLS connection, so that
  // a program that never speaks https never pays for it.
  auto* roots = user != nullptr ? static_cast<X509_STORE*>(user) : certs::Pool();
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), roots);
  return CURLE_OK;
}

// A safety net: with our resolver, curl must never look a name up itself.
int refuseResolve(void*, void*, void*) {
  return 1;
}

ErrorKind kindOf(dnsfix::LookupFailure f) {
  switch (f) {
    case dnsfix::LookupFailure::NotFound:
      return ErrorKind::NoSuchHost;
    case dnsfix::LookupFailure::Timeout:
      return ErrorKind::Timeout;
    case dnsfix::LookupFailure::Cancelled:
      return ErrorKind::Cancelled;
    case dnsfix::LookupFailure::Other:
      break;
  }
  return ErrorKind::Other;
}

Error fail(ErrorKind kind, std::string message) {
  return Error{kind, std::move(message)};
}

}  // namespace

struct Client::Shared {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  Shared() {
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Shared() { curl_share_cleanup(share); }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<Shared*>(self)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<Shared*>(self)->locks[data].unlock();
  }
};

Client::Client(Options options) : options_(options) {
  globalInit();
  if (options_.Resolver == nullptr) options_.Resolver = dnsfix::Installed();
  shared_ = std::make_unique<Shared>();
}

Client::~Client() = default;

namespace {

// One hop's address, checked: http or https, its host in ASCII.
struct Target {
  std::string what;   // "Get <address>: ", the start of every error of this hop
  std::string ascii;  // the address with its host in ASCII
  UrlHandle parsed;
  std::string host, port;
};

std::expected<Target, Error> targetOf(const std::string& url, bool secretQuery) {
  Target t;
  t.what = "Get " +
           quoted(secretQuery ? std::string_view(url).substr(0, url.find_first_of("?#"))
                              : std::string_view(url)) +
           ": ";
  auto ascii = asciiHost(url);
  if (!ascii) return std::unexpected(fail(ErrorKind::Other, t.what + ascii.error()));
  t.ascii = std::move(*ascii);
  t.parsed.reset(curl_url());
  if (curl_url_set(t.parsed.get(), CURLUPART_URL, t.ascii.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
      CURLUE_OK) {
    return std::unexpected(fail(ErrorKind::Other, t.what + "malformed address"));
  }
  const std::string scheme = urlPart(t.parsed.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") {
    return std::unexpected(
        fail(ErrorKind::Other, t.what + "unsupported protocol scheme \"" + scheme + "\""));
  }
  t.host = urlPart(t.parsed.get(), CURLUPART_HOST);
  t.port = urlPart(t.parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return t;
}

// The addresses curl is to connect to, found by our resolver: curl never
// looks a name up itself. Nothing without a resolver.
std::expected<Slist, Error> resolveEntry(const Target& t, const dnsfix::Resolver* resolver,
                                         std::chrono::steady_clock::time_point deadline,
                                         std::stop_token stop) {
  Slist resolve;
  if (resolver == nullptr) return resolve;
  if (isIpLiteral(t.host)) {
    // curl still asks a resolver for a literal address; answer it here.
    std::string address = t.host;
    if (address.starts_with('[')) address = address.substr(1, address.size() - 2);
    append(resolve,
           t.host + ":" + t.port + ":" + (address == t.host ? address : "[" + address + "]"));
    return resolve;
  }
  auto addresses = resolver->Lookup(t.host, deadline, stop);
  if (!addresses) {
    const auto& e = addresses.error();
    return std::unexpected(fail(kindOf(e.kind), t.what + e.message));
  }
  std::string entry = t.host + ":" + t.port + ":";
  for (size_t i = 0; i < addresses->size(); ++i) {
    const std::string& a = (*addresses)[i];
    entry += (i ? "," : "") + (a.find(':') != std::string::npos ? "[" + a + "]" : a);
  }
  append(resolve, entry);
  return resolve;
}

// What curl failed with, as our error; none for a body cut at its limit.
std::optional<Error> failureOf(CURLcode rc, const Transfer& t, const char* errorText,
                               const Target& target, const std::string& timeoutText) {
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.limited)) return std::nullopt;
  const std::string text = errorText[0] != '\0' ? errorText : curl_easy_strerror(rc);
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return fail(ErrorKind::Timeout,
                  target.what + "timeout after " + timeoutText + " (" + text + ")");
    case CURLE_ABORTED_BY_CALLBACK:
      return fail(t.stopped ? ErrorKind::Cancelled : ErrorKind::Other,
                  target.what + (t.stopped ? "cancelled" : text));
    case CURLE_COULDNT_RESOLVE_HOST:
      return fail(ErrorKind::NoSuchHost, target.what + "lookup " + target.host + ": no such host");
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return fail(ErrorKind::Unreachable, target.what + text);
    case CURLE_PEER_FAILED_VERIFICATION:
      return fail(ErrorKind::Certificate, target.what + text);
    default:
      return fail(ErrorKind::Other, target.what + text);
  }
}

// A redirect's address, resolved against this hop's address with spaces
// and bytes above 127 percent-encoded as a browser sends them.
std::expected<std::string, Error> redirectOf(const Target& target, const std::string& location,
                                             bool secretQuery) {
  UrlHandle next(curl_url_dup(target.parsed.get()));
  if (!next || curl_url_set(next.get(), CURLUPART_URL, location.c_str(),
                            CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK) {
    return std::unexpected(fail(ErrorKind::Other, target.what + "malformed redirect address" +
                                                      (secretQuery ? "" : " " + quoted(location))));
  }
  return urlPart(next.get(), CURLUPART_URL);
}

// Sets up one transfer: no redirects followed by curl, our time limit,
// resolver, trusted roots and shared cookies and TLS sessions.
void configure(CURL* c, const Options& options, CURLSH* share, const std::string& ascii,
               const Slist& headers, const Slist& resolve, std::chrono::milliseconds left,
               Transfer* transfer, char* errorText) {
  curl_easy_setopt(c, CURLOPT_URL, ascii.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // the device has no proxy; the environment is not asked
  curl_easy_setopt(c, CURLOPT_SHARE, share);
  if (options.Cookies) curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // in memory only
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  // Without a CA file (the device) curl would fail before the callback
  // that installs the pool.
  curl_easy_setopt(c, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, onSslContext);
  curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, options.Roots);
  if (options.Resolver != nullptr) {
    curl_easy_setopt(c, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_FUNCTION, refuseResolve);
  }
}

}  // namespace

// Each hop: the address checked, its host resolved, the transfer made, and
// then a redirect followed, an error returned or the response made.
std::expected<Response, Error> Client::Get(const Request& request, std::stop_token stop) const {
  if (request.Method == "GET" && request.Body.empty()) return Send(request, stop);
  Request get = request;
  get.Method = "GET";
  get.Body.clear();
  return Send(get, stop);
}

std::expected<Response, Error> Client::Send(const Request& request, std::stop_token stop) const {
  const bool isGet = request.Method == "GET";
  const auto deadline = std::chrono::steady_clock::now() + options_.Timeout;
  const std::string timeoutText =
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options_.Timeout).count()) +
      "s";
  std::string url = request.URL;

  for (int hop = 0;; ++hop) {
    auto target = targetOf(url, request.SecretQuery);
    if (!target) return std::unexpected(target.error());
    auto resolve = resolveEntry(*target, options_.Resolver, deadline, stop);
    if (!resolve) return std::unexpected(resolve.error());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return std::unexpected(
          fail(ErrorKind::Timeout, target->what + "timeout after " + timeoutText));
    }
    Slist headers;
    for (const auto& [name, value] : request.Headers) append(headers, name + ": " + value);

    char errorText[CURL_ERROR_SIZE] = "";
    Easy easy(curl_easy_init());
    CURL* c = easy.get();
    Transfer t;
    t.easy = c;
    t.max = request.MaxBody;
    t.stop = stop;
    if (request.BodyLimit) t.bodyLimit = &request.BodyLimit;
    configure(c, options_, shared_->share, target->ascii, headers, *resolve, left, &t, errorText);
    if (!isGet) {
      curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
      if (!request.Body.empty() || request.Method != "DELETE") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.Body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.c_str());
      }
    }
    const CURLcode rc = curl_easy_perform(c);

    std::optional<Error> failure = failureOf(rc, t, errorText, *target, timeoutText);
    // A body cut short is the caller's to judge when it sized the body;
    // a cancellation is always an error.
    if (failure && (!request.BodyLimit || !t.headersDone || t.stopped)) {
      return std::unexpected(*failure);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (isGet && !request.NoRedirects && isRedirect(status) && !t.location.empty() && !failure) {
      if (hop >= options_.MaxRedirects) {
        return std::unexpected(fail(ErrorKind::Other, target->what + "stopped after " +
                                                          std::to_string(options_.MaxRedirects) +
                                                          " redirects"));
      }
      auto next = redirectOf(*target, t.location, request.SecretQuery);
      if (!next) return std::unexpected(next.error());
      url = std::move(*next);
      continue;
    }
    Response r;
    r.Status = static_cast<int>(status);
    // The name as the caller wrote it, for display, when it had to change.
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    r.URL = effective != nullptr && target->ascii == url ? effective : url;
    r.ContentType = t.contentType;
    r.Headers = std::move(t.headers);
    r.Body = std::move(t.body);
    r.BodyError = std::move(failure);
    return r;
  }
}

}  // namespace net
