// Pages sent to the tablet from a computer or a phone: a queue kept in a
// file of the renderer's, which the tablet takes and then confirms, and the
// small page with the form and the bookmarklet that fills it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/renderer/http.h"

namespace renderer {

inline constexpr std::string_view kQueueFile = ".reader-renderer-queue";
inline constexpr size_t kMaxQueued = 500;         // pages waiting for the tablet
inline constexpr size_t kMaxSentUrl = 8 * 1024;   // bytes of one address
inline constexpr size_t kMaxSentTitle = 512;      // bytes of one title, cut beyond
inline constexpr size_t kMaxQueueFile = 8 << 20;  // a larger file is no queue of ours
inline constexpr std::string_view kBookmarkletWords = "Send to Tolvane";

struct Sent {
  std::string id;  // 16 hex digits, never reused
  std::string url;
  std::string title;
  int64_t at = 0;  // when it was sent, in seconds since 1970
  bool operator==(const Sent&) const = default;
};

enum class QueueFailure {
  Full,        // kMaxQueued pages wait already
  Unreadable,  // the file is there but cannot be read, or is not a queue
  Unwritable,  // the new queue could not be written; the old one stands
};
struct QueueError {
  QueueFailure kind;
  std::string message;  // for the log and the answer
};

// The queue's file, read and written whole (0600: the addresses are the
// user's reading) under one lock, so that sends and confirmations arriving
// together are each applied to what the other left.
class SendQueue {
 public:
  explicit SendQueue(std::filesystem::path file) : file_(std::move(file)) {}

  // Queues an address (a valid http or https address, the caller checked).
  // An address already waiting keeps its id and place, its title renewed.
  std::expected<Sent, QueueError> Add(std::string_view url, std::string_view title);
  std::expected<std::vector<Sent>, QueueError> List();
  // Drops the entries of these ids (unknown ones are passed over); the
  // number dropped and the number left.
  std::expected<std::pair<size_t, size_t>, QueueError> Confirm(std::span<const std::string> ids);

  const std::filesystem::path& file() const { return file_; }

 private:
  std::expected<std::vector<Sent>, QueueError> load() const;
  std::expected<void, QueueError> store(const std::vector<Sent>& entries) const;

  std::filesystem::path file_;
  std::mutex mu_;
};

// The queue's file: beside the token file.
std::filesystem::path QueuePath();

// A title as kept: control characters as spaces, cut to kMaxSentTitle bytes
// at a character's start, white space trimmed.
std::string CleanTitle(std::string_view title);

// Whether a Host header may name the renderer in the page's links: a name
// or an IPv4 address, or a bracketed IPv6 address, with an optional port.
bool IsHostHeader(std::string_view host);

// The bookmarklet's address: a javascript: address that opens the send page
// of http://host with the token, the page's address and its title.
std::string Bookmarklet(std::string_view host, std::string_view token);

// The send page. With an address (the bookmarklet's visit) its form is
// filled and sent by the page's own script (nonce), else it is offered empty
// beside the bookmarklet.
std::string SendPage(std::string_view host, std::string_view token, std::string_view url,
                     std::string_view title, std::string_view nonce);
// The page that says a page was queued.
std::string SentPage(const Sent& sent, std::string_view nonce);

// Text escaped for HTML content and attribute values.
std::string HtmlEscape(std::string_view s);

// The answer to a request for /send, /sent or /sent/confirm (path), its
// token checked as every other request's.
HttpReply AnswerSend(SendQueue& queue, std::string_view token, std::string_view path,
                     const HttpRequest& req);

}  // namespace renderer
