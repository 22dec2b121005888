// The words an index is searched for, entries' text as senses, and
// dictionaries' languages.
#include "page/text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "dict/source.h"
#include "page/fold.h"

namespace dict {

namespace {

// WordNet's parts of speech as its dictd data abbreviates them.
constexpr std::pair<std::string_view, std::string_view> kParts[] = {
    {"n", "noun"}, {"v", "verb"}, {"adj", "adjective"}, {"adv", "adverb"}};

// "n 1: text", "2: text", "adj 1: text": a numbered sense, its part of
// speech when it starts a new one.
struct SenseStart {
  // The text view points into the line given to senseStart and lives no longer than it. An empty
  // pos means the line names no part of speech, so the current one goes on.
  std::string_view pos, text;
};
// The line is trimmed first, so indentation is not judged here; PlainSenses asks for the leading
// space itself.
std::optional<SenseStart> senseStart(std::string_view line) {
  std::string_view rest = page::Trim(line);
  SenseStart out;
  for (const auto& [abbr, name] : kParts) {
    // The space after the abbreviation is required, so "noun 1: x" is not taken for "n".
    if (rest.size() > abbr.size() && rest.starts_with(abbr) && rest[abbr.size()] == ' ') {
      out.pos = name;
      rest = page::Trim(rest.substr(abbr.size()));
      break;
    }
  }
  size_t digits = 0;
  while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // The colon must follow one to three digits directly: "12: x" starts a sense, while in "1234: x"
  // the fourth digit stands where the colon should be and the line is refused.
  if (digits == 0 || digits >= rest.size() || rest[digits] != ':') return std::nullopt;
  out.text = page::Trim(rest.substr(digits + 1));
  return out;
}

// dictd's cross references, "{goof}", read as the words alone.
std::string withoutBraces(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '{' && c != '}') out += c;
  }
  return out;
}

// Joins wrapped lines with a single space; a blank line adds nothing, not even the space.
void appendWords(std::string& to, std::string_view line) {
  const std::string words = page::Collapse(line);
  if (words.empty()) return;
  if (!to.empty()) to += ' ';
  to += words;
}

// The character a reference ("amp", "#233", "#xE9") stands for, or none.
std::optional<char32_t> reference(std::string_view name) {
  static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
      {"lt", U'<'}, {"gt", U'>'}, {"amp", U'&'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", 0xA0}};
  for (const auto& [n, c] : kNamed) {
    if (name == n) return c;
  }
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  // strtoul needs a terminated string, which a view into the markup is not.
  const std::string digits(name.substr(hex ? 2 : 1));
  // Eight digits fit an unsigned long of 32 bits even in hexadecimal, so the conversion cannot
  // overflow before the range is tested.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  char* end = nullptr;
  const unsigned long v = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
  // Refuses trailing non-digits, zero, surrogates and values past the end of Unicode, none of
  // which can be written as a character. "#233" and "#xE9" both pass with 233.
  if (*end != '\0' || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
  return char32_t(v);
}

// Compares exactly, so the name must come in lower case, as MarkupText passes it.
bool blockTag(std::string_view tag) {
  static constexpr std::string_view kBlocks[] = {
      "br", "p",  "div", "li", "tr",  "dt", "dd",    "blockquote", "h1", "h2",
      "h3", "h4", "h5",  "h6", "def", "ex", "table", "ul",         "ol"};
  return std::find(std::begin(kBlocks), std::end(kBlocks), tag) != std::end(kBlocks);
}

}  // namespace

// Maps one code point at a time without regard to locale or neighbouring letters. The result may
// differ from the word in byte length, so offsets do not carry over.
std::string LowerKey(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size();)
    page::AppendRune(out, char32_t(u_tolower(UChar32(page::NextRune(word, i)))));
  return out;
}

// The spellings to try, closest to the typed one first: as given, lower case, first letter
// capital, folded. "PARIS" gives "PARIS", "paris", "Paris" and then the folded key if it is new.
// Empty and repeated forms are left out.
std::vector<std::string> Probes(std::string_view word) {
  std::vector<std::string> out;
  auto add = [&](std::string s) {
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end())
      out.push_back(std::move(s));
  };
  add(std::string(word));
  std::string lower = LowerKey(word);
  std::string capital;
  // The capital form is built from lower, so this has to come before lower is moved into the list.
  if (!lower.empty()) {
    size_t i = 0;
    page::AppendRune(capital, char32_t(u_totitle(UChar32(page::NextRune(lower, i)))));
    capital += lower.substr(i);
  }
  add(std::move(lower));
  add(std::move(capital));
  add(page::FoldKey(word));
  return out;
}

