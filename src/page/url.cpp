/*
 * Turns loosely written addresses into RFC 3986 text and cuts that text into offsets for the
 * accessors. Parsing runs escapeLoose, then split, which validates, then recompose, and the
 * constructor indexes the result; resolution puts both the base and the reference through split
 * before merging them. Escaping has to come first, because split accepts only strict characters in
 * an authority. The constructor does no checks of its own and expects text that begins with a
 * scheme and a colon. The form functions work on plain strings and need no Url.
 */
#include "page/url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>

#include "page/text.h"

namespace page {
namespace {

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts a letter, then letters, digits, "+", "-" or ".", up to the first colon, whose offset it
// stores. On false *colon is untouched: "a/b:c" stops at the slash, "1a:" at the digit, ":x" at a
// colon with nothing before it.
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
    // Unsigned, so that bytes from 0x80 up pass the c >= 0x7F test and c >> 4 stays a valid index
    // into kHex.
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    // A percent sign stays only before two hex digits, so existing escapes are not encoded twice:
    // "%41" passes, while "%zz" becomes "%25zz". Both i and authorityEnd are offsets into the
    // input, so the growth of out does not disturb the bracket test.
    bool escape = c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
                  c == '^' || c == '`' || c == '{' || c == '|' || c == '}' ||
                  ((c == '[' || c == ']') && i >= authorityEnd) ||
                  (c == '%' && !(i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2]))) ||
                  (c == '#' && fragment);
    // Set after the test above, so the first "#" passes as the fragment delimiter and each later
    // one becomes "%23".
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

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
  return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Characters allowed in one part of an authority, with percent escapes.
bool allOf(std::string_view s, bool colon) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (isUnreserved(c) || isSubDelim(c) || (colon && c == ':')) continue;
    if (c == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

// An RFC 3986 authority: [userinfo "@"] host [":" port].
bool validAuthority(std::string_view a) {
  // The last "@" ends the user information. allOf does not accept "@", so "a@b@c" is rejected.
  size_t at = a.rfind('@');
  if (at != std::string_view::npos) {
    if (!allOf(a.substr(0, at), true)) return false;
    a.remove_prefix(at + 1);
  }
  std::string_view port;
  if (!a.empty() && a[0] == '[') {
    size_t close = a.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view literal = a.substr(1, close - 1);
    std::string_view rest = a.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
    if (!literal.empty() && (literal[0] == 'v' || literal[0] == 'V')) {
      // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
      size_t dot = literal.find('.');
      // dot < 2 means no hex digit between the "v" and the dot, so "v.x" fails and "v1.x" passes;
      // the last test rejects an empty part after the dot.
      if (dot == std::string_view::npos || dot < 2 || dot + 1 == literal.size()) return false;
      for (char c : literal.substr(1, dot - 1))
        if (!isHex(c)) return false;
      for (char c : literal.substr(dot + 1))
        if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    } else {
      in6_addr addr{};
      // inet_pton reads a terminated string, which a view does not guarantee, hence the copy. An
      // empty "[]" also ends up here and is rejected.
      if (inet_pton(AF_INET6, std::string(literal).c_str(), &addr) != 1) return false;
    }
  } else {
    size_t colon = a.find(':');
    // The port must be taken before a is cut down to the host, since both come from the same view.
    if (colon != std::string_view::npos) port = a.substr(colon + 1), a = a.substr(0, colon);
    if (!allOf(a, false)) return false;
  }
  // An empty port passes, as in "host:". A host with two colons and no brackets fails here:
  // "a:b:c" leaves "b:c" as the port.
  for (char c : port)
    if (!isDigit(c)) return false;
  return true;
}

// A reference split into its five parts (RFC 3986 appendix B); a part that
// is absent is nothing, which differs from a part that is empty.
struct Ref {
  std::optional<std::string> scheme, authority, query, fragment;
  std::string path;
};

// Splits an escaped reference and checks what escaping leaves to chance: the
// scheme and the authority.
std::optional<Ref> split(std::string_view s) {
  Ref r;
  size_t colon = 0;
  if (isSchemeStart(s, &colon)) {
    r.scheme = std::string(s.substr(0, colon));
    s.remove_prefix(colon + 1);
  } else if (size_t c = s.find_first_of(":/?#"); c != std::string_view::npos && s[c] == ':') {
    return std::nullopt;  // a colon in the first segment of a relative path
  }
  if (s.starts_with("//")) {
    size_t end = s.find_first_of("/?#", 2);
    if (end == std::string_view::npos) end = s.size();
    r.authority = std::string(s.substr(2, end - 2));
    if (!validAuthority(*r.authority)) return std::nullopt;
    s.remove_prefix(end);
  } else if (s.find_first_of("[]") < s.find_first_of("?#")) {
    return std::nullopt;  // brackets belong only to an authority's host
  }
  // The fragment is cut off before the query is looked for, because a "?" may occur inside a
  // fragment: "a#b?c" has the fragment "b?c" and no query.
  size_t hash = s.find('#');
  if (hash != std::string_view::npos) {
    r.fragment = std::string(s.substr(hash + 1));
    s = s.substr(0, hash);
  }
  size_t question = s.find('?');
  if (question != std::string_view::npos) {
    r.query = std::string(s.substr(question + 1));
    s = s.substr(0, question);
  }
  r.path = std::string(s);
  return r;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view in) {
  // Each pass shortens in, so the loop ends. For "/a/b/../c", out grows to "/a/b"; "/../c" then
  // leaves "/c" in the input and drops "/b" from out, giving "/a/c".
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.remove_prefix(3);
    } else if (in.starts_with("./")) {
      in.remove_prefix(2);
    } else if (in.starts_with("/./")) {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      // Drops the last segment together with its slash. With nothing left to drop out stays empty,
      // so "/../x" becomes "/x" and cannot climb above the root.
      size_t last = out.rfind('/');
      out.resize(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search skips a leading slash, so a segment moves with the slash before it and the next
      // slash stays in the input for the next pass.
      size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string_view::npos) next = in.size();
      out.append(in.substr(0, next));
      in.remove_prefix(next);
    }
  }
  return out;
}

