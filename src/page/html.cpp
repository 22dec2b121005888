#include "page/html.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "page/text.h"

namespace page {

// Gumbo makes a few small allocations for every node of a page (the node,
// its text, its list of children), millions of them for a large page. The
// arena carves those of up to kSmall bytes from chunks of its own, each
// after a word naming its size class, and keeps a freed one on its class's
// list for the next of that size; larger ones are malloc's, in a circular
// list. The whole parse is freed with the chunks and the list, without
// walking the tree. Gumbo's structures need no more than the alignment of
// a pointer. Under AddressSanitizer the bytes of the chunks that are no
// block's (the words before the blocks, a block's room past its size,
// freed blocks, the unused end of a chunk) are marked unreachable, so
// that the sanitizer sees the bounds of each block as it does malloc's;
// elsewhere the marks cost nothing.
namespace {

void unreachable(const void* p, size_t n) {
  ASAN_POISON_MEMORY_REGION(p, n);
}
void reachable(const void* p, size_t n) {
  ASAN_UNPOISON_MEMORY_REGION(p, n);
}

}  // namespace

struct LargeHeader {
  LargeHeader* prev;
  LargeHeader* next;
  uint64_t kind;  // 0: the word before a large block's bytes
};

struct Html::Arena {
  static constexpr size_t kWord = sizeof(uint64_t);
  static constexpr size_t kSmall = 256;
  static constexpr size_t kChunk = 256 << 10;

  std::string text;  // gumbo's tree points into its input
  LargeHeader head{&head, &head, 0};
  std::vector<std::unique_ptr<char[]>> chunks;
  char* at = nullptr;  // the free part of the last chunk
  char* end = nullptr;
  void* freed[kSmall / kWord + 1] = {};  // each class's freed blocks, linked through their bytes
  GumboOutput* output = nullptr;

  static void* allocate(void* self, size_t size) {
    auto* arena = static_cast<Arena*>(self);
    if (size <= kSmall) return arena->small(size);
    auto* h = static_cast<LargeHeader*>(std::malloc(sizeof(LargeHeader) + size));
    if (h == nullptr) std::abort();  // gumbo has no way to report a failed allocation
    h->prev = &arena->head;
    h->next = arena->head.next;
    h->kind = 0;
    arena->head.next->prev = h;
    arena->head.next = h;
    return h + 1;
  }

  static void deallocate(void* self, void* p) {
    if (p == nullptr) return;
    uint64_t* word = static_cast<uint64_t*>(p) - 1;
    reachable(word, kWord);
    if (const uint64_t cls = *word; cls != 0) {
      // A small block: on its class's list.
      unreachable(word, kWord);
      auto* arena = static_cast<Arena*>(self);
      reachable(p, sizeof(void*));
      *static_cast<void**>(p) = arena->freed[cls];
      unreachable(p, cls * kWord);
      arena->freed[cls] = p;
      return;
    }
    auto* h = static_cast<LargeHeader*>(p) - 1;
    h->prev->next = h->next;
    h->next->prev = h->prev;
    std::free(h);
  }

  void* small(size_t size) {
    const size_t cls = std::max<size_t>(1, (size + kWord - 1) / kWord);
    if (void* p = freed[cls]) {
      reachable(p, sizeof(void*));
      freed[cls] = *static_cast<void**>(p);
      unreachable(p, cls * kWord);
      reachable(p, size);
      return p;
    }
    const size_t need = kWord + cls * kWord;
    if (size_t(end - at) < need) {
      chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
      at = chunks.back().get();
      end = at + kChunk;
      unreachable(at, kChunk);
    }
    auto* word = reinterpret_cast<uint64_t*>(at);
    reachable(word, kWord);
    *word = cls;
    unreachable(word, kWord);
    at += need;
    reachable(word + 1, size);
    return word + 1;
  }

  ~Arena() {
    for (const auto& chunk : chunks) reachable(chunk.get(), kChunk);
    for (LargeHeader* h = head.next; h != &head;) {
      LargeHeader* next = h->next;
      std::free(h);
      h = next;
    }
  }
};

Html Html::Parse(std::string text, bool asWritten) {
  return ParseMarkup(CapDepth(asWritten ? std::move(text) : DropUnread(std::move(text))));
}

Html Html::ParseMarkup(std::string markup) {
  Html html;
  html.arena_ = std::make_unique<Arena>();
  Arena& a = *html.arena_;
  a.text = std::move(markup);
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

const std::string& Html::Markup() const {
  return arena_->text;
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
