#include <chrono>

#include "page/fetch.h"
#include "page/reduce.h"
#include "page/text.h"
#include "page/url.h"
#include "proc/run.h"

namespace page {
namespace {

constexpr size_t kMinPageBytes = 200;  // output of a failed run still worth reading
constexpr std::string_view kChromiumInfo = "via Chromium on this tablet";

}  // namespace

std::expected<Page, FetchError> Rendered(std::string_view body, const std::string& address,
                                         const std::string& prefix, const std::string& info) {
  auto url = Url::Parse(address);
  if (!url) return std::unexpected(FetchError::Plain("parse \"" + address + "\": not an address"));
  std::string_view text = Trim(body);
  Page p;
  if (text.starts_with("<")) {
    // A browser serialises its DOM as UTF-8, whatever the page declared.
    p = FromHtml(std::string(text), "text/html; charset=utf-8", address);
  } else {
    p.Title = std::string(url->HostPort());
    const std::string host = p.Title;
    for (auto& para : Paragraphs(text)) {
      if (para.starts_with("Title: ") && p.Title == host) {
        p.Title = para.substr(7);
      } else {
        p.Full.push_back(TextBlock(KindPara, 0, std::move(para)));
      }
    }
  }
  p.URL = prefix + address;
  p.Info = info + ", " + std::to_string((body.size() + 512) / 1024) + " kB";
  p.Status = 200;  // what the browser made; the site's own status is not known
  return p;
}

std::expected<Page, FetchError> FetchVia(std::stop_token stop, const net::Client& client,
                                         const std::string& serviceAddress,
                                         const std::string& address, const std::string& userAgent,
                                         const std::string& prefix, const std::string& info) {
  net::Request req;
  req.URL = serviceAddress;
  req.Headers = {{"User-Agent", userAgent},
                 {"Accept", "text/html,text/plain;q=0.8"},
                 {"X-Return-Format", "html"},
                 {"X-Respond-With", "html"}};
  req.SecretQuery = true;  // the renderer's token
  // Only an answer of 200 is read; any other ends the transfer at its headers.
  req.BodyLimit = [](int status, std::string_view) { return status == 200 ? kServiceLimit : 0; };
  auto res = client.Get(req, stop);
  if (!res) return std::unexpected(FetchError::Of(res.error()));
  if (res->Status != 200) return std::unexpected(FetchError::Of(ServiceError{res->Status}));
  if (res->BodyError) return std::unexpected(FetchError::Of(*res->BodyError));
  return Rendered(res->Body, address, prefix, info);
}

std::expected<Page, FetchError> FetchChromium(std::stop_token stop, const std::string& chromium,
                                              const std::string& profile,
                                              const std::string& address, const std::string& prefix,
                                              std::chrono::milliseconds deadline) {
  // The address is the browser's last argument: only a web address may go
  // there, so that a hand-edited one can never become a browser option.
  if (auto u = Url::Parse(address); !u || !u->IsHttp()) {
    return std::unexpected(FetchError::Plain(
        "Chromium can only load http and https addresses, not \"" + address + "\""));
  }
  const std::vector<std::string> args = {
      "--headless=new",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-dev-shm-usage",
      "--no-first-run",
      "--mute-audio",
      "--hide-scrollbars",
      "--blink-settings=imagesEnabled=false",
      "--user-data-dir=" + profile,
      "--virtual-time-budget=15000",
      "--timeout=60000",
      "--window-size=1080,1440",
      "--dump-dom",
      address,
  };
  proc::RunOptions options;
  options.timeout = deadline;
  options.stop = stop;
  options.captureStderr = true;
  proc::RunResult run = proc::Run(chromium, args, options);
  // Without the network headless Chromium ends well having printed nothing
  // (it logs ERR_INTERNET_DISCONNECTED): the site was not reached.
  if (run.end == proc::End::Ok && Trim(run.out).empty()) {
    return std::unexpected(FetchError{FetchError::Kind::Unreachable, 0,
                                      "Chromium printed nothing: the site could not be reached"});
  }
  if (run.end != proc::End::Ok && run.out.size() < kMinPageBytes) {
    if (run.end == proc::End::Deadline) {
      // A plain error: its own words are what the user reads, not those of a
      // site that took too long.
      return std::unexpected(FetchError::Plain("Chromium took too long to load the page"));
    }
    if (run.end == proc::End::Stopped) {
      return std::unexpected(FetchError{FetchError::Kind::Cancelled, 0, "Chromium was stopped"});
    }
    std::string_view err = Trim(run.errOut);
    size_t nl = err.rfind('\n');
    std::string_view last = nl == std::string_view::npos ? err : err.substr(nl + 1);
    return std::unexpected(FetchError::Plain("Chromium could not load the page: " + run.error +
                                             " " + std::string(last)));
  }
  return Rendered(run.out, address, prefix, std::string(kChromiumInfo));
}

}  // namespace page