bool HasNonAscii(std::string_view s) {
  size_t i = 0;
  // Eight bytes are tested at once: a byte outside ASCII has its top bit set, and the mask keeps
  // just those bits.
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    // Copying avoids a misaligned read, as the text may start at any address.
    std::memcpy(&w, s.data() + i, 8);
    if ((w & 0x8080808080808080ull) != 0) return true;
  }
  // The last seven bytes or fewer, which do not fill a word.
  for (; i < s.size(); ++i) {
    if ((uint8_t(s[i]) & 0x80) != 0) return true;
  }
  return false;
}

// Keeps a row just for headwords with a character outside ASCII, under their folded key. Once
// kMostAccented rows are held, further headwords are dropped silently.
void Accented::Add(std::string_view headword, uint64_t where) {
  if (rows_.size() < kMostAccented && HasNonAscii(headword)) {
    rows_.push_back({page::FoldKey(headword), where});
  }
}

// Must run after the last Add and before Find, whose binary search relies on this order.
void Accented::Sort() {
  std::sort(rows_.begin(), rows_.end());
}

// The key is compared as it stands with folded keys, so the caller must fold it first. Headwords
// that fold alike are neighbours after sorting; at most 16 of them are returned.
std::vector<uint64_t> Accented::Find(std::string_view key) const {
  std::vector<uint64_t> out;
  auto it = std::lower_bound(rows_.begin(), rows_.end(), key,
                             [](const auto& row, std::string_view k) { return row.first < k; });
  for (; it != rows_.end() && it->first == key && out.size() < 16; ++it) out.push_back(it->second);
  return out;
}

// Splits plain text into numbered senses if it has them, otherwise returns all of it as one sense
// without a part of speech. With wrapped set, a paragraph runs to the next blank line; without it,
// each line is its own paragraph.
std::vector<Sense> PlainSenses(std::string_view body, std::string_view headword, bool wrapped) {
  std::vector<std::string_view> lines = page::Lines(body);
  for (std::string_view& l : lines) {
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  }
  while (!lines.empty() && page::Trim(lines.front()).empty()) lines.erase(lines.begin());
  // Many bodies may open by repeating the headword; folding both sides drops that line even when
  // case or accents differ.
  if (!lines.empty() && !headword.empty() &&
      page::FoldKey(page::Trim(lines.front())) == page::FoldKey(page::Trim(headword))) {
    lines.erase(lines.begin());
  }
  std::vector<Sense> senses;
  std::string pos;
  bool numbered = false;
  for (std::string_view l : lines) {
    // A sense must be indented: " n 1: text" starts one, but the same words at the margin are
    // ordinary text.
    if (const auto start = senseStart(l); start && !l.empty() && l[0] == ' ') {
      numbered = true;
      // A number without an abbreviation keeps the part of speech of the sense before it, so "n
      // 1:" followed by "2:" gives two nouns.
      if (!start->pos.empty()) pos = std::string(start->pos);
      senses.push_back({pos, ""});
      appendWords(senses.back().text, start->text);
    } else if (numbered && !page::Trim(l).empty()) {
      // A continuation of the latest sense. Text before the first number belongs to none and is
      // left out.
      appendWords(senses.back().text, l);
    }
  }
  if (!numbered) {
    // Paragraphs, each one line of text.
    std::string text, paragraph;
    auto end = [&] {
      if (paragraph.empty()) return;
      if (!text.empty()) text += '\n';
      text += paragraph;
      paragraph.clear();
    };
    for (std::string_view l : lines) {
      if (page::Trim(l).empty()) {
        end();
      } else {
        appendWords(paragraph, l);
        if (!wrapped) end();
      }
    }
    // The last paragraph has no blank line after it to close it.
    end();
    if (!text.empty()) senses.push_back({"", std::move(text)});
  }
  for (Sense& s : senses) s.text = withoutBraces(s.text);
  return senses;
}

