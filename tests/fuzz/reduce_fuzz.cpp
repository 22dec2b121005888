// Page bytes through everything a fetched page goes through: decoding,
// parsing, reduction and the layout of both views.
#include <cstddef>
#include <cstdint>
#include <string>

#include "page/reduce.h"
#include "ui/geometry.h"
#include "ui/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ui::Renderer* renderer = [] {
    ui::Setup(1620, 2160);
    auto* r = new ui::Renderer;
    r->SetScale(1.0);
    return r;
  }();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  page::Page p = page::FromHtml(std::move(bytes), "text/html", "https://example.com/a/page.html");
  (void)renderer->NewDoc(p.Full, "End.");
  (void)renderer->NewDoc(p.Article, "");
  return 0;
}
