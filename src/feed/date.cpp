/*
 * Turns a feed's date text into seconds since 1970 in UTC, or nothing when it cannot be read. The
 * trimmed text is tried as a numeric year-first date, then from the start again as a date with a
 * month name. Both readers collect calendar fields and a zone offset and leave conversion and most
 * range checks to one shared function. The small number and zone readers work on a cursor passed
 * by reference, moving it past what they accept and leaving it in place when they fail, so a
 * caller can try another form there.
 */
#include "feed/date.h"

#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "page/text.h"

namespace feed {
namespace {

std::optional<int64_t> seconds(int year, int month, int day, int hour, int minute, int second,
                               int offsetMinutes) {
  using namespace std::chrono;
  // Hour 24 is let through and counts as hour 0 of the next day; second 60 is let through for leap
  // seconds.
  if (month < 1 || month > 12 || hour > 24 || minute > 59 || second > 60 || year < 1 ||
      year > 9999) {
    return std::nullopt;
  }
  const year_month_day ymd{std::chrono::year(year), std::chrono::month(unsigned(month)),
                           std::chrono::day(unsigned(day))};
  // Catches days the month does not have, such as 30 February or day 0.
  if (!ymd.ok()) return std::nullopt;
  const int64_t days = sys_days(ymd).time_since_epoch().count();
  // A leap second is counted as second 59. The offset is east of UTC and so is subtracted: 12:00
  // at +02:00 is 10:00 UTC.
  return days * 86400 + hour * 3600 + minute * 60 + std::min(second, 59) -
         int64_t(offsetMinutes) * 60;
}

// Reads an unsigned decimal number of at most maxDigits digits at s[i].
std::optional<int> number(std::string_view s, size_t& i, size_t maxDigits, size_t minDigits = 1) {
  // Callers ask for four digits at most, so n cannot overflow.
  size_t start = i;
  int n = 0;
  while (i < s.size() && i - start < maxDigits && std::isdigit(static_cast<unsigned char>(s[i]))) {
    n = n * 10 + (s[i++] - '0');
  }
  if (i - start < minDigits) {
    i = start;
    return std::nullopt;
  }
  return n;
}

// "+hh:mm", "+hhmm", "+hh", "Z" at s[i]: the offset east of UTC in minutes.
std::optional<int> numericZone(std::string_view s, size_t& i) {
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
    return 0;
  }
  if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return std::nullopt;
  const int sign = s[i] == '-' ? -1 : 1;
  // A copy of the cursor is moved, so i stays at the sign if the hours turn out to be missing.
  size_t j = i + 1;
  auto hours = number(s, j, 2, 2);
  if (!hours) return std::nullopt;
  int minutes = 0;
  if (j < s.size() && s[j] == ':') ++j;
  if (auto m = number(s, j, 2, 2)) minutes = *m;
  i = j;
  // The sign covers hours and minutes together: "-0530" is -(5 * 60 + 30) = -330.
  return sign * (*hours * 60 + minutes);
}

std::optional<int64_t> rfc3339(std::string_view s) {
  size_t i = 0;
  // Exactly four digits are required, so "2 Jan 2006" fails here at once and is left to rfc822.
  auto year = number(s, i, 4, 4);
  if (!year || i >= s.size() || s[i] != '-') return std::nullopt;
  ++i;
  auto month = number(s, i, 2);
  if (!month || i >= s.size() || s[i] != '-') return std::nullopt;
  ++i;
  auto day = number(s, i, 2);
  if (!day) return std::nullopt;
  int hour = 0, minute = 0, second = 0, zone = 0;
  // The time is optional; a date alone means midnight UTC.
  if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
    ++i;
    auto h = number(s, i, 2);
    if (!h || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    auto m = number(s, i, 2);
    if (!m) return std::nullopt;
    hour = *h, minute = *m;
    if (i < s.size() && s[i] == ':') {
      ++i;
      auto sec = number(s, i, 2);
      if (!sec) return std::nullopt;
      second = *sec;
      // Fractions of a second are read past and dropped.
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
      }
    }
    while (i < s.size() && s[i] == ' ') ++i;
    // A time without a zone is taken for UTC, as zone stays 0.
    if (auto z = numericZone(s, i)) {
      zone = *z;
    } else if (std::string_view rest = s.substr(i); rest == "UTC" || rest == "GMT") {
      i = s.size();
    }
  }
  // Anything left over refuses the whole text rather than giving a date from half of it.
  if (i != s.size()) return std::nullopt;
  return seconds(*year, *month, *day, hour, minute, second, zone);
}

// Compares the first three letters in any case, so "Sept" and "September" both give 9. Zero means
// no month.
int monthOf(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() < 3) return 0;
  const std::string lower = page::Lower(word.substr(0, 3));
  for (int m = 0; m < 12; ++m) {
    if (kMonths[m] == lower) return m + 1;
  }
  return 0;
}

