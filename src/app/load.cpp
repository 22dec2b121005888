/*
 * Gets the page of an address, and puts a failed load into words for the reader. Fetch asks the
 * site itself, or hands an address that begins with page::kViaPrefix to Render, which tries the
 * configured engines one after another until one gives a good page. Either way the result becomes
 * a Load, its status taken from the page or from the error. standsIn sorts the errors twice: for
 * Load::unreachable, and in errorPage for the sentence on the saved copy. Fetch reads no saved
 * copy and leaves Load::copy at its default.
 */
#include "app/load.h"

#include <string_view>
#include <vector>

#include "page/text.h"
#include "page/url.h"

namespace app {
namespace {

// Parts of a sentence, with no capital or full stop, because Engines joins them.
constexpr std::string_view kChromiumEngine = "in Chromium on this tablet (this can take a minute)";
constexpr std::string_view kRendererEngine = "on your computer's Tolvane renderer";
constexpr std::string_view kJinaEngine = "through the Jina Reader service, which sees the address";
constexpr int kErrorStatus = 400;  // the first HTTP status that is an error

}  // namespace

bool standsIn(const page::FetchError& err) {
  using Kind = page::FetchError::Kind;
  // An error status from the site (Kind::Site) is not among these: the site was reached, so no
  // saved copy takes its place.
  return err.kind == Kind::NoSuchHost || err.kind == Kind::Timeout ||
         err.kind == Kind::Unreachable || err.kind == Kind::Certificate;
}

Load Loader::Fetch(std::stop_token ctx, const std::string& address, bool whole) const {
  Load out;
  // The engines get the address without the prefix, and whole has no effect on this way. After a
  // failure out.engine means nothing: it may name an engine whose short page was dropped.
  if (address.starts_with(page::kViaPrefix)) {
    out.got = Render(ctx, address.substr(page::kViaPrefix.size()), &out.engine);
  } else {
    out.got = page::Fetch(ctx, *client_, address, ua_, whole);
  }
  if (out.got) {
    out.status = out.got->Status;
  } else {
    out.status = out.got.error().Status;
    out.unreachable = standsIn(out.got.error());
  }
  return out;
}

std::string Loader::Engines() const {
  std::vector<std::string_view> names;
  // The order here has to stay that of the attempts in Render, since the sentence promises it.
  if (!chromium_.empty()) names.push_back(kChromiumEngine);
  if (!renderer_.empty()) names.push_back(kRendererEngine);
  if (!rescue_.empty()) names.push_back(kJinaEngine);
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names give "A, then B, and if that fails C", two give "A, and if that fails B", and
    // one stands alone.
    if (i > 0) out += i + 1 == names.size() ? ", and if that fails " : ", then ";
    out += names[i];
  }
  return out;
}

std::expected<page::Page, page::FetchError> Loader::Render(std::stop_token ctx,
                                                           const std::string& address,
                                                           Engine* by) const {
  const std::string prefix(page::kViaPrefix);
  std::optional<page::Page> fallback;
  // Kept apart because the first error may be of another kind: when Chromium fails otherwise and
  // the renderer then times out, the timeout is still found.
  std::optional<page::FetchError> firstError, unreachable;
  // A good page ends the ladder; a short one is kept in case nothing better
  // comes; only the first error is reported. An engine that could not reach
  // the site wins over a short page: offline, the saved copy is better than
  // what another engine made of nothing.
  Engine engine = Engine::Site;
  // True only for a good page, which then lies in fallback for the caller to move out. False means
  // go on to the next engine, whether this one failed or gave a short page.
  auto take = [&](std::expected<page::Page, page::FetchError> got, Engine from) {
    if (!got) {
      using Kind = page::FetchError::Kind;
      const Kind kind = got.error().kind;
      if (!unreachable && (kind == Kind::Unreachable || kind == Kind::NoSuchHost ||
                           kind == Kind::Timeout || kind == Kind::Certificate)) {
        // Copied, not moved: the same error may be needed for firstError just below.
        unreachable = got.error();
      }
      if (!firstError) firstError = std::move(got.error());
      return false;
    }
    // Counted before the move on the next line empties got. With the limit at 60, a page of 59
    // words is kept but the next engine is still tried.
    const bool good = got->Words() >= kRenderedWords;
    fallback = std::move(*got);
    engine = from;
    if (by != nullptr) *by = from;
    return good;
  };
  if (!chromium_.empty() &&
      take(page::FetchChromium(ctx, chromium_, profile_, address, prefix), Engine::Chromium)) {
    return std::move(*fallback);
  }
  if (!renderer_.empty()) {
    // An address line that already has a query, say one ending in "?token=x", goes on with
    // "&url=", any other with "?url=". The escaping keeps an "&" or "#" of the page's address
    // inside that one parameter.
    const std::string service = renderer_ + (renderer_.find('?') == std::string::npos ? "?" : "&") +
                                "url=" + page::QueryEscape(address);
    if (take(page::FetchVia(ctx, *client_, service, address, ua_, prefix,
                            "via your computer's Chromium"),
             Engine::Renderer)) {
      return std::move(*fallback);
    }
  }
  // The address is appended unescaped and with nothing between, so rescue_ must bring its own
  // separator.
  if (!rescue_.empty() && take(page::FetchVia(ctx, *client_, rescue_ + address, address, ua_,
                                              prefix, "via Jina Reader"),
                               Engine::Service)) {
    return std::move(*fallback);
  }
  // Comes before the fallback on purpose: if Chromium times out and the renderer gives 20 words,
  // the timeout is returned, and Fetch then sets unreachable.
  if (unreachable) return std::unexpected(std::move(*unreachable));
  if (fallback) {
    if (by != nullptr) *by = engine;
    return std::move(*fallback);
  }
  if (firstError) return std::unexpected(std::move(*firstError));
  // Reached only when no engine is configured, since each one tried leaves a page or an error
  // behind.
  return std::unexpected(page::FetchError::Plain(
      "no full browser is set up, so Tolvane cannot show this page: put the address line of "
      "the renderer on your computer in renderer.txt, or start the reader with -chromium or "
      "-rescue"));
}

