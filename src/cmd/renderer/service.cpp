/*
 * Turns one HTTP request into one reply, chosen by path: highlights come from memory, sent pages
 * go through the queue, and the rest becomes a browser run whose printed DOM is the body. Limits
 * looks at a request's head to decide how large its body may be, so it has to recognise the
 * highlights path and token just as Answer does. Answer checks token and address before it waits
 * for the render lock. Highlights and renders have separate locks, so a slow page does not hold up
 * the highlights.
 */
#include "cmd/renderer/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "page/text.h"
#include "page/url.h"
#include "proc/run.h"

namespace renderer {
std::vector<std::string> CandidateBrowsers() {
#if defined(__APPLE__)
  return {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome",
          "/Applications/Chromium.app/Contents/MacOS/Chromium",
          "/Applications/Microsoft Edge.app/Contents/MacOS/Microsoft Edge",
          "/Applications/Brave Browser.app/Contents/MacOS/Brave Browser"};
#elif defined(_WIN32)
  return {R"(C:\Program Files\Google\Chrome\Application\chrome.exe)",
          R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)"};
#else
  return {"/usr/bin/google-chrome", "/usr/bin/chromium", "/usr/bin/chromium-browser",
          "/snap/bin/chromium"};
#endif
}

std::string FindBrowser() {
  for (const auto& path : CandidateBrowsers()) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
  }
  return {};
}

std::vector<std::string> LocalAddresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, ::freeifaddrs);
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr) continue;
    in_addr v4{};
    if (a->ifa_addr->sa_family == AF_INET) {
      v4 = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      const in6_addr& v6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr;
      if (!IN6_IS_ADDR_V4MAPPED(&v6)) continue;
      std::memcpy(&v4, v6.s6_addr + 12, 4);
    } else {
      continue;
    }
    if ((ntohl(v4.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr) out.emplace_back(text);
  }
  return out;
}

// --dump-dom prints the document to standard output, which Answer returns as the page. The address
// goes last, as the one argument that is not a switch.
std::vector<std::string> BrowserArgs(const std::string& profile, const std::string& url) {
  return {"--headless=new",
          "--disable-gpu",
          "--no-first-run",
          "--mute-audio",
          "--hide-scrollbars",
          "--blink-settings=imagesEnabled=false",
          "--user-data-dir=" + profile,
          "--virtual-time-budget=10000",
          "--window-size=1080,1440",
          "--dump-dom",
          url};
}

namespace {

HttpReply errorReply(int status, const std::string& message) {
  return {status, "text/plain; charset=utf-8", message + "\n", {}};
}

}  // namespace

HttpLimits Service::Limits(HttpLimits base) const {
  const size_t most = base.maxBody;
  // The callback keeps this, so the Service must outlive the limits returned and stay where it is;
  // most is copied because base itself is handed back.
  base.bodyLimit = [this, most](const HttpRequest& head) {
    const std::string_view path =
        std::string_view(head.target).substr(0, head.target.find_first_of("?#"));
    const bool highlights =
        path == "/highlights.md" && TokenEquals(QueryParam(head.target, "token"), token);
    // The larger of the two, so a base of 1 MiB rises to 4 MiB here while a base of 8 MiB is not
    // lowered.
    return highlights ? std::max(most, kMaxHighlightsBody) : most;
  };
  return base;
}

HttpReply Service::Answer(const HttpRequest& req, std::stop_token clientGone) {
  // Without a query or fragment find_first_of gives npos, and substr then takes the whole target.
  const std::string_view path =
      std::string_view(req.target).substr(0, req.target.find_first_of("?#"));
  if (path == "/highlights.md") {
    if (!TokenEquals(QueryParam(req.target, "token"), token)) {
      return errorReply(403, "wrong or missing token");
    }
    // Held until the reply is built, so a GET copies the text whole even while another request
    // replaces it.
    std::lock_guard lock(highlightsLock);
    if (req.method == "POST" || req.method == "PUT") {
      // Checked before the assignment, so a refused body leaves the highlights kept earlier in
      // place.
      if (!page::ValidUtf8(req.body)) return errorReply(400, "the highlights must be UTF-8 text");
      highlights = req.body;
      Log("highlights from the tablet: " + std::to_string(req.body.size()) + " bytes");
      return {200, "text/plain; charset=utf-8", "kept\n", {}};
    }
    if (req.method != "GET" && req.method != "HEAD") return errorReply(405, "GET or POST");
    if (!highlights)
      return errorReply(
          404,
          "the tablet has not sent its highlights yet (REFRESH on its home screen sends them)");
    return {200, "text/markdown; charset=utf-8", *highlights, {}};
  }
  if (queue) {
    if (path == "/send" || path == "/sent" || path == "/sent/confirm") {
      return AnswerSend(*queue, token, path, req);
    }
  }
  // Both checks come before any wait: a rejected request is answered at once.
  std::string url = QueryParam(req.target, "url");
  if (!TokenEquals(QueryParam(req.target, "token"), token)) {
    return errorReply(403, "wrong or missing token");
  }
  if (!IsWebAddress(url)) return errorReply(400, "url must be an http or https address");

  std::unique_lock lock(renderLock, std::defer_lock);
  // Waiting in slices of 200 ms lets a request whose client has gone leave the line soon, without
  // ever starting a browser.
  while (!lock.try_lock_for(std::chrono::milliseconds(200))) {
    if (clientGone.stop_requested()) return errorReply(502, "the browser could not load the page");
  }
  auto start = std::chrono::steady_clock::now();
  proc::RunOptions options;
  options.timeout = deadline;
  options.stop = clientGone;
  proc::RunResult run = proc::Run(browser, BrowserArgs(profile, url), options);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // A failed run, such as one past its deadline, is still served if it printed at least
  // kMinPageBytes: 5000 bytes go out, 150 bytes give a 502. A run that ended well is served
  // whatever its size.
  if (run.end != proc::End::Ok && run.out.size() < kMinPageBytes) {
    auto seconds = std::chrono::round<std::chrono::seconds>(elapsed);
    Log(url + ": failed after " + FormatDuration(seconds) + ": " + run.error);
    return errorReply(502, "the browser could not load the page");
  }
  Log(url + ": " + std::to_string(run.out.size() / 1024) + " kB in " + FormatDuration(elapsed));
  return {200, "text/html; charset=utf-8", std::move(run.out), {}};
}

}  // namespace renderer
