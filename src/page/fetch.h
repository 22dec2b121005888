// Getting pages: directly from a site (Fetch), through a rendering service
// (FetchVia) or through a browser on this device (FetchChromium).
#pragma once

#include <chrono>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

#include "net/client.h"
#include "page/page.h"

namespace page {

// Why a page could not be had. Site and Service carry the HTTP status
// (Error and ServiceError); the others come from the transport or from here.
struct FetchError {
  enum class Kind {
    Other,
    Site,
    Service,
    Timeout,
    NoSuchHost,
    Unreachable,
    Certificate,  // the site's certificate could not be verified
    Cancelled
  };
  Kind kind = Kind::Other;
  int Status = 0;  // Site, Service
  std::string Text;

  static FetchError Of(const Error& e) { return {Kind::Site, e.Status, e.Message()}; }
  static FetchError Of(const ServiceError& e) { return {Kind::Service, e.Status, e.Message()}; }
  static FetchError Of(const net::Error& e);
  static FetchError Plain(std::string text) { return {Kind::Other, 0, std::move(text)}; }
  [[nodiscard]] const std::string& Message() const { return Text; }
};

// The user-agent the tablet program sends unless told otherwise.
inline constexpr std::string_view kDefaultUserAgent =
    "Mozilla/5.0 (X11; Linux aarch64) Tolvane/1.6 (reMarkable e-ink reader; no JavaScript)";
// The address prefix of pages obtained through a full browser.
inline constexpr std::string_view kViaPrefix = "reader-via:";

inline constexpr size_t kPlainTextLimit = 1'048'576;
inline constexpr size_t kHtmlLimit = 6'291'456;
inline constexpr int kMaxRequests = 4;
inline constexpr size_t kServiceLimit = 8'388'608;
inline constexpr std::string_view kAccept =
    "text/html,application/xhtml+xml,text/plain;q=0.8,image/*;q=0.5";

// Loads one page, following a meta refresh or an AMP version of a page with
// almost no text (four requests at most). With whole, both of its views are
// made at once (FromHtml's whole: a page to be kept as a saved copy).
std::expected<Page, FetchError> Fetch(std::stop_token stop, const net::Client& client,
                                      const std::string& address, const std::string& userAgent,
                                      bool whole = false);

// The page a service rendered: GET serviceAddress, any status but 200 is a
// ServiceError; the body (8 MiB at most) goes to Rendered.
std::expected<Page, FetchError> FetchVia(std::stop_token stop, const net::Client& client,
                                         const std::string& serviceAddress,
                                         const std::string& address, const std::string& userAgent,
                                         const std::string& prefix, const std::string& info);

inline constexpr std::chrono::milliseconds kChromiumDeadline{90'000};

// The page a browser on this device rendered, killed after the deadline.
std::expected<Page, FetchError> FetchChromium(
    std::stop_token stop, const std::string& chromium, const std::string& profile,
    const std::string& address, const std::string& prefix,
    std::chrono::milliseconds deadline = kChromiumDeadline);

// A rendered reply (HTML, or plain text with an optional "Title: " paragraph) as a page.
std::expected<Page, FetchError> Rendered(std::string_view body, const std::string& address,
                                         const std::string& prefix, const std::string& info);

}  // namespace page
