// A bounded XML tree read with expat, for feeds and subscription lists:
// namespaces resolved leniently (an undeclared prefix that feeds commonly
// use still names its namespace), xml:base in effect on every element, and
// limits on depth, size and entity declarations against hostile documents.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace feed::xml {

inline constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Elements nested deeper than this are left out with all they hold.
inline constexpr int kMaxDepth = 64;
// Nodes (elements and runs of text) in one tree, at most.
inline constexpr size_t kMaxNodes = 250'000;
// Bytes of text and attribute values in one tree, at most: a bound on what
// entity references may expand to, beyond expat's own.
inline constexpr size_t kMaxText = 24 << 20;
// Entity declarations a document may make, and the longest replacement
// text of one; real feeds make a handful, if any.
inline constexpr int kMaxEntityDecls = 32;
inline constexpr size_t kMaxEntityValue = 1024;

struct Name {
  std::string uri;  // the namespace, empty for none
  std::string local;
};

struct Attr {
  int name = 0;  // into Document::names
  std::string value;
};

// An element (name >= 0) or a run of text (name < 0). Children are linked
// as a list, so that a tree of any shape is walked without recursion.
struct Node {
  int name = -1;
  int parent = -1, first = -1, last = -1, next = -1;
  int base = 0;  // into Document::bases
  std::string text;
  std::vector<Attr> attrs;
};

struct Document {
  std::vector<Node> nodes;  // nodes[0] is the root element
  std::vector<Name> names;
  std::vector<std::string> bases;  // absolute addresses; bases[0] the document's own

  [[nodiscard]] bool isElement(int n) const { return n >= 0 && nodes[size_t(n)].name >= 0; }
  [[nodiscard]] const Name& nameOf(int n) const { return names[size_t(nodes[size_t(n)].name)]; }
  [[nodiscard]] bool is(int n, std::string_view uri, std::string_view local) const {
    if (!isElement(n)) return false;
    const Name& m = nameOf(n);
    return m.local == local && m.uri == uri;
  }
  [[nodiscard]] const std::string& base(int n) const {
    return bases[size_t(nodes[size_t(n)].base)];
  }

  // The value of an attribute (in no namespace unless uri is given), or empty.
  [[nodiscard]] std::string_view attr(int n, std::string_view local,
                                      std::string_view uri = {}) const;
  // The text of the node and everything in it, in document order.
  [[nodiscard]] std::string text(int n) const;
  // What the element holds written as markup: its text escaped, its
  // elements as tags without prefixes (the XHTML of a feed's content).
  [[nodiscard]] std::string inner(int n) const;
  // Whether the element holds any element.
  [[nodiscard]] bool hasElements(int n) const;
};

struct Fault {
  enum class Kind {
    Rejected,   // the root element is not one the caller reads
    Malformed,  // not well-formed XML
    TooBig,     // over a limit: nodes, text or entity declarations
  };
  Kind kind = Kind::Malformed;
  std::string text;
  bool beforeRoot = false;  // the fault came before any element
  // An undefined entity or an invalid token (a stray "&" is one): what
  // Mend may mend.
  bool entity = false;
};

// Parses UTF-8 XML (whatever encoding it declares). accept sees the root
// element's name and decides whether to read on. base is the document's
// own address, against which xml:base resolves. Whatever follows the root
// element's end is not read.
std::expected<Document, Fault> Parse(std::string_view utf8, std::string_view base,
                                     const std::function<bool(const Name&)>& accept);

// Appends text escaped for XML or HTML: as element content, or (with
// attribute) as a quoted attribute value, its white space kept as written.
void Escape(std::string& out, std::string_view s, bool attribute);

// The text with what feeds commonly get wrong about references mended: a
// "&" that starts no reference becomes "&amp;", and a reference to an
// entity that XML does not define and the document does not declare
// becomes the character HTML names by it, or its own text.
std::string Mend(std::string_view utf8);

}  // namespace feed::xml
