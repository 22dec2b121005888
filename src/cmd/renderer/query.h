// What a request's target carries: its query parameters, and whether one
// is a whole web address.
#pragma once

#include <string>
#include <string_view>

namespace renderer {

// Whether a query parameter is a whole http or https address: a host that
// is a name or a bracketed IPv6 address, a numeric port, well-formed
// escapes, no control characters.
bool IsWebAddress(std::string_view url);

// The first value of a query parameter, decoded as a form sends it.
std::string QueryParam(std::string_view target, std::string_view key);

}  // namespace renderer
