#include "ui/language.h"

#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "page/text.h"

namespace ui {
namespace {

struct Words {
  std::string_view tag;
  std::string_view words;  // the language's most frequent short words, lower case
};

constexpr std::array<Words, 11> kWords = {{
    {"en",
     "the and of to in is that it was for with as on are this be by from have not which but "
     "they were or an at you he she we their has had will would"},
    {"de",
     "der die das und ist nicht ein eine zu den von mit sich des auf für im dem auch es werden "
     "aus er hat dass sie nach wird bei einer um noch wie über oder sind"},
    {"fr",
     "le la les des et est une un du en que qui dans pour pas sur au il elle par sont ce avec "
     "plus ne se mais ou nous vous été aux cette"},
    {"es",
     "el la los las de que y en un una por con para es del se no al lo como más pero sus le ya "
     "fue este ha porque esta son entre cuando muy sin sobre"},
    {"it",
     "il la di che e un una per non sono del della con le gli si da in è al ma come più anche "
     "nel questo alla dei delle ha essere"},
    {"pt",
     "o a os as de que e do da em um uma para com não por mais dos das se na no foi ao ele ela "
     "mas como são também isso está pelo pela"},
    {"nl",
     "de het een en van is dat op te in zijn voor met niet die aan er ook als bij door maar om "
     "dan nog wordt naar uit worden deze kan"},
    {"da",
     "og i at det er en til på de med af for ikke der som han den var et har jeg om men fra kan "
     "skal vil efter også blev være hvor hun"},
    {"sv",
     "och i att det som en på är av för med till den har de inte om ett han men var jag sig "
     "från vi så kan när hon efter också eller skulle"},
    {"nb",
     "og i det er som en på til å av for med at har ikke den de om et men var jeg fra kan vil "
     "skal etter også ble være hun eller hvor"},
    {"is",
     "og að í á er sem við en til um með ekki var það hann hún af fyrir eru frá eftir þegar "
     "hafa þá verið mjög hefur"},
}};

// Each frequent word with the languages it belongs to.
const std::unordered_map<std::string_view, std::vector<size_t>>& frequent() {
  static const auto table = [] {
    std::unordered_map<std::string_view, std::vector<size_t>> t;
    for (size_t l = 0; l < kWords.size(); ++l) {
      for (std::string_view w : page::Fields(kWords[l].words)) t[w].push_back(l);
    }
    return t;
  }();
  return table;
}

// The words a judgement takes at most: a few paragraphs tell.
constexpr size_t kMostWords = 3000;
// Fewer words than this tell nothing.
constexpr int kFewestWords = 30;
// The frequent words of a language make up about a third of its running
// text; a text where the best language's make up less than this share is
// in none of them.
constexpr double kLeastShare = 0.08;
// The best language must lead the next by this much.
constexpr double kLead = 1.5;

std::string_view primary(std::string_view lang) {
  lang = page::Trim(lang);
  return lang.substr(0, lang.find_first_of("-_"));
}

}  // namespace

std::optional<std::string> TextLanguage(std::string_view text) {
  std::array<double, kWords.size()> score{};
  int words = 0;
  for (std::string_view field : page::Fields(text)) {
    if (size_t(words) >= kMostWords) break;
    // The word without the punctuation around it, in lower case.
    size_t from = 0, to = field.size();
    auto punct = [](char c) {
      return std::string_view(".,;:!?\"'()[]«»“”‘’-").find(c) != std::string_view::npos;
    };
    while (from < to && punct(field[from])) ++from;
    while (to > from && punct(field[to - 1])) --to;
    if (from == to) continue;
    ++words;
    const std::string lower = page::Lower(field.substr(from, to - from));
    auto it = frequent().find(lower);
    if (it == frequent().end()) continue;
    // A word of several languages counts for each, a share of one.
    for (size_t l : it->second) score[l] += 1.0 / double(it->second.size());
  }
  if (words < kFewestWords) return std::nullopt;
  size_t best = 0;
  for (size_t l = 1; l < score.size(); ++l) best = score[l] > score[best] ? l : best;
  double second = 0;
  for (size_t l = 0; l < score.size(); ++l)
    second = l != best ? std::max(second, score[l]) : second;
  if (score[best] < kLeastShare * words) return std::string();  // none of ours
  if (score[best] < kLead * second) return std::nullopt;        // too close to tell
  return std::string(kWords[best].tag);
}

std::optional<std::string> HyphenLanguage(std::string_view lang, std::string_view text) {
  const std::string said = page::Trim(lang).empty() ? "en" : std::string(page::Trim(lang));
  const std::optional<std::string> shown = TextLanguage(text);
  if (!shown) return said;
  if (shown->empty()) return std::nullopt;
  const std::string first = page::Lower(primary(said));
  // Norwegian is one set of patterns however the page names it.
  const bool norwegian = *shown == "nb" && (first == "no" || first == "nn");
  if (*shown == first || norwegian) return said;
  return *shown;
}

}  // namespace ui
