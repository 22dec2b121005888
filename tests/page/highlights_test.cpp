// The highlights file both ways and the Markdown written of it.
#include "page/highlights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace page {
namespace {

Highlight Made(int64_t id, std::string url, std::string title, Place from, std::string text,
               std::string note = {}, int64_t made = 1800014400) {
  Highlight h;
  h.id = id;
  h.url = std::move(url);
  h.title = std::move(title);
  h.from = from;
  h.to = {from.block, from.at + int(text.size())};
  h.text = std::move(text);
  h.note = std::move(note);
  h.made = made;
  return h;
}

TEST(HighlightsFile, BothWaysAndDamage) {
  std::vector<Highlight> all = {
      Made(1, "https://a.example/x", "A", {3, 10}, "first \"quoted\" words",
           "a note\nof two lines"),
      Made(2, "https://b.example/", "B", {0, 0}, "caf\u00e9 \u00e0 deux")};
  all[1].full = true;
  all[1].before = "Un ";
  all[1].after = " temps";
  EXPECT_EQ(parseHighlights(formatHighlights(all)), all);

  struct Row {
    const char* name;
    std::string text;
    std::optional<size_t> kept;  // none: the file is not read
  };
  const Row rows[] = {
      {"empty", "", std::nullopt},
      {"not JSON", "{\"highlights\": [", std::nullopt},
      {"no list", "{\"other\": []}", std::nullopt},
      {"an empty list", "{\"highlights\": []}", 0},
      {"damaged entries skipped",
       R"({"highlights": [1, {"id": 1}, {"id": 2, "url": "u", "text": "t", "from": [0, 5], "to": [0, 2]},
           {"id": 3, "url": "u", "text": "t", "from": [-1, 0], "to": [0, 2]},
           {"id": 4, "url": "u", "text": "t", "from": [0, 0], "to": [0, 1], "note": 7},
           {"id": 4, "url": "u", "text": "again", "from": [0, 0], "to": [0, 1]}]})",
       1},
  };
  for (const Row& r : rows) {
    const auto got = parseHighlights(r.text);
    ASSERT_EQ(got.has_value(), r.kept.has_value()) << r.name;
    if (got) {
      EXPECT_EQ(got->size(), *r.kept) << r.name;
    }
  }
  // An id repeated: the first stands.
  EXPECT_EQ(parseHighlights(rows[4].text)->front().text, "t");
}

TEST(HighlightsFile, ALongNoteIsCutAtACharacter) {
  Highlight h = Made(1, "https://a.example/", "A", {0, 0}, "words");
  h.note = std::string(kMaxNote - 1, 'x') + "\u00e9\u00e9";
  const auto back = parseHighlights(formatHighlights({h}));
  ASSERT_TRUE(back && back->size() == 1);
  EXPECT_EQ(back->front().note.size(), kMaxNote - 1);
}

TEST(HighlightsMarkdown, PagesNewestFirstQuotesInPageOrder) {
  const std::vector<Highlight> all = {
      Made(1, "https://a.example/x", "Tides", {5, 0}, "later words", "", 1800014400),
      Made(2, "https://b.example/", "", {0, 0}, "on b", "", 1800014900),
      Made(3, "https://a.example/x", "Tides", {2, 4}, "earlier\nwords across blocks",
           "my note\n\nsecond line", 1800014500),
  };
  const std::string md = highlightsMarkdown(all);
  EXPECT_EQ(md,
            "# Highlights\n"
            "\n## https://b.example/\n\n<https://b.example/>  \nRead 2027-01-15\n"
            "\n> on b\n"
            "\n## Tides\n\n<https://a.example/x>  \nRead 2027-01-15\n"
            "\n> earlier\n> words across blocks\n\nmy note\n\nsecond line\n"
            "\n> later words\n");
  EXPECT_EQ(highlightsMarkdown({}), "# Highlights\n");
}

}  // namespace
}  // namespace page
