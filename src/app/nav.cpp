// Navigation: typed text to an address, the background load with its
// generation, the page cache, the history, page turning and error pages.
#include <arpa/inet.h>
#include <malloc.h>

#include <algorithm>

#include "app/app.h"
#include "app/defaults.h"
#include "app/files.h"
#include "page/text.h"
#include "page/url.h"

namespace app {
namespace {

// The host of "host:port" or "[v6]:port"; nothing when there is no port.
std::optional<std::string_view> splitHost(std::string_view hostPort) {
  if (hostPort.starts_with('[')) {
    size_t close = hostPort.find(']');
    if (close == std::string_view::npos || close + 1 >= hostPort.size() ||
        hostPort[close + 1] != ':') {
      return std::nullopt;
    }
    return hostPort.substr(1, close - 1);
  }
  size_t colon = hostPort.find(':');
  if (colon == std::string_view::npos || hostPort.find(':', colon + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return hostPort.substr(0, colon);
}

bool isIP(std::string_view host) {
  std::string h(host);
  in_addr a4;
  in6_addr a6;
  return inet_pton(AF_INET, h.c_str(), &a4) == 1 || inet_pton(AF_INET6, h.c_str(), &a6) == 1;
}

// Only a page the site sent as it meant it (2xx) is a recent page, has its
// place kept and replaces the saved copy: a 503 "down for maintenance", a
// consent wall or a captive portal's page is shown, and forgotten.
bool good(const page::Page& p) {
  return p.Status >= 200 && p.Status < 300;
}

constexpr int kAlmostEmptyBlocks = 3;
constexpr int kAlmostEmptyWords = 60;

}  // namespace

std::string searchFor(std::string_view search, std::string_view words) {
  std::string out(search);
  if (size_t at = out.find("%s"); at != std::string::npos) {
    out.replace(at, 2, page::QueryEscape(words));
  }
  return out;
}

std::string ToURL(std::string_view text, std::string_view search) {
  std::string_view s = page::Trim(text);
  if (s.find("://") != std::string_view::npos) return std::string(s);
  std::string_view hostPart = s.substr(0, s.find_first_of("/?"));
  std::string_view host = splitHost(hostPart).value_or(hostPart);
  const bool address = s.find(' ') == std::string_view::npos &&
                       (hostPart.find('.') != std::string_view::npos || host == "localhost");
  if (!address) return searchFor(search, s);
  return (host == "localhost" || isIP(host) ? "http://" : "https://") + std::string(s);
}

std::string App::detour(const std::string& address) const {
  auto u = page::Url::Parse(address);
  if (!u) return address;
  std::string host = page::Lower(u->Host());
  if (host.starts_with("www.")) host.erase(0, 4);
  const bool engine = host == kDetourDomain || host.starts_with(std::string(kDetourEngine) + ".");
  if (!engine || u->Path() != "/search") return address;
  auto q = u->QueryValue("q");
  if (!q || q->empty()) return address;
  return searchFor(cfg.Search, *q);
}

void App::load(std::stop_token ctx, std::string address, Opening how, bool force) {
  operation op(*this);
  address = detour(address);
  const uint64_t g = ++gen;
  scr = screenPage;
  note.clear();
  fromCopy = false;
  if (how.resume && !how.at) how.at = places.Get(address);
  if (address == kClippingsAddress) {
    loading = false;
    show(ctx, clipsPage(), std::move(how), false);
    return;
  }
  if (auto kept = pageCache.Get(address); kept && !force) {
    loading = false;
    const bool ok = good(*kept);
    show(ctx, std::move(kept), std::move(how), ok);
    return;
  }
  loading = true;
  ask(Refresh::Frame);
  const bool started = wg.Go([this, ctx, g, address, how] {
    {
      auto got = fetch(ctx, address);
      // The copy is read here, without the lock: the screen never waits
      // for a large file.
      std::optional<Copy> copy;
      if (!got && standsIn(got.error())) copy = savedCopy(address);
      std::lock_guard lock(mu);
      operation op(*this);
      if (g == gen) loaded(ctx, g, address, std::move(got), how, std::move(copy));
    }
    // The parse of a large page leaves tens of megabytes free in this
    // thread's malloc arena; give them back rather than keep them for a
    // thread that will not come again.
    malloc_trim(0);
  });
  if (!started) {
    loaded(ctx, g, address, std::unexpected(page::FetchError::Plain("cannot start a task")), how);
  }
}

std::expected<page::Page, page::FetchError> App::fetch(std::stop_token ctx,
                                                       const std::string& address) const {
  if (address.starts_with(page::kViaPrefix)) {
    return render(ctx, address.substr(page::kViaPrefix.size()));
  }
  return page::Fetch(ctx, *cfg.Client, address, cfg.UA);
}

bool App::standsIn(const page::FetchError& err) {
  using Kind = page::FetchError::Kind;
  // A certificate that cannot be verified (a captive portal, a self-signed
  // certificate) is no safe way to the site either.
  return err.kind == Kind::NoSuchHost || err.kind == Kind::Timeout ||
         err.kind == Kind::Unreachable || err.kind == Kind::Certificate;
}

void App::loaded(std::stop_token ctx, uint64_t, const std::string& address,
                 std::expected<page::Page, page::FetchError> got, const Opening& how,
                 std::optional<Copy> copy) {
  loading = false;
  if (!got) {
    // Without the network a saved copy stands in for the page.
    if (copy && standsIn(got.error())) {
      showCopy(ctx, std::move(*copy), how,
               got.error().kind == page::FetchError::Kind::Certificate
                   ? "the site's certificate could not be verified"
                   : "the page could not be reached");
      return;
    }
    show(ctx, errorPage(address, got.error()), how, false);
    return;
  }
  auto p = std::make_shared<const page::Page>(std::move(*got));
  pageCache.Put(address, p, cur);  // cur: the page on screen, the one before this
  const bool kept = good(*p);
  if (kept) {
    remember(*p);
    keepCopy(address, p);  // a recent page now
  }
  show(ctx, std::move(p), how, kept);
}

void App::show(std::stop_token ctx, std::shared_ptr<const page::Page> p, Opening how, bool sent) {
  operation op(*this);
  cur = std::move(p);
  this->sent = sent;
  // A page that redirected keeps its place under its own address.
  if (how.resume && !how.at) how.at = places.Get(cur->URL);
  ui::Place at;
  if (how.step) {
    full = how.step->full;
    at = how.step->at;
  } else {
    history.Push(cur->URL);
    full = how.at && how.at->full;
    if (how.at) at = how.at->at;
  }
  full = full || cur->Article.empty();
  docPage = 0;
  held.reset();
  rebuild();
  docPage = doc->PageOf(at);
  // Opened at a kept word, that word is the reading place, not the first
  // word of the screen page holding it.
  if (how.step || how.at) held = at;
  ask(Refresh::Turn);
  pictures(ctx);
}

const std::vector<page::Block>& App::blocks() const {
  static const std::vector<page::Block> none;
  if (!cur) return none;
  return full || cur->Article.empty() ? cur->Full : cur->Article;
}

std::optional<ui::Place> App::samePlace(ui::Place at, const std::vector<page::Block>& from,
                                        const std::vector<page::Block>& to) {
  if (at.block < 0 || at.block > int(from.size())) return std::nullopt;
  if (at.block == int(from.size())) return ui::Place{int(to.size()), 0};  // the closing note
  // The block of the same kind and text; the n-th such when the text repeats.
  const page::Block& b = from[size_t(at.block)];
  auto same = [&](const page::Block& o) { return o.Kind == b.Kind && o.Text == b.Text; };
  const auto n = std::count_if(from.begin(), from.begin() + at.block, same);
  std::ptrdiff_t seen = 0;
  for (size_t i = 0; i < to.size(); ++i) {
    if (same(to[i]) && seen++ == n) return ui::Place{int(i), at.at};
  }
  return std::nullopt;
}

void App::rebuild() {
  std::string closing;
  if (cur && !cur->Article.empty() && !full) {
    closing =
        "End of article. FULL PAGE shows everything on this page, including its menus and links.";
  } else if (cur && int(cur->Full.size()) < kAlmostEmptyBlocks && !cur->Info.empty() &&
             page::WordCount(cur->Full) < kAlmostEmptyWords) {
    closing =
        "Tolvane found almost no text on this page. Pages like this are usually built by "
        "JavaScript, which it does not run on its own. The site sent: " +
        cur->Info + ".";
  }
  if (rescuable()) {
    if (!closing.empty()) closing += " ";
    closing += "OPEN IN FULL BROWSER loads it with JavaScript, " + engines() + ".";
  }
  doc.reset();  // not held while its successor is built
  doc = std::make_shared<const ui::Doc>(r->NewDoc(
      blocks(), closing,
      ui::Setting{style, cur ? cur->Lang : std::string(), fromCopy ? r->NoteReserve() : 0}));
  // The note on lost letters belongs to the document it was made for.
  static constexpr std::string_view kLossy = "Some characters on this page cannot be shown.";
  if (doc->Lossy()) {
    note = kLossy;
  } else if (note == kLossy) {
    note.clear();
  }
  clearSelection();
}

ui::Place App::readingPlace() const {
  if (held) return *held;
  return doc ? doc->Anchor(docPage) : ui::Place{};
}

void App::relayout(ui::Place at) {
  rebuild();
  docPage = doc->PageOf(at);
  held = at;
}

void App::leave() {
  if (!cur || !doc) return;
  const ui::Place at = readingPlace();
  history.Leave(at, full);
  if (sent && places.Put({cur->URL, at, full}) && placesRead == Read::Whole) {
    // Written whole: a failure keeps the old file, and the place is tried
    // again with the next page left.
    (void)writeWhole(file("places.txt"), formatPlaces(places));
  }
}

void App::visit(std::stop_token ctx, const std::string& address, Opening how) {
  operation op(*this);
  leave();
  load(ctx, address, std::move(how), false);
}

void App::move(std::stop_token ctx, int delta) {
  operation op(*this);
  if (!history.CanMove(delta)) return;
  leave();
  const entry e = *history.Move(delta);
  load(ctx, e.url, Opening{.step = e}, false);
}

void App::turn(int delta) {
  operation op(*this);
  if (scr == screenHome) {
    const int next = homePage + delta;
    if (next < 0 || next >= homeLay.Pages) return;
    homePage = next;
  } else if (scr == screenPage && doc) {
    const int next = docPage + delta;
    if (next < 0 || next >= doc->Pages()) return;
    docPage = next;
    held.reset();
    clearSelection();
    note.clear();
  } else {
    return;
  }
  ask(Refresh::Turn);
}

std::string App::explain(const page::FetchError& err) {
  using Kind = page::FetchError::Kind;
  const std::string status = std::to_string(err.Status);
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
    std::string s = err.Text;
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    return s + ".";
  }
  if (err.kind == Kind::NoSuchHost) {
    return "No site was found at this address. Check the spelling, and that Wi-Fi is on.";
  }
  return "The page could not be reached. Check that Wi-Fi is on. (" + err.Text + ")";
}

std::shared_ptr<const page::Page> App::errorPage(const std::string& address,
                                                 const page::FetchError& err) {
  page::Page p;
  p.URL = address;
  p.Title = "Could not open the page";
  std::string_view shown = address;
  if (shown.starts_with(page::kViaPrefix)) shown.remove_prefix(page::kViaPrefix.size());
  p.Full = {
      page::TextBlock(page::KindHeading, 1, "Could not open this page"),
      page::TextBlock(page::KindPara, 0, explain(err)),
      page::TextBlock(page::KindQuote, 0, std::string(shown)),
      page::TextBlock(page::KindPara, 0, "RELOAD tries again. < goes back."),
  };
  return std::make_shared<const page::Page>(std::move(p));
}

}  // namespace app
