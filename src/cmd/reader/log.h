// The program's one logger: a line on standard error per event, prefixed
// with the local date and time ("2026/12/15 14:03:09 ").
#pragma once

#include <string>
#include <string_view>

namespace reader {

void Log(std::string_view line);

// A string in double quotes with Go-style escapes, as %q writes it.
std::string Quote(std::string_view s);

}  // namespace reader
