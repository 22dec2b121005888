// RSS 2.0, RSS 1.0 and Atom, from the tree of the document.
#include <algorithm>
#include <initializer_list>

#include "feed/date.h"
#include "feed/formats.h"
#include "feed/xml.h"
#include "page/text.h"

namespace feed::detail {
namespace {

using xml::Document;

constexpr std::string_view kAtom = "http://www.w3.org/2005/Atom";
constexpr std::string_view kAtom03 = "http://purl.org/atom/ns#";
constexpr std::string_view kRss1 = "http://purl.org/rss/1.0/";
constexpr std::string_view kRss090 = "http://my.netscape.com/rdf/simple/0.9/";
constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kContent = "http://purl.org/rss/1.0/modules/content/";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";

bool isAtom(std::string_view uri) {
  return uri == kAtom || uri == kAtom03;
}
// RSS 2.0 has no namespace, RSS 1.0 and 0.90 theirs; feeds mix them up.
bool isRss(std::string_view uri) {
  return uri.empty() || uri == kRss1 || uri == kRss090;
}
// An Atom feed without its namespace is still read as one.
bool atomNs(std::string_view uri) {
  return uri.empty() || isAtom(uri);
}

Format formatOf(const xml::Name& root) {
  if (root.local == "rss") return Format::Rss;
  if (root.local == "RDF") return Format::Rdf;
  return Format::Atom;
}

bool acceptRoot(const xml::Name& n) {
  return (n.local == "rss" && n.uri.empty()) || (n.local == "RDF" && n.uri == kRdf) ||
         (n.local == "feed" && (n.uri.empty() || isAtom(n.uri)));
}

// The children of an element, as a range of ids.
template <typename F>
void eachChild(const Document& d, int n, F&& f) {
  for (int at = d.nodes[size_t(n)].first; at >= 0; at = d.nodes[size_t(at)].next) {
    if (d.isElement(at)) f(at);
  }
}

// The first child element of that local name whose namespace passes.
template <typename Ns>
int child(const Document& d, int n, std::string_view local, Ns&& ns) {
  for (int at = d.nodes[size_t(n)].first; at >= 0; at = d.nodes[size_t(at)].next) {
    if (d.isElement(at) && d.nameOf(at).local == local && ns(d.nameOf(at).uri)) return at;
  }
  return -1;
}
int childIn(const Document& d, int n, std::string_view uri, std::string_view local) {
  return child(d, n, local, [&](std::string_view u) { return u == uri; });
}

std::string trimmed(const Document& d, int n) {
  return n < 0 ? std::string() : std::string(page::Trim(d.text(n)));
}

// An element's content as HTML: its text when it holds no elements (RSS
// puts escaped HTML there), else its elements written out (some feeds put
// the HTML in as it is).
std::string html(const Document& d, int n) {
  if (n < 0) return {};
  return d.hasElements(n) ? std::string(page::Trim(d.inner(n))) : trimmed(d, n);
}

int64_t dateOf(const Document& d, std::initializer_list<int> candidates) {
  for (int n : candidates) {
    if (n < 0) continue;
    if (auto t = ParseDate(d.text(n))) return *t;
  }
  return 0;
}

// "jo@example.com (Jo Smith)", as RSS writes an author, is Jo Smith.
std::string rssAuthor(std::string_view s) {
  s = page::Trim(s);
  const size_t open = s.find('(');
  if (open != std::string_view::npos && s.ends_with(')') &&
      s.substr(0, open).find('@') != std::string_view::npos) {
    return page::Collapse(s.substr(open + 1, s.size() - open - 2));
  }
  return page::Collapse(s);
}

// RSS 2.0 and 1.0 items are alike enough to be read by one function.
Entry rssItem(const Document& d, int item) {
  auto rss = [](std::string_view u) { return isRss(u); };
  Entry e;
  e.Base = d.base(item);
  int title = child(d, item, "title", rss);
  if (title < 0) title = childIn(d, item, kDc, "title");
  e.Title = PlainText(d.text(title));
  if (int link = child(d, item, "link", rss); link >= 0) {
    e.Link = Resolve(d.base(link), d.text(link));
  }
  if (e.Link.empty()) {
    eachChild(d, item, [&](int at) {
      if (e.Link.empty() && d.is(at, kAtom, "link") &&
          (d.attr(at, "rel").empty() || d.attr(at, "rel") == "alternate")) {
        e.Link = Resolve(d.base(at), d.attr(at, "href"));
      }
    });
  }
  const int guid = child(d, item, "guid", rss);
  e.ID = trimmed(d, guid);
  if (!d.attr(item, "about", kRdf).empty()) e.ID = d.attr(item, "about", kRdf);
  // A guid is a permanent link unless it says otherwise.
  if (e.Link.empty() && guid >= 0 &&
      page::Lower(page::Trim(d.attr(guid, "isPermaLink"))) != "false") {
    e.Link = Resolve(d.base(guid), e.ID);
  }
  e.Date = dateOf(d, {child(d, item, "pubDate", rss), childIn(d, item, kDc, "date"),
                      childIn(d, item, kAtom, "published"), childIn(d, item, kAtom, "updated")});
  e.Author = rssAuthor(d.text(child(d, item, "author", rss)));
  if (e.Author.empty()) e.Author = page::Collapse(d.text(childIn(d, item, kDc, "creator")));
  e.Summary = html(d, child(d, item, "description", rss));
  e.Content = html(d, childIn(d, item, kContent, "encoded"));
  return e;
}

Feed rss(const Document& d, Format format) {
  auto rss = [](std::string_view u) { return isRss(u); };
  Feed f;
  f.format = format;
  const int channel = child(d, 0, "channel", rss);
  if (channel >= 0) {
    f.Title = PlainText(d.text(child(d, channel, "title", rss)));
    if (int link = child(d, channel, "link", rss); link >= 0) {
      f.Link = Resolve(d.base(link), d.text(link));
    }
  }
  // RSS 2.0 has its items in the channel, RSS 1.0 beside it; either is seen in both.
  for (int parent : {channel, 0}) {
    if (parent < 0) continue;
    eachChild(d, parent, [&](int at) {
      if (d.nameOf(at).local == "item" && isRss(d.nameOf(at).uri) &&
          f.Entries.size() <= kMaxEntries) {
        f.Entries.push_back(rssItem(d, at));
      }
    });
  }
  return f;
}

// An Atom text construct (title, summary, content) as HTML, by its type;
// empty for content kept elsewhere (src) or of a type that is not text.
std::string atomHtml(const Document& d, int n) {
  if (n < 0 || !d.attr(n, "src").empty()) return {};
  const std::string type = page::Lower(page::Trim(d.attr(n, "type")));
  const std::string mode = page::Lower(page::Trim(d.attr(n, "mode")));  // Atom 0.3
  if (type == "xhtml" || type == "application/xhtml+xml" || mode == "xml") {
    // The content is one div of the XHTML namespace, which is not the content's.
    int div = -1, elements = 0;
    eachChild(d, n, [&](int at) {
      ++elements;
      if (d.nameOf(at).local == "div") div = at;
    });
    return std::string(page::Trim(d.inner(elements == 1 && div >= 0 ? div : n)));
  }
  if (type == "html" || type == "text/html" || mode == "escaped") return html(d, n);
  if (type.empty() || type == "text" || type == "text/plain") {
    return d.hasElements(n) ? html(d, n) : TextToHtml(d.text(n));
  }
  return type.starts_with("text/") ? TextToHtml(d.text(n)) : std::string();
}

// An Atom text construct as plain text.
std::string atomText(const Document& d, int n) {
  if (n < 0) return {};
  const std::string type = page::Lower(page::Trim(d.attr(n, "type")));
  if (type == "html" || type == "text/html" || page::Lower(d.attr(n, "mode")) == "escaped") {
    return PlainText(d.text(n));
  }
  return page::Collapse(d.text(n));
}

// The element's alternate link (rel absent or "alternate"), an HTML one
// first; empty when there is none.
std::string atomLink(const Document& d, int n) {
  std::string found;
  bool html = false;
  eachChild(d, n, [&](int at) {
    if (d.nameOf(at).local != "link" || !atomNs(d.nameOf(at).uri)) return;
    const std::string_view rel = page::Trim(d.attr(at, "rel"));
    if (!rel.empty() && rel != "alternate" &&
        rel != "http://www.iana.org/assignments/relation/alternate") {
      return;
    }
    const std::string type = page::Lower(d.attr(at, "type"));
    const bool isHtml = type.empty() || type == "text/html" || type == "application/xhtml+xml";
    if (!found.empty() && (html || !isHtml)) return;
    std::string link = Resolve(d.base(at), d.attr(at, "href"));
    if (link.empty()) return;
    found = std::move(link);
    html = isHtml;
  });
  return found;
}

std::string atomAuthor(const Document& d, int n) {
  const int author = child(d, n, "author", atomNs);
  return author < 0 ? std::string() : page::Collapse(d.text(child(d, author, "name", atomNs)));
}

Feed atom(const Document& d) {
  Feed f;
  f.format = Format::Atom;
  f.Title = atomText(d, child(d, 0, "title", atomNs));
  f.Link = atomLink(d, 0);
  const std::string feedAuthor = atomAuthor(d, 0);
  eachChild(d, 0, [&](int at) {
    if (d.nameOf(at).local != "entry" || !atomNs(d.nameOf(at).uri) ||
        f.Entries.size() > kMaxEntries) {
      return;
    }
    auto get = [&](std::string_view local) { return child(d, at, local, atomNs); };
    Entry e;
    e.Base = d.base(at);
    e.ID = trimmed(d, get("id"));
    e.Title = atomText(d, get("title"));
    e.Link = atomLink(d, at);
    e.Date = dateOf(d, {get("published"), get("issued"), get("updated"), get("modified"),
                        get("created"), childIn(d, at, kDc, "date")});
    e.Author = atomAuthor(d, at);
    if (e.Author.empty()) e.Author = feedAuthor;
    e.Summary = atomHtml(d, get("summary"));
    e.Content = atomHtml(d, get("content"));
    f.Entries.push_back(std::move(e));
  });
  return f;
}

Error errorOf(const xml::Fault& fault, std::string_view text) {
  switch (fault.kind) {
    case xml::Fault::Kind::Rejected:
      return {Error::Kind::NotAFeed, fault.text};
    case xml::Fault::Kind::TooBig:
      return {Error::Kind::TooBig, fault.text};
    case xml::Fault::Kind::Malformed:
      // A web page that is not XML breaks before its first element; a
      // document that says it is XML is a damaged feed wherever it breaks.
      if (fault.beforeRoot && !text.starts_with("<?xml"))
        return {Error::Kind::NotAFeed, fault.text};
      return {Error::Kind::Malformed, fault.text};
  }
  return {Error::Kind::Malformed, fault.text};
}

}  // namespace

std::expected<Feed, Error> FromXml(std::string_view utf8, std::string_view address) {
  auto doc = xml::Parse(utf8, address, acceptRoot);
  if (!doc && doc.error().entity) {
    // A stray "&" or HTML's "&nbsp;" in an RSS feed: as common as it is wrong.
    doc = xml::Parse(xml::Mend(utf8), address, acceptRoot);
  }
  if (!doc) return std::unexpected(errorOf(doc.error(), utf8));
  const Format format = formatOf(doc->nameOf(0));
  Feed f = format == Format::Atom ? atom(*doc) : rss(*doc, format);
  Finish(f);
  return f;
}

}  // namespace feed::detail
