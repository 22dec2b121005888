/*
 * Reads XML with expat into a flat Document, and writes parts of it back as text or HTML. Parse
 * runs one Builder, whose static handlers get it back through expat's user data and add nodes,
 * names and bases that refer to each other by index. Prefixes are resolved here, since the parser
 * is created without expat's namespace handling, so an undeclared one is no error. A handler that
 * meets a limit records a Fault and stops the parser, and run reports it once expat returns. Mend
 * repairs source text separately, for a caller to try when a Fault has its entity flag set.
 */
#include "feed/xml.h"

// The billion-laughs limits are declared only for an expat with DTD
// support, which Debian's is (its expat_config.h says so, but that header
// is not for users of the library). Without it, linking fails, as it
// should: a parser that expands entities without a bound is not used.
#define XML_DTD 1
#include <expat.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "page/html.h"
#include "page/text.h"
#include "page/url.h"

namespace feed::xml {
namespace {

// Lets the unique_ptr free the expat parser on every way out of run, faults included.
struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

// Prefixes that feeds use without declaring them, and what they mean.
constexpr std::pair<std::string_view, std::string_view> kKnownPrefixes[] = {
    {"xml", kXmlNs},
    {"content", "http://purl.org/rss/1.0/modules/content/"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"atom", "http://www.w3.org/2005/Atom"},
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
};

// The bytes of each expanded entity reference are counted by expat from
// here on, and a document whose references make it more than this many
// times its own size is refused.
constexpr unsigned long long kAmplificationFrom = 1 << 20;
// expat refuses only when both limits are passed: a 10 KiB document may grow to 1 MiB, about a
// hundredfold, while one of 1 MiB may grow to about 20 MiB.
constexpr float kMaxAmplification = 20.0f;

// "&name;".
std::string reference(std::string_view name) {
  std::string ref;
  ref.reserve(name.size() + 2);
  ref += '&';
  ref.append(name);
  ref += ';';
  return ref;
}

// The character an HTML named reference ("&nbsp;") stands for, as numeric
// references, or nothing when HTML names nothing so.
std::optional<std::string> htmlEntity(std::string_view name) {
  const std::string ref = reference(name);
  const std::string decoded = page::DecodeEntities(ref);
  // A reference that comes back unchanged is one HTML does not know. Known ones are written as
  // numbers, which need no declaration in XML: "nbsp" gives "&#160;".
  if (decoded == ref) return std::nullopt;
  std::string out;
  for (char32_t c : page::Runes(decoded)) out += "&#" + std::to_string(uint32_t(c)) + ";";
  return out;
}

// Builds one Document from one text. open_ holds the node ids from the root down to the current
// element, and marks_ grows and shrinks with it, so that each end tag can undo the namespace
// declarations of its start tag. Elements that get no node are only counted, in skipped_.
class Builder {
 public:
  Builder(std::string_view base, const std::function<bool(const Name&)>& accept) : accept_(accept) {
    doc_.bases.emplace_back(base);
  }

