/*
 * Checks web addresses and reads parameters out of request targets, keeping no state. The address
 * check first walks the whole text for control characters and broken escapes, then takes scheme,
 * authority, host and port apart in turn, returning false at the first part that does not fit.
 * Later steps lean on earlier ones: the host loop relies on escapes already being complete.
 */
#include "cmd/renderer/query.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstdlib>

#include "page/url.h"

namespace renderer {

bool IsWebAddress(std::string_view url) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '%' && (i + 2 >= url.size() || !hex(url[i + 1]) || !hex(url[i + 2]))) return false;
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(c));
  if (scheme != "http" && scheme != "https") return false;
  if (url.substr(colon + 1, 2) != "//") return false;

  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User information goes first, or the colon in "u:p@host:80" would be read as the start of the
  // port.
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    std::string inside(authority.substr(1, close - 1));
    inside = inside.substr(0, inside.find("%25"));  // a zone
    in6_addr a6;
    if (::inet_pton(AF_INET6, inside.c_str(), &a6) != 1) return false;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    size_t c = authority.find(':');
    if (c != std::string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
    }
    if (host.empty()) return false;
    // A name: letters, digits and the marks names may hold; escapes only
    // for bytes of an international name, as browsers read them.
    for (size_t i = 0; i < host.size(); ++i) {
      auto h = static_cast<unsigned char>(host[i]);
      if (h == '%') {
        // A first digit of 8 or above means a byte of 0x80 or more: "%C3%A9" passes, "%41" does
        // not. The first loop has checked the second digit.
        if (i + 2 >= host.size() ||
            std::string_view("89abcdefABCDEF").find(host[i + 1]) == std::string_view::npos) {
          return false;
        }
        i += 2;
      } else if (h < 0x80 && !std::isalnum(h) &&
                 std::string_view("-._~!$&'()*+,;=").find(static_cast<char>(h)) ==
                     std::string_view::npos) {
        return false;
      }
    }
  }
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  // An empty port passes. At most five digits reach strtol, so it cannot overflow: 65535 passes,
  // 65536 fails.
  return port.empty() || std::strtol(std::string(port).c_str(), nullptr, 10) <= 65535;
}

std::string QueryParam(std::string_view target, std::string_view key) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  // A missing parameter and an empty one both come back as an empty string.
  return page::FormValue(query.substr(0, query.find('#')), key).value_or("");
}

}  // namespace renderer
