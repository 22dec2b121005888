// Feeds and subscription lists as any site may serve them. The first byte
// picks the Content-Type they come with. Whatever the bytes, the parsers
// end, keep to their limits, and what they give is what their model
// promises: ids never empty, links absolute web addresses, text UTF-8.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed/date.h"
#include "feed/feed.h"
#include "feed/opml.h"
#include "page/text.h"

namespace {

bool webAddress(std::string_view s) {
  return s.empty() || s.starts_with("http://") || s.starts_with("https://");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::string_view kTypes[] = {"",
                                                "application/rss+xml",
                                                "text/xml; charset=windows-1251",
                                                "application/atom+xml; charset=utf-8",
                                                "text/html; charset=iso-8859-1",
                                                "application/feed+json",
                                                "text/xml; charset=shift_jis",
                                                "application/xml; charset=utf-16"};
  if (size == 0) return 0;
  const std::string_view type = kTypes[data[0] % std::size(kTypes)];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  if (auto f = feed::Parse(bytes, type, "https://example.com/dir/feed.xml")) {
    if (f->Entries.size() > feed::kMaxEntries || !page::ValidUtf8(f->Title) ||
        !webAddress(f->Link)) {
      __builtin_trap();
    }
    for (const feed::Entry& e : f->Entries) {
      if (e.ID.empty() || !webAddress(e.Link) || !page::ValidUtf8(e.Title) ||
          !page::ValidUtf8(e.Summary) || !page::ValidUtf8(e.Content) ||
          !page::ValidUtf8(e.Author)) {
        __builtin_trap();
      }
    }
  } else if (f.error().Message().empty()) {
    __builtin_trap();
  }

  // A list read back from what it gives is the same list.
  if (auto list = feed::ParseOpml(bytes)) {
    if (list->size() > feed::kMaxOutlines) __builtin_trap();
    auto again = feed::ParseOpml(feed::FormatOpml("t", *list));
    if (!again || again->size() != list->size()) __builtin_trap();
    for (size_t i = 0; i < list->size(); ++i) {
      if ((*again)[i].URL != (*list)[i].URL) __builtin_trap();
    }
  }
  (void)feed::ParseDate(bytes.substr(0, 64));
  return 0;
}
