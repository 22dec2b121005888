// The full-browser rescue: which pages offer it, the sentence that names
// the engines, and the ladder of engines.
#include "app/app.h"
#include "page/text.h"
#include "page/url.h"

namespace app {
namespace {

constexpr std::string_view kChromiumEngine = "in Chromium on this tablet (this can take a minute)";
constexpr std::string_view kRendererEngine = "on your computer's Tolvane renderer";
constexpr std::string_view kJinaEngine = "through the Jina Reader service, which sees the address";

}  // namespace

bool App::rescuable() const {
  if (cfg.Chromium.empty() && cfg.Renderer.empty() && cfg.Rescue.empty()) return false;
  return cur && cur->Article.empty() && !cur->URL.starts_with(page::kViaPrefix) &&
         cur->URL.starts_with("http") && page::WordCount(cur->Full) < kRescueBelowWords;
}

std::string App::engines() const {
  std::vector<std::string_view> names;
  if (!cfg.Chromium.empty()) names.push_back(kChromiumEngine);
  if (!cfg.Renderer.empty()) names.push_back(kRendererEngine);
  if (!cfg.Rescue.empty()) names.push_back(kJinaEngine);
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? ", and if that fails " : ", then ";
    out += names[i];
  }
  return out;
}

std::expected<page::Page, page::FetchError> App::render(std::stop_token ctx,
                                                        const std::string& address) const {
  const std::string prefix(page::kViaPrefix);
  std::optional<page::Page> fallback;
  std::optional<page::FetchError> firstError, unreachable;
  // A good page ends the ladder; a short one is kept in case nothing better
  // comes; only the first error is reported. An engine that could not reach
  // the site wins over a short page: offline, the saved copy is better than
  // what another engine made of nothing.
  auto take = [&](std::expected<page::Page, page::FetchError> got) {
    if (!got) {
      using Kind = page::FetchError::Kind;
      const Kind kind = got.error().kind;
      if (!unreachable && (kind == Kind::Unreachable || kind == Kind::NoSuchHost ||
                           kind == Kind::Timeout || kind == Kind::Certificate)) {
        unreachable = got.error();
      }
      if (!firstError) firstError = std::move(got.error());
      return false;
    }
    const bool good = got->Words() >= kRenderedWords;
    fallback = std::move(*got);
    return good;
  };
  if (!cfg.Chromium.empty() &&
      take(page::FetchChromium(ctx, cfg.Chromium, file("chromium-profile"), address, prefix))) {
    return std::move(*fallback);
  }
  if (!cfg.Renderer.empty()) {
    const std::string service = cfg.Renderer +
                                (cfg.Renderer.find('?') == std::string::npos ? "?" : "&") +
                                "url=" + page::QueryEscape(address);
    if (take(page::FetchVia(ctx, *cfg.Client, service, address, cfg.UA, prefix,
                            "via your computer's Chromium"))) {
      return std::move(*fallback);
    }
  }
  if (!cfg.Rescue.empty() && take(page::FetchVia(ctx, *cfg.Client, cfg.Rescue + address, address,
                                                 cfg.UA, prefix, "via Jina Reader"))) {
    return std::move(*fallback);
  }
  if (unreachable) return std::unexpected(std::move(*unreachable));
  if (fallback) return std::move(*fallback);
  if (firstError) return std::unexpected(std::move(*firstError));
  return std::unexpected(page::FetchError::Plain(
      "no full browser is set up, so Tolvane cannot show this page: put the address line of "
      "the renderer on your computer in renderer.txt, or start the reader with -chromium or "
      "-rescue"));
}

}  // namespace app
