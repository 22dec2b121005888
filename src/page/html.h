// The parsed HTML document (gumbo's tree, scripting off) and read-only helpers
// on its nodes.
#pragma once

#include <gumbo.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace page {

using Node = GumboNode;

// Owns one parsed document. Gumbo's own tree destructor recurses once per
// level of nesting, so a hostile page could overflow the stack when the tree
// is freed; every allocation of the parse is tracked instead and released in
// one flat pass.
class Html {
 public:
  // Parses UTF-8 HTML. Never fails: broken markup gives a tree all the same.
  // The bodies of scripts and styles are dropped first (DropUnread) unless
  // asWritten, which tests use to show that the page comes out the same.
  static Html Parse(std::string text, bool asWritten = false);
  // Parses markup as Parse leaves it before the parser reads it (a
  // document's Markup()), as it stands.
  static Html ParseMarkup(std::string markup);

  Html(Html&&) noexcept;
  Html& operator=(Html&&) noexcept;
  ~Html();

  [[nodiscard]] const Node* Document() const;
  // The markup the parser read: the bodies dropped, the nesting capped.
  [[nodiscard]] const std::string& Markup() const;

 private:
  struct Arena;
  Html() = default;
  std::unique_ptr<Arena> arena_;
};

// The tags that this module tests for and gumbo does not know itself.
inline constexpr GumboTag TagPicture = static_cast<GumboTag>(GUMBO_TAG_LAST + 1);
inline constexpr GumboTag TagDialog = static_cast<GumboTag>(GUMBO_TAG_LAST + 2);

inline bool IsElement(const Node* n) {
  return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}
inline bool IsText(const Node* n) {
  return n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
         n->type == GUMBO_NODE_CDATA;
}

// The element's tag, whatever its namespace; GUMBO_TAG_UNKNOWN for other nodes
// and unknown elements.
GumboTag Tag(const Node* n);

// The children of a document or element node; empty for other nodes.
inline std::span<Node* const> Children(const Node* n) {
  const GumboVector* v = nullptr;
  if (n->type == GUMBO_NODE_DOCUMENT) {
    v = &n->v.document.children;
  } else if (IsElement(n)) {
    v = &n->v.element.children;
  } else {
    return {};
  }
  return {reinterpret_cast<Node* const*>(v->data), v->length};
}

// The data of a text node; empty for other nodes.
inline std::string_view TextOf(const Node* n) {
  return IsText(n) ? n->v.text.text : "";
}

// The markup without the bodies of its script elements (JSON-LD kept) and
// style elements, which nothing reads, and with the runs of white space of
// its text (outside preformatted text) set as one character; parsed, it
// gives the same page.
std::string DropUnread(std::string html);

// Elements nested deeper than this are flattened before parsing, as browsers
// do: their start and end tags are dropped, their text kept.
inline constexpr size_t kMaxTreeDepth = 512;

// The markup with the tags of elements that would nest deeper than limit
// removed (their text stays); unchanged when nothing nests that deep.
std::string CapDepth(std::string html, size_t limit = kMaxTreeDepth);

// What a visitor tells Visit to do next.
enum class Step { Enter, Skip, Stop };

// The next sibling of n, or nothing at the last child.
const Node* NextSibling(const Node* n);

// Visits n and its subtree depth-first in document order. f(node) answers
// Enter to visit the node's children, Skip to pass them over, Stop to end the
// visit. Uses the parent links instead of a stack, so it neither recurses nor
// allocates, however deep the tree.
template <typename F>
void Visit(const Node* root, F&& f) {
  const Node* n = root;
  for (;;) {
    Step step = f(n);
    if (step == Step::Stop) return;
    auto kids = Children(n);
    if (step == Step::Enter && !kids.empty()) {
      n = kids[0];
      continue;
    }
    for (;;) {
      if (n == root) return;
      if (const Node* next = NextSibling(n)) {
        n = next;
        break;
      }
      n = n->parent;
    }
  }
}

// The first element of that tag in n's subtree (n included), in document order.
const Node* FindFirst(const Node* n, GumboTag tag);

// The value of the element's first attribute of that name, without white
// space at both ends; empty when there is none.
std::string_view Attr(const Node* n, const char* name);
// Whether the element has the attribute at all.
bool HasAttr(const Node* n, const char* name);

// Decodes HTML character references in plain text, as in the text of an
// element (named, decimal and hexadecimal references).
std::string DecodeEntities(std::string_view s);

}  // namespace page
