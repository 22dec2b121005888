/*
 * Turns highlight records into JSON text and back, and writes them out as Markdown. Reading goes
 * from parseHighlights through fromJson, which checks each entry on its own, so one bad entry
 * costs only itself. Writing goes through toJson, whose keys and value shapes must match what
 * fromJson looks up. highlightsMarkdown is one-way: it groups the records by address, orders the
 * groups and prints them. The functions share no state and touch no file; they work on strings and
 * vectors passed in.
 */
#include "page/highlights.h"

#include <time.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "page/text.h"

namespace page {

namespace {

using json = nlohmann::json;

// The pointer refers into o, so it is good only while o lives unchanged. A value of another type
// counts as absent.
const std::string* stringAt(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::optional<int64_t> numberAt(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// A place as [block, byte]; none when it is not two small whole numbers.
std::optional<Place> placeAt(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_array() || it->size() != 2) return std::nullopt;
  const json& b = (*it)[0];
  const json& at = (*it)[1];
  if (!b.is_number_integer() || !at.is_number_integer()) return std::nullopt;
  // Read as 64 bits and checked before the narrowing to int below, so 3000000000 is refused
  // instead of wrapping to a negative place.
  const int64_t block = b.get<int64_t>(), byte = at.get<int64_t>();
  if (block < 0 || byte < 0 || block > INT32_MAX || byte > INT32_MAX) return std::nullopt;
  return Place{int(block), int(byte)};
}

std::optional<Highlight> fromJson(const json& o) {
  if (!o.is_object()) return std::nullopt;
  const auto id = numberAt(o, "id"), made = numberAt(o, "made");
  const auto from = placeAt(o, "from"), to = placeAt(o, "to");
  const std::string* url = stringAt(o, "url");
  const std::string* text = stringAt(o, "text");
  // These fields must all be present. An empty range (to equal to from) passes, a reversed one
  // does not. Text over the limit drops the entry, whereas a long note is only shortened below.
  if (!id || !from || !to || url == nullptr || text == nullptr || url->empty() || text->empty() ||
      *to < *from || text->size() > kMaxHighlightText) {
    return std::nullopt;
  }
  Highlight h;
  h.id = *id;
  h.url = *url;
  h.text = *text;
  h.from = *from;
  h.to = *to;
  // A missing or non-integer time becomes 0, which sorts the highlight as the oldest.
  h.made = made.value_or(0);
  auto view = o.find("view");
  // Anything but "full", even a missing view, means the reading view.
  h.full = view != o.end() && view->is_string() && *view == "full";
  for (auto [key, field] : {std::pair{"title", &h.title}, std::pair{"before", &h.before},
                            std::pair{"after", &h.after}, std::pair{"note", &h.note}}) {
    if (const std::string* s = stringAt(o, key)) *field = *s;
  }
  if (h.note.size() > kMaxNote) h.note = std::string(Utf8Prefix(h.note, kMaxNote));
  return h;
}

json toJson(const Highlight& h) {
  return json{{"id", h.id},
              {"url", h.url},
              {"title", h.title},
              {"view", h.full ? "full" : "article"},
              {"from", {h.from.block, h.from.at}},
              {"to", {h.to.block, h.to.at}},
              {"text", h.text},
              {"before", h.before},
              {"after", h.after},
              {"note", h.note},
              {"made", h.made}};
}

// Text on one Markdown line: its line breaks and runs of white space one
// space each.
std::string oneLine(std::string_view s) {
  return Collapse(s);
}

}  // namespace

std::string LocalTime(int64_t seconds, bool withTime) {
  const time_t t = time_t(seconds);
  tm local{};
  ::localtime_r(&t, &local);
  char when[64];
  const size_t n = withTime ? std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local)
                            : std::strftime(when, sizeof when, "%Y-%m-%d", &local);
  return std::string(when, n);
}

std::optional<std::vector<Highlight>> parseHighlights(std::string_view text) {
  // With exceptions turned off, broken JSON comes back as a discarded value, tested next.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto list = doc.find("highlights");
  if (list == doc.end() || !list->is_array()) return std::nullopt;
  std::vector<Highlight> out;
  for (const json& o : *list) {
    // Counts accepted entries, so damaged or repeated ones do not use up the limit.
    if (out.size() >= kMaxHighlights) break;
    if (auto h = fromJson(o)) {
      // An id twice (an edited file): the first stands.
      if (std::ranges::none_of(out, [&](const Highlight& k) { return k.id == h->id; }))
        out.push_back(std::move(*h));
    }
  }
  return out;
}

std::string formatHighlights(const std::vector<Highlight>& all) {
  json list = json::array();
  for (const Highlight& h : all) list.push_back(toJson(h));
  // Text that is not UTF-8 never reaches here (the page model's is);
  // should some, it is written replaced rather than failing the write.
  return json{{"highlights", std::move(list)}}.dump(1, ' ', false, json::error_handler_t::replace) +
         "\n";
}

std::string highlightsMarkdown(const std::vector<Highlight>& all) {
  // The pages, by the newest highlight made on each, newest first.
  std::map<std::string_view, std::vector<const Highlight*>> pages;
  // The map's keys and the pointers refer into all, which must stay unchanged until the text is
  // built.
  for (const Highlight& h : all) pages[h.url].push_back(&h);
  std::vector<std::vector<const Highlight*>*> order;
  for (auto& [url, list] : pages) {
    // Reading view before full view, then by place; the id settles equal places.
    std::ranges::sort(list, [](const Highlight* a, const Highlight* b) {
      return std::tie(a->full, a->from, a->id) < std::tie(b->full, b->from, b->id);
    });
    order.push_back(&list);
  }
  auto newest = [](const std::vector<const Highlight*>* l) {
    int64_t m = 0;
    for (const Highlight* h : *l) m = std::max(m, h->made);
    return m;
  };
  // Pages with highlights made at 100 and 300, and at 200, come out as 300, then 200. Ties keep
  // the map's order, by address.
  std::ranges::stable_sort(order, [&](auto* a, auto* b) { return newest(a) > newest(b); });
  std::string out = "# Highlights\n";
  for (const auto* list : order) {
    // First in page order, not the newest, so the heading uses this record's title.
    const Highlight& first = *list->front();
    std::string title = oneLine(first.title);
    if (title.empty()) title = first.url;
    out += "\n## " + title + "\n\n<" + first.url + ">  \nRead " + LocalTime(newest(list), false) +
           "\n";
    for (const Highlight* h : *list) {
      // The blank line ends the block before; without it Markdown would run neighbouring
      // quotations together, or a note into its quotation.
      out += "\n";
      for (std::string_view line : Lines(h->text)) {
        out += "> " + oneLine(line) + "\n";
      }
      if (!Trim(h->note).empty()) {
        out += "\n";
        for (std::string_view line : Lines(h->note)) {
          out += std::string(Trim(line)) + "\n";
        }
      }
    }
  }
  return out;
}

}  // namespace page
