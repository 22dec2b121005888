// pagedump: reduces an HTML file to a page and prints its reading view, or
// the whole page as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "dnsfix/dnsfix.h"
#include "net/client.h"
#include "page/charset.h"
#include "page/fetch.h"
#include "page/html.h"
#include "page/page.h"
#include "page/reduce.h"

namespace {

constexpr const char* kUsage =
    "usage: pagedump [--url ADDRESS] [--json] [--via SERVICE | --chromium PATH] SOURCE\n"
    "  Reduces SOURCE, an HTML file or an http(s) address, to a page and prints\n"
    "  its reading view.\n"
    "  --url ADDRESS   the address of a FILE (default https://example.com/)\n"
    "  --json          print the whole page as one JSON object\n"
    "  --via SERVICE   get the page through the rendering service at SERVICE\n"
    "  --chromium PATH get the page through the browser at PATH\n"
    "  Environment: READER_DNS (name servers, or \"system\").\n";

using Json = nlohmann::ordered_json;

Json blockJson(const page::Block& b) {
  Json links = Json::array();
  for (const auto& r : b.Links) links.push_back({r.Start, r.End, r.Link});
  Json form = nullptr;
  if (b.Form) {
    Json hidden = Json::array();
    for (const auto& [name, value] : b.Form->Hidden) hidden.push_back({name, value});
    form = Json{{"action", b.Form->Action},
                {"field", b.Form->Field},
                {"label", b.Form->Label},
                {"hidden", hidden}};
  }
  return Json{{"kind", b.Kind},   {"level", b.Level}, {"text", b.Text}, {"links", links},
              {"image", b.Image}, {"link", b.Link},   {"form", form}};
}

Json pageJson(const page::Page& p) {
  auto blocks = [](const std::vector<page::Block>& bs) {
    Json out = Json::array();
    for (const auto& b : bs) out.push_back(blockJson(b));
    return out;
  };
  return Json{{"url", p.URL},
              {"title", p.Title},
              {"info", p.Info},
              {"links", p.Links},
              {"article", blocks(p.Article)},
              {"full", blocks(p.Full)}};
}

std::string blockLine(const page::Block& b) {
  switch (b.Kind) {
    case page::KindHeading:
      return std::string(static_cast<size_t>(std::max(b.Level, 1)), '#') + " " + b.Text;
    case page::KindImage:
      return "[picture: " + b.Image + "]";
    case page::KindForm:
      return "[form: " + b.Text + "]";
    default:
      return b.Text;
  }
}

// The whole file, or "-" for standard input.
std::expected<std::string, std::string> readFile(const std::string& path) {
  int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot open " + path + ": " + std::strerror(errno));
  std::string out;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = "cannot read " + path + ": " + std::strerror(errno);
      if (fd != STDIN_FILENO) ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string url = "https://example.com/";
  std::string file, via, chromium;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--url" && i + 1 < argc) {
      url = argv[++i];
    } else if (arg.starts_with("--url=")) {
      url = arg.substr(6);
    } else if (arg == "--via" && i + 1 < argc) {
      via = argv[++i];
    } else if (arg == "--chromium" && i + 1 < argc) {
      chromium = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg.starts_with("-") && arg != "-") {
      std::cerr << "pagedump: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else if (file.empty()) {
      file = arg;
    } else {
      std::cerr << "pagedump: more than one file given\n" << kUsage;
      return 2;
    }
  }
  if (file.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  page::Page p;
  if (file.starts_with("http://") || file.starts_with("https://")) {
    // Names and roots as the tablet program has them.
    dnsfix::Install();
    net::Client client;
    std::expected<page::Page, page::FetchError> got;
    std::string ua(page::kDefaultUserAgent);
    std::string prefix(page::kViaPrefix);
    if (!via.empty()) {
      got = page::FetchVia({}, client, via, file, ua, prefix, "via " + via);
    } else if (!chromium.empty()) {
      std::string profile = (std::filesystem::temp_directory_path() / "pagedump-XXXXXX").string();
      if (::mkdtemp(profile.data()) == nullptr) {
        std::cerr << "pagedump: cannot make a browser profile: " << std::strerror(errno) << "\n";
        return 1;
      }
      got = page::FetchChromium({}, chromium, profile, file, prefix);
      std::error_code ec;
      std::filesystem::remove_all(profile, ec);
    } else {
      got = page::Fetch({}, client, file, ua);
    }
    if (!got) {
      std::cerr << "pagedump: " << got.error().Message() << "\n";
      return 1;
    }
    p = std::move(*got);
  } else {
    auto html = readFile(file);
    if (!html) {
      std::cerr << "pagedump: " << html.error() << "\n";
      return 1;
    }
    // A file has no Content-Type: its bytes alone say how it is encoded.
    std::string text = page::Decode(*html, page::Sniff(*html, ""));
    page::Html doc = page::Html::Parse(std::move(text));
    p = page::Reduce(doc.Document(), url);
  }
  if (json) {
    std::cout << pageJson(p).dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  } else {
    for (const auto& b : p.Article.empty() ? p.Full : p.Article) std::cout << blockLine(b) << "\n";
  }
  return 0;
}
