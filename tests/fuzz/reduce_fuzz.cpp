// Page bytes through everything a fetched page goes through: decoding,
// parsing, reduction and the layout of both views, in both styles. The page must come out
// the same whether or not the script and style bodies were dropped before
// parsing, and whether its whole view was made with its article or later.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "page/charset.h"
#include "page/html.h"
#include "page/reduce.h"
#include "ui/geometry.h"
#include "ui/renderer.h"

namespace {

// A view's blocks with each link by its address rather than its number
// (and no table numbers): the page whatever order its links were met in.
std::vector<std::string> byAddress(const page::Page& p, const std::vector<page::Block>& view) {
  auto address = [&](int n) {
    return n >= 1 && size_t(n) <= p.Links.size() ? p.Links[size_t(n - 1)] : std::to_string(n);
  };
  std::vector<std::string> out;
  for (const page::Block& b : view) {
    std::string s = std::to_string(b.Kind) + " " + std::to_string(b.Level) + " " + b.Text + " " +
                    b.Image + " " + b.Alt + " " + (b.Link ? address(b.Link) : "");
    for (const page::Range& r : b.Links)
      s += " " + std::to_string(r.Start) + "," + std::to_string(r.End) + " " + address(r.Link);
    for (const page::Cell& c : b.Cells)
      s += " |" + std::to_string(c.Start) + "," + std::to_string(c.End);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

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
  // The page as it opens, its whole view made when asked for, is the same
  // page but for the numbers of its links.
  page::Page lazy = page::FromHtml(bytes, "text/html", kAddress);
  page::Complete(lazy);
  if (lazy.Title != p.Title || lazy.Anchors != p.Anchors ||
      byAddress(lazy, lazy.Article) != byAddress(p, p.Article) ||
      byAddress(lazy, lazy.Full) != byAddress(p, p.Full)) {
    __builtin_trap();  // the whole view made later is another page
  }
  (void)renderer->NewDoc(p.Full, "End.");
  (void)renderer->NewDoc(p.Article, "");
  // Set as a book in the page's own language: its hyphenation too.
  (void)renderer->NewDoc(p.Full, "End.", ui::Setting{ui::Style::Book, p.Lang});
  return 0;
}
