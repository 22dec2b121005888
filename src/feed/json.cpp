// JSON Feed 1.0 and 1.1.
#include <nlohmann/json.hpp>

#include "feed/date.h"
#include "feed/formats.h"
#include "page/text.h"

namespace feed::detail {
namespace {

using json = nlohmann::json;

// A feed's members nest four levels (items, an item, its authors, one
// author); whatever nests deeper is dropped as it is read, so that no deep
// tree is ever built.
constexpr int kMaxJsonDepth = 8;

std::string str(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // Ids are strings by the standard and numbers in the wild.
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
  return {};
}

// The name of the first author of authors (1.1) or author (1.0).
std::string authorOf(const json& j) {
  if (auto a = j.find("authors"); a != j.end() && a->is_array()) {
    for (const json& one : *a) {
      if (one.is_object() && !str(one, "name").empty()) return page::Collapse(str(one, "name"));
    }
  }
  if (auto a = j.find("author"); a != j.end() && a->is_object()) {
    return page::Collapse(str(*a, "name"));
  }
  return {};
}

}  // namespace

std::expected<Feed, Error> FromJson(std::string_view utf8, std::string_view address) {
  const json::parser_callback_t shallow = [](int depth, json::parse_event_t event, json&) {
    return !(depth > kMaxJsonDepth &&
             (event == json::parse_event_t::value || event == json::parse_event_t::object_end ||
              event == json::parse_event_t::array_end));
  };
  const json j = json::parse(utf8, shallow, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::unexpected(Error{Error::Kind::Malformed, "not valid JSON"});
  if (!j.is_object()) return std::unexpected(Error{Error::Kind::NotAFeed, "not a JSON object"});
  auto items = j.find("items");
  const bool versioned = str(j, "version").find("jsonfeed.org/version/") != std::string::npos;
  if (!versioned && (items == j.end() || !items->is_array())) {
    return std::unexpected(Error{Error::Kind::NotAFeed, "JSON without feed items"});
  }
  Feed f;
  f.format = Format::Json;
  f.Title = page::Collapse(str(j, "title"));
  f.Link = Resolve(address, str(j, "home_page_url"));
  const std::string feedAuthor = authorOf(j);
  if (items != j.end() && items->is_array()) {
    for (const json& item : *items) {
      if (!item.is_object()) continue;
      if (f.Entries.size() > kMaxEntries) break;
      Entry e;
      e.Base = std::string(address);
      e.ID = str(item, "id");
      e.Title = page::Collapse(str(item, "title"));
      e.Link = Resolve(address, str(item, "url"));
      if (e.Link.empty()) e.Link = Resolve(address, str(item, "external_url"));
      for (const char* key : {"date_published", "date_modified"}) {
        if (auto t = ParseDate(str(item, key)); t && e.Date == 0) e.Date = *t;
      }
      e.Author = authorOf(item);
      if (e.Author.empty()) e.Author = feedAuthor;
      // The summary is plain text; the content is HTML or, failing that, text.
      if (std::string s = str(item, "summary"); !page::Trim(s).empty()) e.Summary = TextToHtml(s);
      e.Content = str(item, "content_html");
      if (page::Trim(e.Content).empty()) e.Content = TextToHtml(str(item, "content_text"));
      f.Entries.push_back(std::move(e));
    }
  }
  Finish(f);
  return f;
}

}  // namespace feed::detail