bool browserMayPass(int status) {
  // Status 0, a page without one, passes as well; 500 and 502 do not, though 503 does.
  return status < kErrorStatus || status == 401 || status == 403 || status == 429 || status == 503;
}

std::string answered(int status) {
  if (status < kErrorStatus) return {};
  std::string_view what;
  switch (status) {
    case 401:
      what = "the page needs a login";
      break;
    case 403:
      what = "it refused to give the page";
      break;
    case 404:
      what = "the page was not found";
      break;
    case 410:
      what = "the page is gone for good";
      break;
    case 429:
      what = "too many requests; try again in a minute";
      break;
    case 451:
      what = "the page is withheld for legal reasons";
      break;
    case 503:
      what = "the site is not available at the moment";
      break;
    default:
      // The rest go by class: 418 reads as a refusal, 502 as the site's failure.
      what = status < 500 ? "it would not give the page" : "the site failed to make the page";
  }
  return "The site answered " + std::to_string(status) + ": " + std::string(what) + ".";
}

std::string explain(const page::FetchError& err) {
  using Kind = page::FetchError::Kind;
  const std::string status = std::to_string(err.Status);
  // Service, Site and Timeout are answered inside the switch; the other kinds go on to the tests
  // below, where the error's text is looked at before its kind.
  switch (err.kind) {
    case Kind::Service:
      if (err.Status == 402 || err.Status == 429) {
        return "The page renderer is busy (Jina Reader's free limit may have been reached). Try "
               "again in a while.";
      }
      if (err.Status == 403 || err.Status == 451) {
        return "The page renderer could not open this page (HTTP " + status +
               "). Some sites block it.";
      }
      return "The page renderer could not open this page (HTTP " + status +
             "). If it is the renderer on your computer, check that it is running and that the "
             "token in renderer.txt matches.";
    case Kind::Site:
      if (err.Status == 403) {
        return "The site refused the request (HTTP 403). Some sites turn away readers that do "
               "not run JavaScript.";
      }
      if (err.Status == 404) return "The site says this page does not exist (HTTP 404).";
      if (err.Status == 429) {
        return "The site says too many requests (HTTP 429). Try again in a minute.";
      }
      return "The site answered with an error (HTTP " + status + ").";
    case Kind::Timeout:
      return "The site took too long to answer.";
    default:
      break;
  }
  // The fetcher's own sentence ("this is a ... file, which Tolvane cannot show").
  if (err.Text.find("cannot show") != std::string::npos) {
    // Shown as a sentence: "this is a ..." becomes "This is a ..." with a full stop added, so the
    // text must come without one. Render's message for no engines holds the words "cannot show"
    // too.
    std::string s = err.Text;
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    return s + ".";
  }
  if (err.kind == Kind::NoSuchHost) {
    return "No site was found at this address. Check the spelling, and that Wi-Fi is on.";
  }
  // The transport's own words ("Failed to connect ... after 0 ms") say
  // nothing more to a reader.
  if (err.kind == Kind::Unreachable)
    return "The page could not be reached. Check that Wi-Fi is on.";
  // Certificate errors end here as well; the text in brackets is what tells them from the others.
  return "The page could not be reached. Check that Wi-Fi is on. (" + err.Text + ")";
}

std::shared_ptr<const page::Page> errorPage(const std::string& address, const page::FetchError& err,
                                            const CopyFault& copy) {
  page::Page p;
  p.URL = address;
  p.Title = "Could not open the page";
  // The site's answer, for what the page offers (the full browser).
  if (err.kind == page::FetchError::Kind::Site) p.Status = err.Status;
  // Only the address shown loses the prefix; p.URL keeps it, and with it the way the page was
  // asked for.
  std::string_view shown = address;
  if (shown.starts_with(page::kViaPrefix)) shown.remove_prefix(page::kViaPrefix.size());
  p.Full = {
      page::TextBlock(page::KindHeading, 1, "Could not open this page"),
      page::TextBlock(page::KindPara, 0, explain(err)),
  };
  // A saved copy would have stood in: why none did.
  if (standsIn(err)) p.Full.push_back(page::TextBlock(page::KindPara, 0, told(copy)));
  // Added after the test above, so that the sentence on the copy stands right under the
  // explanation.
  p.Full.push_back(page::TextBlock(page::KindQuote, 0, std::string(shown)));
  p.Full.push_back(page::TextBlock(page::KindPara, 0, "RELOAD tries again. < goes back."));
  return std::make_shared<const page::Page>(std::move(p));
}

}  // namespace app
