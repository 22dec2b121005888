#include "page/fetch.h"

#include "page/charset.h"
#include "page/reduce.h"
#include "page/text.h"
#include "page/url.h"

namespace page {
namespace {

constexpr int kRefreshBelow = 400;  // bytes of whole-page text
constexpr int kAmpBelow = 1500;     // bytes of whole-page text
constexpr int kErrorStatus = 400;

// The page's path, decoded, for pictures and plain text.
std::string pathTitle(const std::string& address) {
  auto u = Url::Parse(address);
  return u ? PercentDecode(u->Path()) : std::string();
}

// The types read as HTML; a missing type is taken for HTML too.
bool isMarkup(std::string_view media) {
  return media.empty() || media == "text/html" || media == "application/xhtml+xml" ||
         media == "application/xml" || media == "text/xml";
}

// The media types of feeds.
bool isFeedType(std::string_view media) {
  return media == "application/rss+xml" || media == "application/atom+xml" ||
         media == "application/rdf+xml" || media == "application/feed+json";
}

// Whether an XML document's root is a feed's (rss, feed, an RDF): past a
// byte-order mark, white space, the declaration, comments, processing
// instructions and a doctype.
bool feedRoot(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  for (int steps = 0; steps < 64; ++steps) {
    const size_t lt = body.find_first_not_of(" \t\r\n");
    if (lt == std::string_view::npos || body[lt] != '<') return false;
    body.remove_prefix(lt);
    if (body.starts_with("<?") || body.starts_with("<!")) {
      const bool comment = body.starts_with("<!--");
      const size_t end = comment ? body.find("-->") : body.find('>');
      if (end == std::string_view::npos) return false;
      body.remove_prefix(end + (comment ? 3 : 1));
      continue;
    }
    const std::string_view name = body.substr(1, body.find_first_of(" \t\r\n/>", 1) - 1);
    return name == "rss" || name == "feed" || name == "RDF" || name.ends_with(":RDF");
  }
  return false;
}

// The page of an address that is a feed: what it is, and the feed it names
// (itself), which the reader offers to subscribe to.
Page feedPage(const net::Response& res, std::string_view media) {
  Page p;
  p.URL = res.URL;
  p.Title = HostOf(res.URL);
  p.Status = res.Status;
  p.Full = {TextBlock(KindPara, 0,
                      "This address is a feed: the list of a site's newest entries, for a feed "
                      "reader to fetch, rather than a page to read.")};
  p.Feeds = {{res.URL, "", std::string(media)}};
  return p;
}

struct Hop {
  Page page;
  std::string next;  // another address to load instead
};

std::expected<Hop, FetchError> fetchOne(std::stop_token stop, const net::Client& client,
                                        const std::string& address, const std::string& userAgent,
                                        bool whole) {
  net::Request req;
  req.URL = address;
  req.Headers = {
      {"User-Agent", userAgent}, {"Accept", std::string(kAccept)}, {"Accept-Language", "en"}};
  // The media type decides how much body is read: none for a picture or a
  // type Tolvane cannot show, so neither waits for a body.
  req.BodyLimit = [](int, std::string_view contentType) -> size_t {
    std::string media = MediaType(contentType);
    if (media == "text/plain") return kPlainTextLimit;
    if (isMarkup(media)) return kHtmlLimit;
    return 0;
  };
  auto res = client.Get(req, stop);
  if (!res) return std::unexpected(FetchError::Of(res.error()));

  Hop step;
  Page& p = step.page;
  std::string media = MediaType(res->ContentType);
  if (media.starts_with("image/")) {
    Block img;
    img.Kind = KindImage;
    img.Image = res->URL;
    p.URL = res->URL;
    p.Title = pathTitle(res->URL);
    p.Article = {img};
    p.Full = {img};
    p.Status = res->Status;
    return step;
  }
  if (media == "text/plain") {
    p.URL = res->URL;
    p.Title = pathTitle(res->URL);
    // A body that broke off keeps what was read.
    std::string body = std::move(res->Body);
    if (body.size() > kPlainTextLimit) body.resize(kPlainTextLimit);
    // Decoded only when the header names a character set: a guess from the
    // first bytes could turn later UTF-8 into mojibake.
    if (auto enc = EncodingForLabel(CharsetParam(res->ContentType)); !enc.empty()) {
      body = Decode(body, enc);
    }
    for (auto& text : Paragraphs(body)) p.Full.push_back(TextBlock(KindPara, 0, std::move(text)));
    p.Status = res->Status;
    return step;
  }
  if (isFeedType(media) && res->Status < kErrorStatus) {
    step.page = feedPage(*res, media);
    return step;
  }
  if (!isMarkup(media)) {
    if (res->Status < kErrorStatus) {
      return std::unexpected(
          FetchError::Plain("this is a " + media + " file, which Tolvane cannot show"));
    }
    return std::unexpected(FetchError::Of(Error{res->Status}));
  }

  if (res->BodyError) return std::unexpected(FetchError::Of(*res->BodyError));
  if (res->Body.empty()) {
    // An error status without a body is the site's answer, not a page cut off.
    if (res->Status >= kErrorStatus) return std::unexpected(FetchError::Of(Error{res->Status}));
    return std::unexpected(FetchError::Plain("unexpected end of input: the page is empty"));
  }
  if ((media == "application/xml" || media == "text/xml") && feedRoot(res->Body)) {
    step.page = feedPage(*res, media);
    return step;
  }
  const size_t bytes = res->Body.size();
  p = FromHtml(std::move(res->Body), res->ContentType, res->URL, whole);
  p.Status = res->Status;
  p.Info = "HTTP " + std::to_string(res->Status) + ", " + std::to_string((bytes + 512) / 1024) +
           " kB of HTML";
  // A page whose article was read before its whole view (left to be made)
  // has text over all these floors: its article's.
  const bool read = p.fullSource != nullptr;
  if (!read && p.Full.empty() && res->Status >= kErrorStatus) {
    return std::unexpected(FetchError::Of(Error{res->Status}));
  }
  if (!p.refresh.empty() && !read && TextLength(p.Full) < kRefreshBelow && p.refresh != p.URL) {
    step.next = p.refresh;
  } else if (p.Article.empty() && TextLength(p.Full) < kAmpBelow && !p.amp.empty() &&
             p.amp != p.URL) {
    step.next = p.amp;
  }
  return step;
}

}  // namespace

FetchError FetchError::Of(const net::Error& e) {
  Kind kind = Kind::Other;
  switch (e.Kind) {
    case net::ErrorKind::Timeout:
      kind = Kind::Timeout;
      break;
    case net::ErrorKind::NoSuchHost:
      kind = Kind::NoSuchHost;
      break;
    case net::ErrorKind::Unreachable:
      kind = Kind::Unreachable;
      break;
    case net::ErrorKind::Certificate:
      kind = Kind::Certificate;
      break;
    case net::ErrorKind::Cancelled:
      kind = Kind::Cancelled;
      break;
    case net::ErrorKind::Other:
      break;
  }
  return {kind, 0, e.Message};
}

std::expected<Page, FetchError> Fetch(std::stop_token stop, const net::Client& client,
                                      const std::string& address, const std::string& userAgent,
                                      bool whole) {
  std::string next = address;
  for (int request = 1;; ++request) {
    auto step = fetchOne(stop, client, next, userAgent, whole);
    if (!step) return std::unexpected(std::move(step.error()));
    if (step->next.empty() || request == kMaxRequests) return std::move(step->page);
    next = std::move(step->next);
  }
}

}  // namespace page