  std::expected<Document, Fault> run(std::string_view text) {
    parser_.reset(XML_ParserCreate("UTF-8"));  // the text is UTF-8, whatever it declares
    if (!parser_) return std::unexpected(Fault{Fault::Kind::TooBig, "out of memory"});
    XML_Parser p = parser_.get();
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Builder::onStart, &Builder::onEnd);
    XML_SetCharacterDataHandler(p, &Builder::onText);
    XML_SetEntityDeclHandler(p, &Builder::onEntityDecl);
    XML_SetSkippedEntityHandler(p, &Builder::onSkipped);
    // External entities and the external subset are never read: no handler
    // for them is set, and parameter entities are not parsed.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    static_assert(XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4),
                  "expat 2.4 or later limits the expansion of entities");
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, kAmplificationFrom);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, kMaxAmplification);
    // The whole text goes in as one final piece; its length fits an int because Parse has checked
    // it.
    const bool ok = XML_Parse(p, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_OK;
    // Looked at before expat's own error, which after a stop from a handler says only that parsing
    // was aborted.
    if (fault_) return std::unexpected(std::move(*fault_));
    // Stopping at the end of the root element also makes XML_Parse report an error; done_ tells
    // that success from a real failure.
    if (!ok && !done_) {
      const XML_Error code = XML_GetErrorCode(p);
      // The last field marks errors that Mend may cure: an undefined entity, or the invalid token
      // that expat reports for a bare "&".
      Fault f{code == XML_ERROR_AMPLIFICATION_LIMIT_BREACH ? Fault::Kind::TooBig
                                                           : Fault::Kind::Malformed,
              std::string(XML_ErrorString(code)) + " at line " +
                  std::to_string(XML_GetCurrentLineNumber(p)),
              doc_.nodes.empty(),
              code == XML_ERROR_UNDEFINED_ENTITY || code == XML_ERROR_INVALID_TOKEN};
      return std::unexpected(std::move(f));
    }
    if (doc_.nodes.empty()) {
      return std::unexpected(Fault{Fault::Kind::Malformed, "no element", true});
    }
    return std::move(doc_);
  }

 private:
  static Builder& self(void* data) { return *static_cast<Builder*>(data); }

  void fail(Fault::Kind kind, std::string text) {
    // The first fault is kept, since expat may still call some handlers after the stop and they
    // could fail in turn. With no node stored yet, the fault counts as before the root.
    if (!fault_) fault_ = Fault{kind, std::move(text), doc_.nodes.empty()};
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  int intern(std::string_view uri, std::string_view local) {
    // U+0001 cannot occur in XML 1.0, so as a separator it keeps ("ab", "c") and ("a", "bc")
    // apart. Equal names share one index into doc_.names.
    std::string key = std::string(uri) + '\x01' + std::string(local);
    auto [it, added] = ids_.try_emplace(std::move(key), int(doc_.names.size()));
    if (added) doc_.names.push_back({std::string(uri), std::string(local)});
    return it->second;
  }

  std::string_view resolvePrefix(std::string_view prefix) const {
    // Searched from the back, so that the innermost declaration wins. The known prefixes come
    // last: a document that declares "dc" as something else gets its own meaning.
    for (auto it = scope_.rbegin(); it != scope_.rend(); ++it) {
      if (it->first == prefix) return it->second;
    }
    for (const auto& [p, uri] : kKnownPrefixes) {
      if (p == prefix) return uri;
    }
    return {};
  }

  // A qualified name as (namespace, local name). Unprefixed attributes are
  // in no namespace; an unknown prefix stays part of the local name.
  int qualified(std::string_view qname, bool attribute) {
    // With "dc" known, "dc:creator" becomes its namespace and "creator"; an undeclared "foo:bar"
    // becomes no namespace and "foo:bar". An unprefixed element takes the default namespace in
    // scope.
    const size_t colon = qname.find(':');
    if (colon == std::string_view::npos) {
      return intern(attribute ? std::string_view() : resolvePrefix(""), qname);
    }
    std::string_view uri = resolvePrefix(qname.substr(0, colon));
    return uri.empty() ? intern("", qname) : intern(uri, qname.substr(colon + 1));
  }

  bool addNode(Node n) {
    if (doc_.nodes.size() >= kMaxNodes) {
      fail(Fault::Kind::TooBig, "more than " + std::to_string(kMaxNodes) + " nodes");
      return false;
    }
    // A node's id is its index, so ids follow document order and a parent's is lower than its
    // children's. The parent's last child makes appending a sibling quick; the links are set
    // before push_back, which may move the nodes that parent refers to.
    const int id = int(doc_.nodes.size());
    if (n.parent >= 0) {
      Node& parent = doc_.nodes[size_t(n.parent)];
      if (parent.last >= 0) {
        doc_.nodes[size_t(parent.last)].next = id;
      } else {
        parent.first = id;
      }
      parent.last = id;
    }
    doc_.nodes.push_back(std::move(n));
    return true;
  }

  bool count(size_t bytes) {
    // One total for the whole document, of attribute values and character data alike, including
    // text that comes from expanded entities.
    text_ += bytes;
    if (text_ <= kMaxText) return true;
    fail(Fault::Kind::TooBig, "more than " + std::to_string(kMaxText) + " bytes of text");
    return false;
  }

  static void onStart(void* data, const XML_Char* name, const XML_Char** atts) {
    Builder& b = self(data);
    // Once one element is skipped, everything inside it is counted too, so that skipped_ returns
    // to zero just at that element's end tag.
    if (b.skipped_ > 0 || int(b.open_.size()) >= kMaxDepth) {
      ++b.skipped_;
      return;
    }
    // Declarations are gathered before any name is resolved, because an element may use a prefix
    // that its own attributes declare. The mark is taken first, so that onEnd drops exactly these.
    b.marks_.push_back(b.scope_.size());
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
      std::string_view key = a[0];
      if (key == "xmlns") b.scope_.emplace_back("", a[1]);
      if (key.starts_with("xmlns:")) b.scope_.emplace_back(key.substr(6), a[1]);
    }
    Node n;
    n.parent = b.open_.empty() ? -1 : b.open_.back();
    n.name = b.qualified(name, false);
    // The base is inherited as an index into doc_.bases, where 0 is the address given to Parse; an
    // xml:base attribute below replaces it for this element and its descendants.
    n.base = n.parent >= 0 ? b.doc_.nodes[size_t(n.parent)].base : 0;
    for (const XML_Char** a = atts; *a != nullptr; a += 2) {
      std::string_view key = a[0];
      if (key == "xmlns" || key.starts_with("xmlns:")) continue;
      if (!b.count(std::char_traits<char>::length(a[1]))) return b.unopened();
      if (key == "xml:base") n.base = b.addBase(n.base, a[1]);
      n.attrs.push_back({b.qualified(key, true), a[1]});
    }
    // Only the root is put to accept_, and before its node is added, so a rejected document stops
    // early with no nodes.
    if (n.parent < 0 && !b.accept_(b.doc_.names[size_t(n.name)])) {
      b.fail(Fault::Kind::Rejected, "root element " + b.doc_.names[size_t(n.name)].local);
      return b.unopened();
    }
    const int id = int(b.doc_.nodes.size());
    if (!b.addNode(std::move(n))) return b.unopened();
    b.open_.push_back(id);
  }

  // An element that failed to open after the parser was told to stop:
  // expat may still report its end, which then closes nothing.
  void unopened() {
    // Undoes what onStart has pushed by this point, the mark and the declarations after it; open_
    // has not been touched yet.
    scope_.resize(marks_.back());
    marks_.pop_back();
    ++skipped_;
  }

  static void onEnd(void* data, const XML_Char*) {
    Builder& b = self(data);
    if (b.skipped_ > 0) {
      --b.skipped_;
      return;
    }
    if (b.open_.empty()) return;
    b.open_.pop_back();
    b.scope_.resize(b.marks_.back());
    b.marks_.pop_back();
    if (b.open_.empty()) {
      // Whatever follows the root element (a stray tag, a server's error
      // page) is not the feed's.
      b.done_ = true;
      XML_StopParser(b.parser_.get(), XML_FALSE);
    }
  }

  static void onText(void* data, const XML_Char* s, int len) {
    Builder& b = self(data);
    if (b.skipped_ > 0 || b.open_.empty() || !b.count(size_t(len))) return;
    const int parent = b.open_.back();
    const int last = b.doc_.nodes[size_t(parent)].last;
    // expat hands over one run of text in pieces: "a &amp; b" comes as "a ", "&" and " b". Joining
    // them to a preceding text node (whose name is negative) leaves no two text nodes side by
    // side.
    if (last >= 0 && b.doc_.nodes[size_t(last)].name < 0) {
      b.doc_.nodes[size_t(last)].text.append(s, size_t(len));
      return;
    }
    Node n;
    n.parent = parent;
    n.base = b.doc_.nodes[size_t(parent)].base;
    n.text.assign(s, size_t(len));
    (void)b.addNode(std::move(n));
  }

  static void onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int length,
                           const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    Builder& b = self(data);
    // Counts and sizes are checked as entities are declared, before any use of them; what their
    // references expand to is limited separately. An external entity has no value here, so its
    // length is 0.
    if (++b.entities_ > kMaxEntityDecls) {
      b.fail(Fault::Kind::TooBig, "more than " + std::to_string(kMaxEntityDecls) + " entities");
    } else if (size_t(std::max(length, 0)) > kMaxEntityValue) {
      b.fail(Fault::Kind::TooBig, "an entity longer than " + std::to_string(kMaxEntityValue));
    }
  }

  // A reference to an entity of the external subset, which is never read:
  // HTML's entities are what feeds that name a DTD mean.
  static void onSkipped(void* data, const XML_Char* name, int parameter) {
    if (parameter != 0) return;
    const std::string ref = reference(name);
    const std::string decoded = page::DecodeEntities(ref);
    // Passed on as ordinary text, so the limits and the joining in onText hold for it. A name that
    // HTML does not know adds nothing.
    if (decoded != ref) onText(data, decoded.data(), int(decoded.size()));
  }

  int addBase(int parent, std::string_view ref) {
    const std::string& from = doc_.bases[size_t(parent)];
    // Tried against the base in effect first, then on its own. A reference that gives no address,
    // or the same one, keeps the parent's index, so repeating the same xml:base on nested elements
    // adds no entry.
    std::optional<page::Url> u;
    if (auto b = page::Url::Parse(from)) u = b->Resolve(page::Trim(ref));
    if (!u) u = page::Url::Parse(page::Trim(ref));
    if (!u) return parent;
    if (u->Text() == from) return parent;
    doc_.bases.push_back(u->Text());
    return int(doc_.bases.size() - 1);
  }

  // Held by reference, so the caller's function must outlive the Builder; Parse creates and runs
  // the Builder within one expression.
  const std::function<bool(const Name&)>& accept_;
  Parser parser_;
  Document doc_;
  std::unordered_map<std::string, int> ids_;
  std::vector<std::pair<std::string, std::string>> scope_;  // (prefix, namespace)
  std::vector<size_t> marks_;                               // scope_'s size at each open element
  std::vector<int> open_;
  // Also counts an element given up by unopened(), so that onEnd takes its end off here and not
  // from open_.
  int skipped_ = 0;  // open elements deeper than kMaxDepth
  int entities_ = 0;
  size_t text_ = 0;
  bool done_ = false;
  std::optional<Fault> fault_;
};