// The zone names of RFC 822 and the ones feeds use beside them.
std::optional<int> namedZone(std::string_view word) {
  struct Zone {
    std::string_view name;
    int minutes;
  };
  static constexpr Zone kZones[] = {
      {"ut", 0},        {"utc", 0},       {"gmt", 0},       {"z", 0},         {"est", -5 * 60},
      {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60}, {"mst", -7 * 60}, {"mdt", -6 * 60},
      {"pst", -8 * 60}, {"pdt", -7 * 60}, {"bst", 60},      {"cet", 60},      {"cest", 120},
  };
  const std::string lower = page::Lower(word);
  for (const Zone& z : kZones) {
    if (z.name == lower) return z.minutes;
  }
  // Military single letters other than Z are ambiguous (RFC 1123 says their
  // signs were defined backwards); they read as UTC.
  if (lower.size() == 1 && lower[0] >= 'a' && lower[0] <= 'y' && lower[0] != 'j') return 0;
  return std::nullopt;
}

std::optional<int64_t> rfc822(std::string_view s) {
  // Words split at white space and commas; the weekday, if any, is passed over.
  std::vector<std::string_view> words;
  for (std::string_view w : page::Fields(s)) {
    while (!w.empty() && w.back() == ',') w.remove_suffix(1);
    // Splits words written together, as in "Mon,02".
    if (const size_t comma = w.find(','); comma != std::string_view::npos) {
      words.push_back(w.substr(0, comma));
      w = w.substr(comma + 1);
    }
    if (!w.empty()) words.push_back(w);
  }
  size_t k = 0;
  // A first word that neither starts with a digit nor names a month is passed over without
  // checking that it is a weekday.
  if (k < words.size() && !words[k].empty() &&
      !std::isdigit(static_cast<unsigned char>(words[k][0])) && monthOf(words[k]) == 0) {
    ++k;  // the weekday
  }
  if (words.size() < k + 3) return std::nullopt;
  int day = 0, month = 0;
  size_t i = 0;
  // The number must fill the word; "2nd" is not accepted as a day.
  if (auto d = number(words[k], i, 2); d && i == words[k].size()) {
    day = *d, month = monthOf(words[k + 1]);  // "2 Jan 2006"
  } else if ((month = monthOf(words[k])) != 0) {
    i = 0;
    auto d2 = number(words[k + 1], i, 2);  // "Jan 2 2006", as some feeds write it
    if (!d2 || i != words[k + 1].size()) return std::nullopt;
    day = *d2;
  }
  if (month == 0) return std::nullopt;
  i = 0;
  auto y = number(words[k + 2], i, 4, 2);
  if (!y || i != words[k + 2].size()) return std::nullopt;
  int year = *y;
  // "49" is read as 2049 and "50" as 1950.
  if (words[k + 2].size() == 2) year += year < 50 ? 2000 : 1900;  // as RFC 5322 reads them
  k += 3;
  int hour = 0, minute = 0, second = 0, zone = 0;
  // When a fourth word follows the date it must be a time; a zone directly after the year refuses
  // the text.
  if (k < words.size()) {
    std::string_view t = words[k];
    i = 0;
    auto h = number(t, i, 2);
    if (!h || i >= t.size() || t[i] != ':') return std::nullopt;
    ++i;
    auto m = number(t, i, 2, 2);
    if (!m) return std::nullopt;
    hour = *h, minute = *m;
    if (i < t.size() && t[i] == ':') {
      ++i;
      auto sec = number(t, i, 2, 2);
      if (!sec) return std::nullopt;
      second = *sec;
    }
    if (i < t.size() && t[i] == '.') {
      ++i;
      while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    }
    // A zone written against the time ("15:04:05Z", "15:04:05+0100").
    if (i < t.size()) {
      auto z = numericZone(t, i);
      if (!z || i != t.size()) return std::nullopt;
      zone = *z;
    }
    ++k;
  }
  // A separate zone word that is understood replaces one written against the time.
  if (k < words.size()) {
    std::string_view z = words[k];
    size_t j = 0;
    if (auto numeric = numericZone(z, j); numeric && j == z.size()) {
      zone = *numeric;
    } else if (auto named = namedZone(z)) {
      zone = *named;
    } else if (auto offset = z.find_first_of("+-");
               offset != std::string_view::npos && namedZone(z.substr(0, offset))) {
      // "GMT+0100", "UTC-05:00"
      j = offset;
      // The name before the sign only has to be known; the number alone sets the offset, so
      // "UTC-05:00" gives -300.
      auto extra = numericZone(z, j);
      if (!extra || j != z.size()) return std::nullopt;
      zone = *extra;
    }
    // Any other word ("PST8PDT", a zone's long name) is taken for UTC: the
    // date is then off by hours at most, which beats having none.
  }
  return seconds(year, month, day, hour, minute, second, zone);
}

}  // namespace

// Trimming matters because rfc3339 must end exactly at the end of the text.
std::optional<int64_t> ParseDate(std::string_view text) {
  std::string_view s = page::Trim(text);
  if (s.empty()) return std::nullopt;
  if (auto t = rfc3339(s)) return t;
  return rfc822(s);
}

}  // namespace feed
