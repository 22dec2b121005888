#include "page/html.h"

#include <cstddef>
#include <cstdlib>

#include "page/text.h"

namespace page {

// Every block gumbo allocates carries this header and sits in one circular
// list, so that the whole parse can be freed without walking the tree.
struct alignas(std::max_align_t) BlockHeader {
  BlockHeader* prev;
  BlockHeader* next;
};

struct Html::Arena {
  std::string text;  // gumbo's tree points into its input
  BlockHeader head{&head, &head};
  GumboOutput* output = nullptr;

  static void* allocate(void* self, size_t size) {
    auto* arena = static_cast<Arena*>(self);
    auto* h = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (h == nullptr) std::abort();  // gumbo has no way to report a failed allocation
    h->prev = &arena->head;
    h->next = arena->head.next;
    arena->head.next->prev = h;
    arena->head.next = h;
    return h + 1;
  }

  static void deallocate(void*, void* p) {
    if (p == nullptr) return;
    auto* h = static_cast<BlockHeader*>(p) - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    std::free(h);
  }

  ~Arena() {
    for (BlockHeader* h = head.next; h != &head;) {
      BlockHeader* next = h->next;
      std::free(h);
      h = next;
    }
  }
};

Html Html::Parse(std::string text, bool asWritten) {
  Html html;
  html.arena_ = std::make_unique<Arena>();
  Arena& a = *html.arena_;
  a.text = CapDepth(asWritten ? std::move(text) : DropUnread(std::move(text)));
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::allocate;
  options.deallocator = &Arena::deallocate;
  options.userdata = &a;
  // Gumbo copies the stack of open elements into every error it records,
  // which makes deeply nested pages cost quadratic memory and time. The
  // errors are of no use here.
  options.max_errors = 0;
  a.output = gumbo_parse_with_options(&options, a.text.data(), a.text.size());
  return html;
}

Html::Html(Html&&) noexcept = default;
Html& Html::operator=(Html&&) noexcept = default;
Html::~Html() = default;

const Node* Html::Document() const {
  return arena_->output->document;
}

GumboTag Tag(const Node* n) {
  if (!IsElement(n)) return GUMBO_TAG_UNKNOWN;
  GumboTag tag = n->v.element.tag;
  if (tag != GUMBO_TAG_UNKNOWN || n->v.element.original_tag.length == 0) return tag;
  GumboStringPiece name = n->v.element.original_tag;
  gumbo_tag_from_original_text(&name);
  std::string lower = Lower(std::string_view(name.data, name.length));
  if (lower == "picture") return TagPicture;
  if (lower == "dialog") return TagDialog;
  return GUMBO_TAG_UNKNOWN;
}

const Node* NextSibling(const Node* n) {
  const Node* p = n->parent;
  if (p == nullptr) return nullptr;
  auto kids = Children(p);
  size_t i = n->index_within_parent;
  if (i >= kids.size() || kids[i] != n) {
    // Not expected from gumbo; find the node the slow way rather than trust a stale index.
    for (i = 0; i < kids.size() && kids[i] != n; ++i) {
    }
  }
  return i + 1 < kids.size() ? kids[i + 1] : nullptr;
}

const Node* FindFirst(const Node* n, GumboTag tag) {
  const Node* found = nullptr;
  Visit(n, [&](const Node* x) {
    if (Tag(x) == tag) {
      found = x;
      return Step::Stop;
    }
    return Step::Enter;
  });
  return found;
}

std::string_view Attr(const Node* n, const char* name) {
  if (!IsElement(n)) return {};
  const GumboAttribute* a = gumbo_get_attribute(&n->v.element.attributes, name);
  return a == nullptr ? std::string_view{} : Trim(a->value);
}

bool HasAttr(const Node* n, const char* name) {
  return IsElement(n) && gumbo_get_attribute(&n->v.element.attributes, name) != nullptr;
}

std::string DecodeEntities(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  // The text of a title element is RCDATA: references are decoded as in
  // ordinary text and no markup is recognised. "<" is written as a reference
  // so that nothing can end the element early, and carriage returns too, so
  // that the parser keeps them instead of turning them into line feeds.
  std::string doc = "<title>";
  doc.reserve(s.size() + 16);
  for (char c : s) {
    if (c == '<') {
      doc += "&lt;";
    } else if (c == '\r') {
      doc += "&#13;";
    } else {
      doc += c;
    }
  }
  Html html = Html::Parse(std::move(doc));
  std::string out;
  if (const Node* title = FindFirst(html.Document(), GUMBO_TAG_TITLE)) {
    for (const Node* c : Children(title)) out += TextOf(c);
  }
  return out;
}

}  // namespace page