bool isVoid(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  return std::ranges::find(kVoid, tag) != std::end(kVoid);
}

// Visits the descendants of n in document order, without recursion:
// enter(node) on the way in (false skips its children), leave(node) on
// the way out of an element.
template <typename Enter, typename Leave>
void walk(const Document& d, int n, Enter&& enter, Leave&& leave) {
  // The parent and next links take the place of a stack, so depth costs no memory. Neither
  // callback may change the nodes while the walk runs.
  int at = d.nodes[size_t(n)].first;
  while (at >= 0) {
    const Node& node = d.nodes[size_t(at)];
    // An element with no children, or whose children are skipped, is left at once; one that was
    // descended into is left on the climb below. Text nodes are entered but never left.
    if (enter(at) && node.first >= 0) {
      at = node.first;
      continue;
    }
    if (node.name >= 0) leave(at);
    // Climbs until some ancestor has a next sibling, and ends on reaching n, so that n's own
    // siblings are not visited.
    while (at >= 0 && d.nodes[size_t(at)].next < 0) {
      at = d.nodes[size_t(at)].parent;
      if (at == n) return;
      leave(at);
    }
    if (at >= 0) at = d.nodes[size_t(at)].next;
  }
}

}  // namespace

// Appends to out. In attributes, line breaks and tabs become references ("\n" gives "&#10;"),
// because an XML parser turns bare ones into spaces. Escaping ">" also keeps "]]>", which XML
// forbids in text, from appearing.
void Escape(std::string& out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\n':
      case '\t':
      case '\r':
        if (attribute) {
          out += "&#" + std::to_string(int(c)) + ";";
        } else {
          out += c;
        }
        break;
      default:
        out += c;
    }
  }
}

