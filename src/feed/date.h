// Dates as feeds write them: RFC 822 (as RSS has it, and the deviations
// seen in the wild) and RFC 3339 (Atom, JSON Feed and Dublin Core).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace feed {

// Seconds since 1970 (UTC) of a date in either form, or nothing when the
// text is neither. Read leniently: a missing or wrong weekday, full month
// names, two-digit years, missing seconds, a comma or none, zone names
// (GMT, UT, EST, PDT...), "+hh:mm" offsets in RFC 822 dates; a space for
// "T", fractions of seconds, "+hhmm", no zone (UTC) or no time (midnight)
// in RFC 3339 ones.
std::optional<int64_t> ParseDate(std::string_view text);

}  // namespace feed
