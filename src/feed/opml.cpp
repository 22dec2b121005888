/*
 * Reads subscription lists out of OPML and writes them back. ParseOpml decodes the bytes, has the
 * XML reader build a node tree, and picks subscriptions from it in one pass; FormatOpml builds its
 * document by appending to a string, with every caller's value going through xml::Escape.
 */
#include "feed/opml.h"

#include <algorithm>

#include "feed/formats.h"
#include "feed/xml.h"
#include "page/charset.h"
#include "page/text.h"

namespace feed {
namespace {

// Attribute names are case-sensitive, and exported lists get their case
// wrong ("xmlurl", "XMLURL").
std::string_view attrAnyCase(const xml::Document& d, int n, std::string_view name) {
  // Attributes in a namespace are passed over; of two names that differ only in case, the one
  // written first wins.
  for (const xml::Attr& a : d.nodes[size_t(n)].attrs) {
    const xml::Name& m = d.names[size_t(a.name)];
    if (m.uri.empty() && page::Lower(m.local) == page::Lower(name)) return a.value;
  }
  return {};
}

}  // namespace

std::expected<std::vector<Outline>, Error> ParseOpml(std::string_view bytes) {
  if (bytes.size() > kMaxFeedBytes) {
    return std::unexpected(Error{Error::Kind::TooBig, std::to_string(bytes.size()) + " bytes"});
  }
  const std::string text = detail::DecodeText(bytes, "");
  auto accept = [](const xml::Name& n) { return n.local == "opml"; };
  auto doc = xml::Parse(page::Trim(text), "", accept);
  // Only a fault that Mend can cure is worth a second try, and that try's result stands, whether
  // document or fault.
  if (!doc && doc.error().entity) doc = xml::Parse(xml::Mend(page::Trim(text)), "", accept);
  if (!doc) {
    using K = xml::Fault::Kind;
    // A fault before the root element means the bytes were never a list; the same fault after an
    // opml root means a damaged one.
    const K k = doc.error().kind;
    return std::unexpected(Error{k == K::Rejected         ? Error::Kind::NotAFeed
                                 : k == K::TooBig         ? Error::Kind::TooBig
                                 : doc.error().beforeRoot ? Error::Kind::NotAFeed
                                                          : Error::Kind::Malformed,
                                 doc.error().text});
  }
  std::vector<Outline> out;
  // Nodes are in document order, so a pass over them walks every folder.
  for (size_t n = 0; n < doc->nodes.size() && out.size() < kMaxOutlines; ++n) {
    if (!doc->isElement(int(n)) || doc->nameOf(int(n)).local != "outline") continue;
    Outline o;
    o.URL = detail::Resolve("", attrAnyCase(*doc, int(n), "xmlUrl"));
    // A folder has no address of its own and is left out here; the outlines inside it come later
    // in the same pass.
    if (o.URL.empty()) continue;
    // The first outline with an address keeps its titles and place. The search is linear, over no
    // more than kMaxOutlines entries.
    if (std::ranges::any_of(out, [&](const Outline& k) { return k.URL == o.URL; })) continue;
    // Resolved against the feed's address, so that an htmlUrl of "/blog" lands on the feed's own
    // host.
    o.Site = detail::Resolve(o.URL, attrAnyCase(*doc, int(n), "htmlUrl"));
    o.Title = page::Collapse(attrAnyCase(*doc, int(n), "title"));
    if (o.Title.empty()) o.Title = page::Collapse(attrAnyCase(*doc, int(n), "text"));
    out.push_back(std::move(o));
  }
  return out;
}

std::string FormatOpml(std::string_view title, const std::vector<Outline>& outlines) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<opml version=\"2.0\">\n  <head>\n    <title>";
  xml::Escape(out, title, false);
  out += "</title>\n  </head>\n  <body>\n";
  for (const Outline& o : outlines) {
    out += "    <outline type=\"rss\" text=\"";
    // Attribute escaping keeps a quote or line break in a title from ending or changing the value:
    // 5" becomes 5&quot;.
    xml::Escape(out, o.Title, true);
    out += "\" title=\"";
    xml::Escape(out, o.Title, true);
    out += "\" xmlUrl=\"";
    xml::Escape(out, o.URL, true);
    out += '"';
    if (!o.Site.empty()) {
      out += " htmlUrl=\"";
      xml::Escape(out, o.Site, true);
      out += '"';
    }
    out += "/>\n";
  }
  out += "  </body>\n</opml>\n";
  return out;
}

}  // namespace feed