// Both parts of the name must match exactly. A missing attribute and an empty one look the same to
// the caller, and a text node has none.
std::string_view Document::attr(int n, std::string_view local, std::string_view uri) const {
  if (!isElement(n)) return {};
  for (const Attr& a : nodes[size_t(n)].attrs) {
    const Name& m = names[size_t(a.name)];
    if (m.local == local && m.uri == uri) return a.value;
  }
  return {};
}

// A text node gives its own text and a negative index gives nothing. An element gives all the text
// below it, joined without separators: "x<b>y</b>z" reads "xyz".
std::string Document::text(int n) const {
  if (!isElement(n)) return n >= 0 ? nodes[size_t(n)].text : std::string();
  std::string out;
  walk(
      *this, n,
      [&](int at) {
        if (nodes[size_t(at)].name < 0) out += nodes[size_t(at)].text;
        return true;
      },
      [](int) {});
  return out;
}

// Writes the children of n but not n's own tags. Elements go by their local names, so a prefix
// that was resolved is gone, and text is escaped again because the nodes hold it decoded.
std::string Document::inner(int n) const {
  std::string out;
  walk(
      *this, n,
      [&](int at) {
        const Node& node = nodes[size_t(at)];
        if (node.name < 0) {
          Escape(out, node.text, false);
          return true;
        }
        out += '<';
        out += names[size_t(node.name)].local;
        for (const Attr& a : node.attrs) {
          const Name& m = names[size_t(a.name)];
          if (!m.uri.empty()) continue;  // xml:base and the like mean nothing in HTML
          out += ' ';
          out += m.local;
          out += "=\"";
          Escape(out, a.value, true);
          out += '"';
        }
        out += '>';
        return true;
      },
      [&](int at) {
        const std::string& tag = names[size_t(nodes[size_t(at)].name)].local;
        // HTML takes "</br>" for a second line break, so an empty br gets no end tag. Other empty
        // elements do get one, since HTML ignores the slash of "<div/>" and would leave the div
        // open.
        if (nodes[size_t(at)].first < 0 && isVoid(tag)) return;
        out += "</";
        out += tag;
        out += '>';
      });
  return out;
}