// An IPv6 host is written in its shortest form (RFC 5952: "[::1]").
void compressIpv6(std::string& text) {
  size_t open = text.find("//[");
  if (open == std::string::npos) return;
  open += 3;
  size_t close = text.find(']', open);
  if (close == std::string::npos) return;
  std::string host = text.substr(open, close - open);
  in6_addr addr{};
  char out[INET6_ADDRSTRLEN];
  // Only a literal that inet_pton accepts is rewritten, such as "0:0:0:0:0:0:0:1" to "::1"; an
  // IPvFuture literal stays as written.
  if (inet_pton(AF_INET6, host.c_str(), &addr) == 1 &&
      inet_ntop(AF_INET6, &addr, out, sizeof out) != nullptr) {
    text.replace(open, close - open, out);
  }
}

// RFC 3986 section 5.3, with the scheme in lower case and an IPv6 host
// written in its shortest form.
std::string recompose(const Ref& r) {
  std::string out;
  if (r.scheme) {
    for (char c : *r.scheme) out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    out += ':';
  }
  if (r.authority) {
    out += "//";
    out += *r.authority;
  } else if (r.path.starts_with("//")) {
    // Removing dot segments can leave a path that starts with "//" (from
    // ".//x"); written plainly it would read back as an authority. "/."
    // before it keeps it a path, as the URL standard writes it.
    out += "/.";
  }
  out += r.path;
  if (r.query) out += "?" + *r.query;
  if (r.fragment) out += "#" + *r.fragment;
  if (r.authority) compressIpv6(out);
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
      // Steps over the "[", and close - 1 is the length up to the "]". The bracket case comes
      // first because the colons of an IPv6 address would otherwise be taken for a port.
      hostPos += 1;
      hostLen = close == std::string_view::npos ? host.size() - 1 : close - 1;
    } else if (size_t portColon = host.rfind(':'); portColon != std::string_view::npos) {
      hostLen = portColon;
    }
    host_ = {i + 2 + hostPos, hostLen};
    // Worked out again from at, since hostPos may have moved past a bracket that hostPort_ has to
    // include.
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
  // Without a "?" the span is empty, and so it is for a bare trailing "?"; Query() reads the same
  // for both, and only the text tells them apart.
  query_ = {pathEnd, 0};
  if (pathEnd < s.size() && s[pathEnd] == '?') {
    size_t queryEnd = s.find('#', pathEnd);
    if (queryEnd == std::string_view::npos) queryEnd = s.size();
    query_ = {pathEnd + 1, queryEnd - pathEnd - 1};
  }
}

std::optional<Url> Url::Parse(std::string_view text) {
  std::optional<Ref> r = split(escapeLoose(text));
  if (!r || !r->scheme) return std::nullopt;
  return Url(recompose(*r));
}

