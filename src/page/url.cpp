#include "page/url.h"

#include <arpa/inet.h>
#include <uriparser/Uri.h>

#include <memory>

namespace page {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isSchemeStart(std::string_view s, size_t* colon) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) continue;
    if (c == ':' && i > 0) {
      *colon = i;
      return true;
    }
    return false;
  }
  return false;
}

// Percent-encodes what RFC 3986 does not allow but pages write anyway. Square
// brackets are allowed only around an IPv6 host, so they are kept in the
// authority and encoded after it; a second "#" is encoded too.
std::string escapeLoose(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t authorityEnd = 0;  // brackets before this offset are kept
  size_t colon = 0;
  size_t start = isSchemeStart(s, &colon) ? colon + 1 : 0;
  if (s.substr(start, 2) == "//") {
    authorityEnd = s.find_first_of("/?#", start + 2);
    if (authorityEnd == std::string_view::npos) authorityEnd = s.size();
  }
  std::string out;
  out.reserve(s.size() + 16);
  bool fragment = false;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
                  c == '^' || c == '`' || c == '{' || c == '|' || c == '}' ||
                  ((c == '[' || c == ']') && i >= authorityEnd) ||
                  (c == '%' && !(i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]))) ||
                  (c == '#' && fragment);
    if (c == '#') fragment = true;
    if (escape) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct UriFree {
  void operator()(UriUriA* u) const {
    uriFreeUriMembersA(u);
    delete u;
  }
};
using UriPtr = std::unique_ptr<UriUriA, UriFree>;

// Parses text that has already been escaped; the result points into it.
UriPtr parseUri(const std::string& text) {
  UriPtr uri(new UriUriA{});
  const char* errorPos = nullptr;
  if (uriParseSingleUriExA(uri.get(), text.data(), text.data() + text.size(), &errorPos) !=
      URI_SUCCESS) {
    return nullptr;
  }
  return uri;
}

// uriparser writes an IPv6 host in full ("[0000:...:0001]"); browsers and
// RFC 5952 write it compressed ("[::1]").
void compressIpv6(std::string& text) {
  size_t open = text.find("//[");
  if (open == std::string::npos) return;
  open += 3;
  size_t close = text.find(']', open);
  if (close == std::string::npos) return;
  std::string host = text.substr(open, close - open);
  in6_addr addr{};
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET6, host.c_str(), &addr) == 1 &&
      inet_ntop(AF_INET6, &addr, out, sizeof out) != nullptr) {
    text.replace(open, close - open, out);
  }
}

std::optional<std::string> toText(UriUriA* uri) {
  if (uriNormalizeSyntaxExA(uri, URI_NORMALIZE_SCHEME) != URI_SUCCESS) return std::nullopt;
  int chars = 0;
  if (uriToStringCharsRequiredA(uri, &chars) != URI_SUCCESS) return std::nullopt;
  std::string out(static_cast<size_t>(chars) + 1, '\0');
  if (uriToStringA(out.data(), uri, chars + 1, nullptr) != URI_SUCCESS) return std::nullopt;
  out.resize(static_cast<size_t>(chars));
  if (uri->hostData.ip6 != nullptr) compressIpv6(out);
  return out;
}

}  // namespace

Url::Url(std::string text) : text_(std::move(text)) {
  // RFC 3986 appendix B splits a valid reference into its parts.
  std::string_view s = text_;
  size_t colon = s.find(':');
  scheme_ = {0, colon};
  size_t i = colon + 1;
  if (s.substr(i, 2) == "//") {
    size_t end = s.find_first_of("/?#", i + 2);
    if (end == std::string_view::npos) end = s.size();
    std::string_view authority = s.substr(i + 2, end - i - 2);
    size_t at = authority.rfind('@');
    size_t hostPos = at == std::string_view::npos ? 0 : at + 1;
    std::string_view host = authority.substr(hostPos);
    size_t hostLen = host.size();
    if (!host.empty() && host[0] == '[') {
      size_t close = host.find(']');
      hostPos += 1;
      hostLen = close == std::string_view::npos ? host.size() - 1 : close - 1;
    } else if (size_t portColon = host.rfind(':'); portColon != std::string_view::npos) {
      hostLen = portColon;
    }
    host_ = {i + 2 + hostPos, hostLen};
    size_t authorityHost = at == std::string_view::npos ? 0 : at + 1;
    hostPort_ = {i + 2 + authorityHost, authority.size() - authorityHost};
    i = end;
  } else {
    host_ = {i, 0};
    hostPort_ = {i, 0};
  }
  size_t pathEnd = s.find_first_of("?#", i);
  if (pathEnd == std::string_view::npos) pathEnd = s.size();
  path_ = {i, pathEnd - i};
  query_ = {pathEnd, 0};
  if (pathEnd < s.size() && s[pathEnd] == '?') {
    size_t queryEnd = s.find('#', pathEnd);
    if (queryEnd == std::string_view::npos) queryEnd = s.size();
    query_ = {pathEnd + 1, queryEnd - pathEnd - 1};
  }
}

std::optional<Url> Url::Parse(std::string_view text) {
  std::string escaped = escapeLoose(text);
  UriPtr uri = parseUri(escaped);
  if (!uri || uri->scheme.first == nullptr) return std::nullopt;
  auto out = toText(uri.get());
  if (!out) return std::nullopt;
  return Url(std::move(*out));
}

std::optional<Url> Url::Resolve(std::string_view ref) const {
  std::string escaped = escapeLoose(ref);
  UriPtr rel = parseUri(escaped);
  UriPtr base = parseUri(text_);
  if (!rel || !base) return std::nullopt;
  UriPtr abs(new UriUriA{});
  if (uriAddBaseUriExA(abs.get(), rel.get(), base.get(), URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
    return std::nullopt;
  }
  auto out = toText(abs.get());
  if (!out) return std::nullopt;
  return Url(std::move(*out));
}

std::optional<std::string> Url::QueryValue(std::string_view key) const {
  std::string_view q = Query();
  if (q.empty()) return std::nullopt;
  UriQueryListA* list = nullptr;
  int count = 0;
  if (uriDissectQueryMallocExA(&list, &count, q.data(), q.data() + q.size(), URI_TRUE,
                               URI_BR_DONT_TOUCH) != URI_SUCCESS) {
    return std::nullopt;
  }
  std::unique_ptr<UriQueryListA, void (*)(UriQueryListA*)> owner(list, uriFreeQueryListA);
  for (auto* it = list; it != nullptr; it = it->next) {
    if (it->key != nullptr && key == it->key) return std::string(it->value ? it->value : "");
  }
  return std::nullopt;
}

std::string PercentDecode(std::string_view s) {
  std::string out(s);
  out.push_back('\0');
  const char* end = uriUnescapeInPlaceExA(out.data(), URI_FALSE, URI_BR_DONT_TOUCH);
  out.resize(static_cast<size_t>(end - out.data()));
  return out;
}

}  // namespace page
