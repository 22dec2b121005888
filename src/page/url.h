// Web addresses: parsing, RFC 3986 reference resolution and query decoding,
// written to RFC 3986 directly so that the tablet's static build needs no
// URI library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace page {

// The display form of an address: without "reader-via:", the scheme and
// "www.", an international name stored percent-encoded in its own letters.
std::string HostOf(std::string_view address);

// The domain of the default search provider, whose result pages wrap every
// outbound link in a redirect ("/l/?uddg=<address>").
inline constexpr std::string_view kSearchDomain = "duckduckgo.com";

// An absolute address, kept in its RFC 3986 text form. Characters that RFC
// 3986 does not allow (spaces, non-ASCII, quotes and the like) are
// percent-encoded with upper-case hex on the way in, as browsers do; tabs and
// line breaks are removed.
class Url {
 public:
  // Parses an absolute address (one with a scheme); nothing when it does not parse.
  static std::optional<Url> Parse(std::string_view text);

  // Resolves a reference against this address (RFC 3986 section 5.2).
  [[nodiscard]] std::optional<Url> Resolve(std::string_view ref) const;

  [[nodiscard]] const std::string& Text() const { return text_; }
  [[nodiscard]] std::string_view Scheme() const { return part(scheme_); }  // lower case
  [[nodiscard]] std::string_view Host() const { return part(host_); }      // no port, no brackets
  // The authority without user information: host and port as written ("[::1]:8080").
  [[nodiscard]] std::string_view HostPort() const { return part(hostPort_); }
  [[nodiscard]] std::string_view Path() const { return part(path_); }    // still escaped
  [[nodiscard]] std::string_view Query() const { return part(query_); }  // without "?"
  [[nodiscard]] bool IsHttp() const { return Scheme() == "http" || Scheme() == "https"; }

  // The first value of a query parameter, with query decoding applied
  // ("+" is a space, %XX a byte); nothing when the key is absent.
  [[nodiscard]] std::optional<std::string> QueryValue(std::string_view key) const;

  // The same address with its query replaced, its fragment kept; an empty
  // query leaves no "?".
  [[nodiscard]] Url WithQuery(std::string_view query) const;

 private:
  struct Span {
    size_t pos = 0, len = 0;
  };
  explicit Url(std::string text);
  [[nodiscard]] std::string_view part(Span s) const {
    return std::string_view(text_).substr(s.pos, s.len);
  }

  std::string text_;
  Span scheme_, host_, hostPort_, path_, query_;
};

// Percent-decoding of %XX escapes ("+" stays as it is).
std::string PercentDecode(std::string_view s);
// Decoding of a form-encoded key or value: "+" is a space, %XX a byte.
std::string FormDecode(std::string_view s);
// The first value of a key in a form-encoded query ("a=1&b=2"), decoded;
// "" for a key without "=", nothing when the key is absent.
std::optional<std::string> FormValue(std::string_view query, std::string_view key);

// Escaping for a query value as forms do it: letters, digits and "-_.~"
// stay, a space becomes "+", every other byte %XX in upper-case hex.
std::string QueryEscape(std::string_view s);
// The standard form encoding of (name, value) pairs: "name=value" joined by
// "&", names in sorted order, the values of one name in their given order.
std::string FormEncode(std::vector<std::pair<std::string, std::string>> pairs);

}  // namespace page