std::optional<Url> Url::Resolve(std::string_view ref) const {
  // text_ was escaped when this Url was built, so only the new reference goes through escapeLoose.
  std::optional<Ref> b = split(text_);
  std::optional<Ref> r = split(escapeLoose(ref));
  if (!b || !r) return std::nullopt;
  // RFC 3986 section 5.2.2, strict: a reference with a scheme stands alone.
  Ref t;
  if (r->scheme) {
    t = *r;
    t.path = removeDotSegments(r->path);
  } else {
    if (r->authority) {
      t.authority = r->authority;
      t.path = removeDotSegments(r->path);
      t.query = r->query;
    } else {
      if (r->path.empty()) {
        t.path = b->path;
        // A query that is present but empty still counts: "?" replaces the base's query with an
        // empty one, while an empty reference or a bare fragment keeps it.
        t.query = r->query ? r->query : b->query;
      } else {
        if (r->path.starts_with('/')) {
          t.path = removeDotSegments(r->path);
        } else if (b->authority && b->path.empty()) {
          t.path = removeDotSegments("/" + r->path);
        } else {
          // The reference replaces what follows the base's last slash. With base path "/a/b",
          // "../c" merges to "/a/../c" and ends as "/c".
          size_t slash = b->path.rfind('/');
          std::string merged =
              (slash == std::string::npos ? std::string() : b->path.substr(0, slash + 1)) + r->path;
          t.path = removeDotSegments(merged);
        }
        t.query = r->query;
      }
      t.authority = b->authority;
    }
    t.scheme = b->scheme;
  }
  // The base's fragment is never inherited, even when its path and query are.
  t.fragment = r->fragment;
  return Url(recompose(t));
}

std::optional<std::string> Url::QueryValue(std::string_view key) const {
  return FormValue(Query(), key);
}

std::optional<std::string> FormValue(std::string_view query, std::string_view key) {
  // Pairs are split before decoding, so an escaped separator stays inside its value: "q=a%26b&q=c"
  // gives "a&b" for "q". Empty pairs, as in "a=1&&b=2", are skipped and do not match an empty key.
  while (true) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (!pair.empty() && FormDecode(pair.substr(0, eq)) == key)
      return eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // Malformed escapes are copied as they are. Output is not scanned again, so "%2541" becomes
    // "%41" and not "A". The result may hold any byte, zero included, and need not be UTF-8.
    if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
      out += char(nibble(s[i + 1]) * 16 + nibble(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string FormDecode(std::string_view s) {
  // Plus signs are replaced before the escapes are decoded, so an escaped plus survives: "a+b%2Bc"
  // becomes "a b+c".
  std::string plus(s);
  for (char& c : plus)
    if (c == '+') c = ' ';
  return PercentDecode(plus);
}

Url Url::WithQuery(std::string_view query) const {
  // The query goes in as given, so it must already be escaped, as the result of FormEncode is. A
  // raw "#" in it would start the fragment early.
  const size_t pathEnd = path_.pos + path_.len;
  std::string text = text_.substr(0, pathEnd);
  if (!query.empty()) {
    text += '?';
    text += query;
  }
  if (size_t hash = text_.find('#', pathEnd); hash != std::string::npos) text += text_.substr(hash);
  return Url(std::move(text));
}

std::string QueryEscape(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  // A "%" is escaped like other bytes, so the input must be plain text: "%20" would become
  // "%2520".
  for (unsigned char c : s) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || c == '-' || c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string FormEncode(std::vector<std::pair<std::string, std::string>> pairs) {
  // Names are compared unescaped, and the sort is stable to keep repeated names in order: b=1,
  // a=2, b=0 gives "a=2&b=1&b=0". The vector is taken by value, so the caller's order is not
  // changed.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += QueryEscape(name);
    out += '=';
    out += QueryEscape(value);
  }
  return out;
}

std::string HostOf(std::string_view a) {
  for (std::string_view prefix : {"reader-via:", "https://", "http://", "www."})
    if (a.starts_with(prefix)) a.remove_prefix(prefix.size());
  // An international name stored percent-encoded shows in its own letters.
  size_t end = std::min(a.find_first_of("/?#:"), a.size());
  std::string_view host = a.substr(0, end);
  if (host.find('%') == std::string_view::npos) return std::string(a);
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string name;
  for (size_t i = 0; i < host.size(); ++i) {
    // A first digit of 8 or more limits decoding to bytes outside ASCII, so an escaped "/" or
    // space in the host stays escaped. "%C3%BC.example/a%C3%BC" shows as "ü.example/a%C3%BC", its
    // path unchanged.
    if (host[i] == '%' && i + 2 < host.size() && hex(host[i + 1]) >= 8 && hex(host[i + 2]) >= 0) {
      name += static_cast<char>(hex(host[i + 1]) * 16 + hex(host[i + 2]));
      i += 2;
    } else {
      name += host[i];
    }
  }
  for (size_t i = 0; i < name.size();) {
    size_t n = Utf8Length(name, i);
    if (n == 0) return std::string(a);  // not UTF-8: shown as stored
    i += n;
  }
  return name + std::string(a.substr(end));
}

}  // namespace page