bool Document::hasElements(int n) const {
  // Looking at direct children is enough: text nodes have none, so an element further down always
  // has an element above it here.
  for (int at = isElement(n) ? nodes[size_t(n)].first : -1; at >= 0; at = nodes[size_t(at)].next) {
    if (nodes[size_t(at)].name >= 0) return true;
  }
  return false;
}

std::expected<Document, Fault> Parse(std::string_view utf8, std::string_view base,
                                     const std::function<bool(const Name&)>& accept) {
  // expat takes lengths as int, and run casts to it, so larger texts must be turned away first.
  if (utf8.size() > size_t(std::numeric_limits<int>::max())) {
    return std::unexpected(Fault{Fault::Kind::TooBig, "too large", true});
  }
  return Builder(base, accept).run(utf8);
}

// Makes references readable to expat in one pass, leaving markup as it is: "AT&T &nbsp;&foo;"
// becomes "AT&amp;T &#160;&amp;foo;". Attribute values go through the same loop as text, so
// "?a=1&b=2" in a link is mended too.
std::string Mend(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 16);
  std::vector<std::string> declared;
  auto isNameChar = [](char c) {
    // Bytes from 0x80 up count as name characters, which keeps names beyond ASCII in one piece.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || (c & 0x80) != 0;
  };
  size_t i = 0;
  // Copies s up to and with the end marker (or to its end) untouched.
  auto copyThrough = [&](std::string_view end) {
    size_t stop = s.find(end, i);
    stop = stop == std::string_view::npos ? s.size() : stop + end.size();
    out.append(s.substr(i, stop - i));
    i = stop;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == '<') {
      std::string_view rest = s.substr(i);
      // An ampersand is plain text in CDATA, comments and processing instructions; escaping it
      // there would change what they say.
      if (rest.starts_with("<![CDATA[")) {
        copyThrough("]]>");
      } else if (rest.starts_with("<!--")) {
        copyThrough("-->");
      } else if (rest.starts_with("<?")) {
        copyThrough("?>");
      } else if (rest.starts_with("<!DOCTYPE")) {
        // The declarations: their names are the document's own entities.
        const size_t open = rest.find('[');
        // With a "[" before the first ">", the declarations inside have ">" of their own, so the
        // copy runs to "]" instead; the closing ">" is then copied by the main loop.
        const size_t close = rest.find('>');
        const size_t from = i;
        copyThrough(open != std::string_view::npos && open < close ? "]" : ">");
        std::string_view decls = s.substr(from, i - from);
        for (size_t at = decls.find("<!ENTITY"); at != std::string_view::npos;
             at = decls.find("<!ENTITY", at + 1)) {
          // A parameter entity's "%" is no name character, so it is recorded as an empty name,
          // which no reference can match.
          std::string_view name = page::Trim(decls.substr(at + 8));
          size_t len = 0;
          while (len < name.size() && isNameChar(name[len])) ++len;
          declared.emplace_back(name.substr(0, len));
        }
      } else {
        out += c;
        ++i;
      }
      continue;
    }
    if (c != '&') {
      out += c;
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (j < s.size() && s[j] == '#') {
      ++j;
      const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
      if (hex) ++j;
      const size_t digits = j;
      while (j < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[j]))
                                  : std::isdigit(static_cast<unsigned char>(s[j])))) {
        ++j;
      }
      // Kept only when whole, with a digit and the semicolon: "&#38;" stays, while "&#;" falls
      // through and has its ampersand escaped.
      if (j > digits && j < s.size() && s[j] == ';') {
        out.append(s.substr(i, j + 1 - i));
        i = j + 1;
        continue;
      }
    } else {
      while (j < s.size() && isNameChar(s[j])) ++j;
      if (j > i + 1 && j < s.size() && s[j] == ';') {
        std::string_view name = s.substr(i + 1, j - i - 1);
        static constexpr std::string_view kPredefined[] = {"amp", "lt", "gt", "quot", "apos"};
        // The document's own declarations come before HTML's names, so an entity it declares keeps
        // its meaning even where HTML has the same name.
        if (std::ranges::find(kPredefined, name) != std::end(kPredefined) ||
            std::ranges::find(declared, name) != declared.end()) {
          out.append(s.substr(i, j + 1 - i));
        } else if (auto html = htmlEntity(name)) {
          out += *html;
        } else {
          out += "&amp;";
          out.append(name);
          out += ';';
        }
        i = j + 1;
        continue;
      }
    }
    // Reached by an ampersand that starts no complete reference. Only that one character is
    // passed, so what follows is read afresh: in "&&amp;" the first is escaped and the second
    // kept.
    out += "&amp;";
    ++i;
  }
  return out;
}

}  // namespace feed::xml