// Reads the markup in one pass, tolerating tags that do not match. When pos is null,
// part-of-speech elements are ordinary text; otherwise their content goes to *pos and not into the
// result.
std::string MarkupText(std::string_view markup, std::string* pos) {
  std::string out;
  std::string* into = &out;  // the part of speech while in its element
  std::string posText;
  int hidden = 0;  // inside elements whose text is not shown
  for (size_t i = 0; i < markup.size();) {
    const char c = markup[i];
    if (c == '<') {
      const size_t close = markup.find('>', i);
      // A '<' that is never closed ends the text there.
      if (close == std::string_view::npos) break;
      std::string_view tag = markup.substr(i + 1, close - i - 1);
      i = close + 1;
      const bool ending = !tag.empty() && tag[0] == '/';
      if (ending) tag.remove_prefix(1);
      // Attributes and the slash of "br/" are cut off; with neither, the whole tag is the name.
      const size_t nameEnd = tag.find_first_of(" \t\n/");
      const std::string name = page::Lower(tag.substr(0, nameEnd));
      if (name == "script" || name == "style" || name == "k") {
        hidden += ending ? -1 : 1;
        // A stray closing tag must not push the depth below zero, or a later opening tag would
        // fail to hide its content.
        hidden = std::max(hidden, 0);
      } else if (pos != nullptr && (name == "pos" || name == "gr")) {
        into = ending ? &out : &posText;
      } else if (blockTag(name)) {
        // Opening and closing tags both break the line, but never twice in a row.
        if (!out.empty() && out.back() != '\n') out += '\n';
      }
      continue;
    }
    if (c == '&') {
      const size_t semi = markup.find(';', i);
      // The distance limit keeps a bare '&' from pairing with a semicolon far off. Whatever is not
      // a known reference falls through and its '&' is kept as text.
      if (semi != std::string_view::npos && semi - i <= 10) {
        if (const auto r = reference(markup.substr(i + 1, semi - i - 1))) {
          if (hidden == 0) page::AppendRune(*into, *r);
          i = semi + 1;
          continue;
        }
      }
    }
    if (hidden == 0) *into += c;
    ++i;
  }
  if (pos != nullptr) *pos = page::Collapse(posText);
  // Lines of collapsed words, none empty.
  std::string text;
  for (std::string_view l : page::Lines(out)) {
    const std::string words = page::Collapse(l);
    if (words.empty()) continue;
    if (!text.empty()) text += '\n';
    text += words;
  }
  return text;
}

// "en_US" becomes "en-us" and then "en"; a tag without a separator is returned whole, in lower
// case.
std::string PrimaryLanguage(std::string_view tag) {
  std::string t = page::Lower(page::Trim(tag));
  std::replace(t.begin(), t.end(), '_', '-');
  return t.substr(0, t.find('-'));
}

std::string LanguageOfName(std::string_view name) {
  // dictd's own English dictionaries, by their file names.
  static constexpr std::string_view kEnglish[] = {
      "wn",       "gcide",  "jargon",    "foldoc",  "vera",           "devil",
      "elements", "easton", "hitchcock", "world02", "moby-thesaurus", "bouvier"};
  // ISO 639 codes, three letters (both forms of ISO 639-2) and two.
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"eng", "en"}, {"deu", "de"}, {"ger", "de"}, {"fra", "fr"}, {"fre", "fr"}, {"spa", "es"},
      {"ita", "it"}, {"por", "pt"}, {"nld", "nl"}, {"dut", "nl"}, {"dan", "da"}, {"swe", "sv"},
      {"nor", "no"}, {"nob", "nb"}, {"nno", "nn"}, {"isl", "is"}, {"ice", "is"}, {"rus", "ru"},
      {"pol", "pl"}, {"ces", "cs"}, {"cze", "cs"}, {"fin", "fi"}, {"hun", "hu"}, {"tur", "tr"},
      {"ell", "el"}, {"gre", "el"}, {"lat", "la"}, {"jpn", "ja"}, {"zho", "zh"}, {"chi", "zh"},
      {"ara", "ar"}, {"hin", "hi"}, {"ukr", "uk"}, {"ron", "ro"}, {"rum", "ro"}, {"gle", "ga"},
      {"cym", "cy"}, {"wel", "cy"}, {"hrv", "hr"}, {"srp", "sr"}, {"slk", "sk"}, {"slo", "sk"},
      {"slv", "sl"}, {"bul", "bg"}, {"lit", "lt"}, {"lav", "lv"}, {"est", "et"}, {"epo", "eo"},
      {"afr", "af"}, {"kur", "ku"}, {"swa", "sw"}, {"wol", "wo"}};
  const std::string lower = page::Lower(name);
  if (std::find(std::begin(kEnglish), std::end(kEnglish), lower) != std::end(kEnglish)) return "en";
  // The first code among the name's words; a two-letter one only as its
  // first word ("en-de"), as short words of names are often no codes.
  std::string word;
  bool first = true;
  // Runs one step past the end so that the last word is tested too.
  for (size_t i = 0; i <= lower.size(); ++i) {
    if (i < lower.size() && lower[i] >= 'a' && lower[i] <= 'z') {
      word += lower[i];
      continue;
    }
    for (const auto& [three, two] : kCodes) {
      // "freedict-deu-eng" gives "de": "freedict" is no code and "deu" is the first that is.
      if (word == three || (first && word == two)) return std::string(two);
    }
    // Digits or punctuation at the start make no word, so they do not use up the first place.
    if (!word.empty()) first = false;
    word.clear();
  }
  return {};
}

}  // namespace dict
