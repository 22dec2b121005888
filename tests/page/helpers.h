// Shared by the page tests: parse a fixture and describe blocks compactly,
// so that a table row reads like the page it expects.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builder.h"
#include "page/html.h"
#include "page/page.h"

namespace page::testing {

// Calls f(path, html) for each sample page and fuzzing seed (the test
// target names their folders); the pages seen.
template <typename F>
int ForEachSamplePage(F&& f) {
  int pages = 0;
  for (const char* dir : {SAMPLES_DIR, FUZZ_SEEDS_DIR}) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() != ".html") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      f(e.path(), text.str());
      ++pages;
    }
  }
  return pages;
}

inline std::string kindName(const Block& b) {
  switch (b.Kind) {
    case KindPara:
      return "P";
    case KindHeading:
      return "H" + std::to_string(b.Level);
    case KindItem:  // with its depth past the first
      return b.Level > 1 ? "LI" + std::to_string(b.Level) : "LI";
    case KindQuote:
      return "Q";
    case KindPre:
      return "PRE";
    case KindCaption:
      return "CAP";
    case KindImage:
      return "IMG";
    case KindForm:
      return "FORM";
    case KindRow:
      return "ROW";
    default:
      return "?" + std::to_string(b.Kind);
  }
}

// "P see here [3,8)#1", "IMG <https://x/a.jpg> alt=\"A map\" #2", "FORM Search {https://x/s q
// t=x}".
inline std::string describe(const Block& b) {
  std::string s = kindName(b) + " " + b.Text;
  if (b.Kind == KindImage) s += "<" + b.Image + ">";
  if (!b.Alt.empty()) s += " alt=\"" + b.Alt + "\"";
  if (b.Link != 0) s += " #" + std::to_string(b.Link);
  for (const auto& r : b.Links) {
    s += " [" + std::to_string(r.Start) + "," + std::to_string(r.End) + ")#" +
         std::to_string(r.Link);
  }
  if (b.Form) {
    s += " {" + b.Form->Action + " " + b.Form->Field;
    for (const auto& [k, v] : b.Form->Hidden) s += " " + k + "=" + v;
    s += "}";
  }
  return s;
}

inline std::vector<std::string> describe(const std::vector<Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) out.push_back(describe(b));
  return out;
}

inline constexpr const char* kBase = "https://example.com/dir/page.html";

// Walks the body of the fixture with a fresh builder in the given modes.
struct Built {
  std::vector<std::string> blocks;
  std::vector<std::string> links;
};

inline Built build(const std::string& html, bool articleMode = false, bool showHidden = false,
                   bool skipMenus = false) {
  Html doc = Html::Parse(html);
  builder b(Url::Parse(kBase));
  b.articleMode = articleMode;
  b.showHidden = showHidden;
  b.skipMenus = skipMenus;
  const Node* body = FindFirst(doc.Document(), GUMBO_TAG_BODY);
  b.findAnchors(body, kBase);
  b.walk(body);
  b.flush();
  return {describe(b.blocks), b.links};
}

}  // namespace page::testing
