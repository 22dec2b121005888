// Page bytes through everything a fetched page goes through: decoding,
// parsing, reduction and the layout of both views, in both styles. The page must come out
// the same whether or not the script and style bodies were dropped before
// parsing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "page/charset.h"
#include "page/html.h"
#include "page/reduce.h"
#include "ui/geometry.h"
#include "ui/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ui::Renderer* renderer = new ui::Renderer;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = page::Decode(bytes, page::Sniff(bytes, "text/html"));
  constexpr std::string_view kAddress = "https://example.com/a/page.html";
  const page::Html dropped = page::Html::Parse(text);
  const page::Html whole = page::Html::Parse(text, /*asWritten=*/true);
  const page::Page p = page::Reduce(dropped.Document(), kAddress);
  const page::Page q = page::Reduce(whole.Document(), kAddress);
  if (p.Title != q.Title || p.Lang != q.Lang || p.Links != q.Links || p.Article != q.Article ||
      p.Full != q.Full) {
    __builtin_trap();  // dropping the unread bodies changed the page
  }
  (void)renderer->NewDoc(p.Full, "End.");
  (void)renderer->NewDoc(p.Article, "");
  // Set as a book in the page's own language: its hyphenation too.
  (void)renderer->NewDoc(p.Full, "End.", ui::Setting{ui::Style::Book, p.Lang});
  return 0;
}
