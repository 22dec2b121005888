/*
 * Turns typed text, form input and search links into addresses, using string work and URL parsing
 * alone, with no network access and no shared state. Typed text is trimmed and then either kept,
 * given a scheme, or passed to the search template; the detour ends in that same template step.
 * Input that does not parse comes back unchanged from the detour and as nothing from the form.
 */
#include "app/address.h"

#include <arpa/inet.h>

#include <utility>
#include <vector>

#include "app/defaults.h"
#include "page/text.h"
#include "page/url.h"

namespace app {
namespace {

// The host of "host:port" or "[v6]:port"; nothing when there is no port.
std::optional<std::string_view> splitHost(std::string_view hostPort) {
  // "[::1]:8080" gives "::1", while "[::1]" has no port and gives nothing. The length is tested
  // before the character after the bracket is read.
  if (hostPort.starts_with('[')) {
    size_t close = hostPort.find(']');
    if (close == std::string_view::npos || close + 1 >= hostPort.size() ||
        hostPort[close + 1] != ':') {
      return std::nullopt;
    }
    return hostPort.substr(1, close - 1);
  }
  size_t colon = hostPort.find(':');
  // A second colon means a bare IPv6 address, whose colons do not mark a port.
  if (colon == std::string_view::npos || hostPort.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return hostPort.substr(0, colon);
}

bool isIP(std::string_view host) {
  std::string h(host);
  in_addr a4;
  in6_addr a6;
  return inet_pton(AF_INET, h.c_str(), &a4) == 1 || inet_pton(AF_INET6, h.c_str(), &a6) == 1;
}

}  // namespace

std::string searchFor(std::string_view search, std::string_view words) {
  std::string out(search);
  // Only the first "%s" is replaced; a template without one is returned as it is.
  if (size_t at = out.find("%s"); at != std::string::npos) {
    out.replace(at, 2, page::QueryEscape(words));
  }
  return out;
}

std::string ToURL(std::string_view text, std::string_view search) {
  std::string_view s = page::Trim(text);
  if (s.find("://") != std::string_view::npos) return std::string(s);
  std::string_view hostPart = s.substr(0, s.find_first_of("/?"));
  std::string_view host = splitHost(hostPart).value_or(hostPart);
  const bool address = s.find(' ') == std::string_view::npos &&
                       (hostPart.find('.') != std::string_view::npos || host == "localhost");
  if (!address) return searchFor(search, s);
  return (host == "localhost" || isIP(host) ? "http://" : "https://") + std::string(s);
}

std::string detour(const std::string& address, std::string_view search) {
  auto u = page::Url::Parse(address);
  if (!u) return address;
  std::string host = page::Lower(u->Host());
  if (host.starts_with("www.")) host.erase(0, 4);
  const bool engine = host == kDetourDomain || host.starts_with(std::string(kDetourEngine) + ".");
  if (!engine || u->Path() != "/search") return address;
  auto q = u->QueryValue("q");
  if (!q || q->empty()) return address;
  return searchFor(search, *q);
}

std::optional<std::string> formAddress(const page::Form& form, std::string_view text) {
  auto action = page::Url::Parse(form.Action);
  if (!action) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& [name, value] : form.Hidden) {
    // A hidden field with the name of the typed one is dropped, so the query holds the user's text
    // alone under that name.
    if (name != form.Field) fields.emplace_back(name, value);
  }
  fields.emplace_back(form.Field, std::string(text));
  return action->WithQuery(page::FormEncode(std::move(fields))).Text();
}

}  // namespace app
