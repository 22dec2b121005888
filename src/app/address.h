// Addresses from what the user typed or chose: typed text, a search, a
// page's one-field form, and the search engine turned away from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "page/page.h"

namespace app {

// The search address with the escaped words in place of its "%s".
std::string searchFor(std::string_view search, std::string_view words);

// Typed text as an address to open: an address when it looks like one, else
// a search through the search address (with its "%s").
std::string ToURL(std::string_view text, std::string_view search);

// The address a one-field form sends text to (always a GET): its hidden
// fields and the field, names sorted, in place of the action's query;
// nothing when the action does not parse.
std::optional<std::string> formAddress(const page::Form& form, std::string_view text);

// A search on the engine whose result pages need JavaScript, as a search
// through the search address; any other address as it is.
std::string detour(const std::string& address, std::string_view search);

}  // namespace app
