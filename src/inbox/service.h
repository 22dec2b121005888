// A read-later service as the reader uses it: the unread entries with their
// articles, and the few changes that go back (archived, how far read, a new
// address). One interface over the services' own APIs, safe to use from a
// background task (each call blocks until the service answered or the stop
// token was triggered).
#pragma once

#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>
#include <vector>

#include "net/client.h"

namespace inbox {

enum class ErrorKind {
  Refused,    // the service refused the account (401 or 403, after a fresh token)
  Server,     // the service failed (5xx)
  Rejected,   // the service turned the request down (another 4xx): sending it again won't help
  NotJson,    // a web page (or anything else) came where the API answers JSON
  TooLarge,   // the answer was larger than the limit
  NoContent,  // the entry has no article
  Network,    // no answer: no connection, a time-out, no such host (Net says which)
  Cancelled,  // the stop token was triggered
};

struct Error {
  ErrorKind Kind = ErrorKind::Network;
  int Status = 0;  // the HTTP status, when there was an answer
  net::ErrorKind Net = net::ErrorKind::Other;
  std::string Message;  // for the log: never a secret
};

// Whether an action that failed this way should be kept and sent again
// later: the service or the network failed, or the account needs fixing.
bool Retry(const Error& e);

// The sentence for the home screen's status line.
std::string Sentence(const Error& e, const std::string& service);

struct Entry {
  std::string Id;  // the service's own, as text
  std::string URL;
  std::string Title;
  std::string Content;  // the article's HTML, when the list carries it
  std::vector<std::string> Tags;
  int Progress = 0;  // 0 to 100
  bool Archived = false;
  int64_t Updated = 0;  // seconds since 1970, 0 when unknown
  bool operator==(const Entry&) const = default;
};

// What a service's answers may weigh at most; a larger one is an error,
// never read whole.
inline constexpr size_t kMaxAnswer = 16 << 20;
// Entries asked for in one page of a list, and pages read at most.
inline constexpr int kPageSize = 50;
inline constexpr int kMaxPages = 40;

class Service {
 public:
  virtual ~Service() = default;
  // The unread entries not archived, changed since then (seconds since 1970;
  // 0: all), oldest first.
  virtual std::expected<std::vector<Entry>, Error> Unread(int64_t since, std::stop_token stop) = 0;
  // The entry's article as HTML: NoContent when it has none.
  virtual std::expected<std::string, Error> Article(const Entry& entry, std::stop_token stop) = 0;
  virtual std::expected<void, Error> Archive(const std::string& id, std::stop_token stop) = 0;
  // How far the entry was read, 0 to 100 (a service that keeps no progress
  // archives the entry at 100 and keeps nothing else).
  virtual std::expected<void, Error> Progress(const std::string& id, int percent,
                                              std::stop_token stop) = 0;
  // Adds an address; the new entry's id.
  virtual std::expected<std::string, Error> Add(const std::string& url, const std::string& title,
                                                const std::vector<std::string>& tags,
                                                std::stop_token stop) = 0;
};

}  // namespace inbox
