// The desktop renderer: an HTTP service that loads a page in a headless
// Chrome-family browser and answers with the rendered document, guarded by a
// token that the tablet carries in its address line.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/renderer/http.h"
#include "cmd/renderer/send.h"

namespace renderer {

inline constexpr std::string_view kTokenFile = ".reader-renderer-token";
inline constexpr int kDefaultPort = 8723;
inline constexpr size_t kMinTokenLength = 16;
inline constexpr size_t kMinPageBytes = 200;  // output of a failed run still worth serving

// The browsers looked for, in order, on the system this program is built for.
std::vector<std::string> CandidateBrowsers();
// The first candidate that exists; empty when none does.
std::string FindBrowser();

// The token kept in file (trimmed, when 16 characters or longer), or a fresh
// one, which is then written to file with mode 0600 (a failed write is
// ignored: the fresh token is used all the same).
std::string LoadToken(const std::filesystem::path& file);
// 24 lowercase hex digits from 12 bytes of the system's secure random source.
std::string MakeToken();
// The token file: in the home directory, or the working directory without one.
std::filesystem::path TokenPath();

// Equal length and equal bytes; the time taken does not depend on where the
// first difference lies.
bool TokenEquals(std::string_view got, std::string_view want);

// The non-loopback IPv4 addresses of the machine's interfaces, in the order
// the system reports them.
std::vector<std::string> LocalAddresses();

// "12.3s", "1m5s", "2h0m1s": hours, minutes and seconds with tenths.
std::string FormatDuration(std::chrono::nanoseconds d);

// One line on standard error, prefixed with the local date and time.
void Log(const std::string& line);

// The browser's arguments for one page.
std::vector<std::string> BrowserArgs(const std::string& profile, const std::string& url);

// Whether a query parameter is a whole http or https address: a host that
// is a name or a bracketed IPv6 address, a numeric port, well-formed
// escapes, no control characters.
bool IsWebAddress(std::string_view url);

// The first value of a query parameter, decoded as a form sends it.
std::string QueryParam(std::string_view target, std::string_view key);

struct Service {
  std::string browser;
  std::string token;
  std::string profile;
  std::chrono::milliseconds deadline{60000};
  std::timed_mutex renderLock;  // one browser run at a time
  // The pages sent to the tablet; without it /send and the like are pages
  // to render like any other path.
  std::optional<SendQueue> queue;

  // Answers one request: /send, /sent and /sent/confirm by the queue, every
  // other path and method with a rendered page. A client that goes away
  // stops its browser run, or its wait for one.
  HttpReply Answer(const HttpRequest& req, std::stop_token clientGone);
};

}  // namespace renderer
