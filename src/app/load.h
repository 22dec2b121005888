// Loading a page: from the site, or through a full browser (Chromium on the
// tablet, the renderer on the user's computer, an outside reading service),
// and what the App is told of how it ended.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/config.h"
#include "app/stores/copies.h"
#include "page/fetch.h"
#include "page/page.h"

namespace app {

inline constexpr int kRescueBelowWords =
    page::kThinPageWords;                  // a full view this short offers the full browser
inline constexpr int kRenderedWords = 60;  // a rendered page this long is a good one

// What made a page.
enum class Engine {
  Site,      // the site, fetched here
  Chromium,  // Chromium on the tablet
  Renderer,  // the renderer on the user's computer
  Service,   // the outside reading service
};

// Whether a page came with a status its site sends a page as it meant it
// (2xx): only such a page becomes a recent page, has its place kept and
// replaces its saved copy. A 503 "down for maintenance", a consent wall or
// a captive portal's page is shown, and forgotten.
[[nodiscard]] inline bool sentAsMeant(int status) {
  return status >= 200 && status < 300;
}

// How a load ended.
struct Load {
  std::expected<page::Page, page::FetchError> got;
  Engine engine = Engine::Site;
  int status = 0;            // the HTTP status the page came with; 0 when none
  bool unreachable = false;  // the site could not be reached, or not safely
  // The saved copy of the address, read (without the App's lock) when the
  // site could not be reached: what is shown in the page's place, or why
  // there is none.
  std::expected<Copy, CopyFault> copy = std::unexpected(CopyFault{});

  // A page came, sent as its site meant it.
  [[nodiscard]] bool Good() const { return got && sentAsMeant(status); }
};

// Whether a failed load is one a saved copy stands in for: the site could
// not be reached, or not safely (a certificate that cannot be verified: a
// captive portal, a self-signed certificate).
[[nodiscard]] bool standsIn(const page::FetchError& err);

// Whether a full browser may get past the status a page came with: any
// status below 400, and the refusals a browser is often let past (a login,
// a bot check, a site busy or down for a while). Not a page that is not
// there (404, 410) nor a site's own failure.
[[nodiscard]] bool browserMayPass(int status);
// What a page that came with an error status (400 and above) says of it
// ("The site answered 404: the page was not found."); empty below 400.
[[nodiscard]] std::string answered(int status);

// The sentence an error page gives for a failed load.
[[nodiscard]] std::string explain(const page::FetchError& err);
// The page shown for a failed load; for a site out of reach, with what
// became of its saved copy (none, by default).
[[nodiscard]] std::shared_ptr<const page::Page> errorPage(const std::string& address,
                                                          const page::FetchError& err,
                                                          const CopyFault& copy = {});

// Loads pages as the configuration says; used from background tasks, it
// holds nothing that changes.
class Loader {
 public:
  Loader() = default;
  // profile: Chromium's profile folder.
  Loader(const Config& cfg, std::string profile)
      : client_(cfg.Client),
        ua_(cfg.UA),
        chromium_(cfg.Chromium),
        renderer_(cfg.Renderer),
        rescue_(cfg.Rescue),
        profile_(std::move(profile)) {}

  // Loads an address: from the site, or through the full browsers for an
  // address with page::kViaPrefix. Runs without any lock. With whole, a
  // page from the site has both its views made at once: one fetched to be
  // kept as a saved copy, which would otherwise be parsed again for it.
  [[nodiscard]] Load Fetch(std::stop_token ctx, const std::string& address,
                           bool whole = false) const;
  // Whether a full browser is set up.
  [[nodiscard]] bool HasEngines() const {
    return !chromium_.empty() || !renderer_.empty() || !rescue_.empty();
  }
  // The sentence that names the full browsers, in the order they are tried.
  [[nodiscard]] std::string Engines() const;
  // The page through the first engine that gives a good one (kRenderedWords
  // words); else the last short page; else the first error. by: the engine
  // that made the page.
  [[nodiscard]] std::expected<page::Page, page::FetchError> Render(std::stop_token ctx,
                                                                   const std::string& address,
                                                                   Engine* by = nullptr) const;

 private:
  std::shared_ptr<const net::Client> client_;
  std::string ua_, chromium_, renderer_, rescue_, profile_;
};

}  // namespace app
