/*
 * Runs ParseDate over a table of date strings and compares each result as UTC text. A refused
 * string becomes "none", so accepted and refused forms share one table and one check. The rows
 * cover the RSS and Atom styles, their usual deviations and text that must be refused.
 */
#include "feed/date.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers.h"

namespace feed {
namespace {

std::string iso(std::optional<int64_t> t) {
  return t ? testing::iso(*t) : "none";
}

TEST(ParseDate, FormsFeedsWrite) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Zones are taken off to reach UTC: 15:04:05 at -0700 is 22:04:05, and at -0130 it is 16:34:05.
  // Fractions of a second are dropped, and second 60 becomes 59. The 1969 row lies one second
  // before the Unix epoch, so a time of that kind must not be confused with a failure. A day or
  // month out of range is refused, not carried over.
  const Case cases[] = {
      // RFC 822 as RSS has it, and its common deviations.
      {"Mon, 02 Jan 2006 15:04:05 -0700", "2006-01-02T22:04:05Z"},
      {"Mon, 02 Jan 2006 15:04:05 GMT", "2006-01-02T15:04:05Z"},
      {"Mon, 2 Jan 2006 15:04:05 +0000", "2006-01-02T15:04:05Z"},
      {"2 Jan 2006 15:04 EST", "2006-01-02T20:04:00Z"},           // no weekday, no seconds
      {"Tue, 02 Jan 2006 15:04:05 PDT", "2006-01-02T22:04:05Z"},  // the wrong weekday
      {"Monday, 02 January 2006 15:04:05 UT", "2006-01-02T15:04:05Z"},
      {"Mon,02 Jan 06 15:04:05 Z", "2006-01-02T15:04:05Z"},  // two-digit year, no space
      {"Mon, 02 Jan 2006 15:04:05 +01:00", "2006-01-02T14:04:05Z"},
      {"Mon, 02 Jan 2006 15:04:05", "2006-01-02T15:04:05Z"},  // no zone: UTC
      {"mon, 02 jan 2006 15:04:05 gmt", "2006-01-02T15:04:05Z"},
      {"Mon, 02 Jan 2006 15:04:05 GMT+0100", "2006-01-02T14:04:05Z"},
      {"Mon, 02 Jan 2006 15:04:05 -0800 (PST)", "2006-01-02T23:04:05Z"},
      {"Mon, 02 Jan 2006 15:04:05 Pacific", "2006-01-02T15:04:05Z"},  // unknown zone: UTC
      {"Jan 02 2006 15:04:05 GMT", "2006-01-02T15:04:05Z"},
      {"02 Jan 2006", "2006-01-02T00:00:00Z"},
      // RFC 3339 as Atom and JSON Feed have it, and its deviations.
      {"2006-01-02T15:04:05Z", "2006-01-02T15:04:05Z"},
      {"2006-01-02T15:04:05.123456+07:00", "2006-01-02T08:04:05Z"},
      {"2006-01-02T15:04:05-0130", "2006-01-02T16:34:05Z"},
      {"2006-01-02 15:04:05", "2006-01-02T15:04:05Z"},
      {"2006-01-02t15:04:05z", "2006-01-02T15:04:05Z"},
      {"2006-01-02T15:04Z", "2006-01-02T15:04:00Z"},
      {"2006-01-02", "2006-01-02T00:00:00Z"},
      {"  2006-01-02T15:04:05Z\n", "2006-01-02T15:04:05Z"},
      {"2016-12-31T23:59:60Z", "2016-12-31T23:59:59Z"},  // a leap second
      {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59Z"},
      // Not dates.
      {"", "none"},
      {"yesterday", "none"},
      {"2006-13-02T15:04:05Z", "none"},
      {"2006-02-30", "none"},
      {"Mon, 32 Jan 2006 15:04:05 GMT", "none"},
      {"Mon, 02 Foo 2006 15:04:05 GMT", "none"},
      {"Mon, 02 Jan 2006 25:04:05 GMT", "none"},
      {"2006-01-02T15:04:05Zjunk", "none"},
      {"99999999999999999999", "none"},
  };
  // A mismatch does not stop the loop, and the input text is printed to tell the rows apart.
  for (const Case& c : cases) EXPECT_EQ(iso(ParseDate(c.text)), c.want) << c.text;
}

}  // namespace
}  // namespace feed
