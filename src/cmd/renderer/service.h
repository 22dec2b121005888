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
#include "cmd/renderer/log.h"
#include "cmd/renderer/query.h"
#include "cmd/renderer/send.h"
#include "cmd/renderer/token.h"

namespace renderer {

inline constexpr int kDefaultPort = 8723;
inline constexpr size_t kMinPageBytes = 200;  // output of a failed run still worth serving

// The browsers looked for, in order, on the system this program is built for.
std::vector<std::string> CandidateBrowsers();
// The first candidate that exists; empty when none does.
std::string FindBrowser();

// The non-loopback IPv4 addresses of the machine's interfaces, in the order
// the system reports them.
std::vector<std::string> LocalAddresses();

// The browser's arguments for one page.
std::vector<std::string> BrowserArgs(const std::string& profile, const std::string& url);

// The largest highlights file taken: a body over it is refused unread.
inline constexpr size_t kMaxHighlightsBody = 4 << 20;

struct Service {
  std::string browser;
  std::string token;
  std::string profile;
  std::chrono::milliseconds deadline{60000};
  std::timed_mutex renderLock;  // one browser run at a time
  // The pages sent to the tablet; without it /send and the like are pages
  // to render like any other path.
  std::optional<SendQueue> queue;
  // The highlights the tablet sent last (its highlights.md), for a notes
  // folder on this computer: POST /highlights.md keeps them, GET gives
  // them back, both with the token. Kept while the service runs; the
  // tablet sends them again at each REFRESH.
  std::mutex highlightsLock;
  std::optional<std::string> highlights;

  // Answers one request: /highlights.md as above; /send, /sent and
  // /sent/confirm by the queue, every
  // other path and method with a rendered page. A client that goes away
  // stops its browser run, or its wait for one.
  HttpReply Answer(const HttpRequest& req, std::stop_token clientGone);
  // The limits the service is served with: base's, but that the tablet's
  // highlights, sent with the token, may be as large as kMaxHighlightsBody;
  // any other body, or one without the token, stays within base's maxBody.
  [[nodiscard]] HttpLimits Limits(HttpLimits base = {}) const;
};

}  // namespace renderer
