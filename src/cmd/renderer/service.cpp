#include "cmd/renderer/service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "page/url.h"
#include "proc/run.h"

namespace renderer {
namespace {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

}  // namespace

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

std::string MakeToken() {
  unsigned char bytes[12];
  if (::getentropy(bytes, sizeof bytes) != 0) {
    // The secure source is part of the system; without it no token can be trusted.
    std::perror("getentropy");
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::filesystem::path TokenPath() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::filesystem::path(kTokenFile);
  return std::filesystem::path(home) / kTokenFile;
}

std::string LoadToken(const std::filesystem::path& file) {
  if (std::ifstream in(file, std::ios::binary); in) {
    std::ostringstream content;
    content << in.rdbuf();
    std::string kept(trimSpace(content.str()));
    if (kept.size() >= kMinTokenLength) {
      // The token is a password: a file others may read is made the owner's alone.
      struct stat st {};
      if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        if (::chmod(file.c_str(), 0600) == 0) {
          Log("made " + file.string() + " readable by its owner only (it holds the token)");
        } else {
          Log("warning: others can read " + file.string() +
              ", which holds the token, and it cannot be changed: " + std::strerror(errno));
        }
      }
      return kept;
    }
  }
  std::string token = MakeToken();
  // Written whole with owner-only permissions from the start.
  std::FILE* f = nullptr;
  std::error_code ec;
  std::filesystem::remove(file.string() + ".tmp", ec);
  if (int fd =
          ::open((file.string() + ".tmp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      fd >= 0) {
    f = ::fdopen(fd, "w");
    if (f == nullptr) ::close(fd);
  }
  if (f != nullptr) {
    bool ok = std::fputs((token + "\n").c_str(), f) >= 0;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
      std::filesystem::rename(file.string() + ".tmp", file, ec);
    }
  }
  return token;
}

bool TokenEquals(std::string_view got, std::string_view want) {
  if (got.size() != want.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    diff |= static_cast<unsigned char>(got[i] ^ want[i]);
  }
  return diff == 0;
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

std::string FormatDuration(std::chrono::nanoseconds d) {
  long long tenths = (d.count() + 50'000'000) / 100'000'000;
  long long h = tenths / 36000, m = tenths / 600 % 60, s = tenths / 10 % 60, t = tenths % 10;
  std::string out;
  if (h > 0) out += std::to_string(h) + "h";
  if (h > 0 || m > 0) out += std::to_string(m) + "m";
  out += std::to_string(s);
  if (t > 0) {
    out += '.';
    out += std::to_string(t);
  }
  return out + "s";
}

void Log(const std::string& line) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}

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

bool IsWebAddress(std::string_view url) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  for (size_t i = 0; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '%' && (i + 2 >= url.size() || !hex(url[i + 1]) || !hex(url[i + 2]))) return false;
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(c));
  if (scheme != "http" && scheme != "https") return false;
  if (url.substr(colon + 1, 2) != "//") return false;

  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    std::string inside(authority.substr(1, close - 1));
    inside = inside.substr(0, inside.find("%25"));  // a zone
    in6_addr a6;
    if (::inet_pton(AF_INET6, inside.c_str(), &a6) != 1) return false;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    size_t c = authority.find(':');
    if (c != std::string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
    }
    if (host.empty()) return false;
    // A name: letters, digits and the marks names may hold; escapes only
    // for bytes of an international name, as browsers read them.
    for (size_t i = 0; i < host.size(); ++i) {
      auto h = static_cast<unsigned char>(host[i]);
      if (h == '%') {
        if (i + 2 >= host.size() ||
            std::string_view("89abcdefABCDEF").find(host[i + 1]) == std::string_view::npos) {
          return false;
        }
        i += 2;
      } else if (h < 0x80 && !std::isalnum(h) &&
                 std::string_view("-._~!$&'()*+,;=").find(static_cast<char>(h)) ==
                     std::string_view::npos) {
        return false;
      }
    }
  }
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  return port.empty() || std::strtol(std::string(port).c_str(), nullptr, 10) <= 65535;
}

std::string QueryParam(std::string_view target, std::string_view key) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = target.substr(q + 1);
  return page::FormValue(query.substr(0, query.find('#')), key).value_or("");
}

namespace {

HttpReply errorReply(int status, const std::string& message) {
  return {status, "text/plain; charset=utf-8", message + "\n", {}};
}

}  // namespace

HttpReply Service::Answer(const HttpRequest& req, std::stop_token clientGone) {
  if (queue) {
    std::string_view path = std::string_view(req.target).substr(0, req.target.find_first_of("?#"));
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
  while (!lock.try_lock_for(std::chrono::milliseconds(200))) {
    if (clientGone.stop_requested()) return errorReply(502, "the browser could not load the page");
  }
  auto start = std::chrono::steady_clock::now();
  proc::RunOptions options;
  options.timeout = deadline;
  options.stop = clientGone;
  proc::RunResult run = proc::Run(browser, BrowserArgs(profile, url), options);
  auto elapsed = std::chrono::steady_clock::now() - start;
  if (run.end != proc::End::Ok && run.out.size() < kMinPageBytes) {
    auto seconds = std::chrono::round<std::chrono::seconds>(elapsed);
    Log(url + ": failed after " + FormatDuration(seconds) + ": " + run.error);
    return errorReply(502, "the browser could not load the page");
  }
  Log(url + ": " + std::to_string(run.out.size() / 1024) + " kB in " + FormatDuration(elapsed));
  return {200, "text/html; charset=utf-8", std::move(run.out), {}};
}

}  // namespace renderer
