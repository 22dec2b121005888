#include "ui/script.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ushape.h>
#include <unicode/utext.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "ui/draw.h"
#include "ui/line.h"

namespace ui {

namespace {

// Scripts whose words run on without spaces, so that a line may end inside
// a "word" as the splitter on spaces sees it: Thai, Lao, Myanmar, Khmer,
// CJK punctuation, kana and ideographs, full-width forms. Hangul is left
// out: Korean puts spaces between words and keeps each word whole.
bool runsOn(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) ||
         (c >= 0x1780 && c <= 0x17FF) || (c >= 0x2E80 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Right-to-left blocks: Hebrew to Arabic Extended-A, their presentation
// forms, and the historic right-to-left scripts.
bool rightToLeftBlock(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

// Vowel signs of Indic and Southeast Asian scripts that are written before
// the consonant cluster they follow in the text ("ि" in "कि").
bool preBase(char32_t c) {
  switch (c) {
    case 0x093F:  // Devanagari i
    case 0x09BF:  // Bengali i
    case 0x09C7:  // Bengali e
    case 0x09C8:  // Bengali ai
    case 0x0A3F:  // Gurmukhi i
    case 0x0ABF:  // Gujarati i
    case 0x0B47:  // Oriya e
    case 0x0BC6:  // Tamil e
    case 0x0BC7:  // Tamil ee
    case 0x0BC8:  // Tamil ai
    case 0x0D46:  // Malayalam e
    case 0x0D47:  // Malayalam ee
    case 0x0D48:  // Malayalam ai
    case 0x0DD9:  // Sinhala e
    case 0x0DDB:  // Sinhala ai
    case 0x1031:  // Myanmar e
    case 0x17C1:  // Khmer e
    case 0x17C2:  // Khmer ae
    case 0x17C3:  // Khmer ai
      return true;
    default:
      return false;
  }
}

// Scripts of India and Sri Lanka, Myanmar and Khmer: consonant clusters
// joined by a virama, vowel signs around them.
bool indic(char32_t c) {
  return (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x1000 && c <= 0x109F) ||
         (c >= 0x1780 && c <= 0x17FF);
}

// Moves each pre-base vowel sign before its consonant cluster: consonants
// joined by viramas, each with its nukta. Two-part vowels ("ো" = "ে" +
// "া") are split so that the first part moves. Without a shaping engine on
// the tablet this is the one reordering the letters need to read right;
// conjuncts still show their virama.
std::u32string placeVowelSigns(std::u32string r) {
  std::u32string out;
  out.reserve(r.size() + 4);
  auto consonant = [](char32_t c) { return indic(c) && u_charType(UChar32(c)) == U_OTHER_LETTER; };
  for (char32_t c : r) {
    char32_t second = 0;
    if (!preBase(c) && indic(c)) {
      UErrorCode err = U_ZERO_ERROR;
      const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
      icu::UnicodeString parts;
      if (U_SUCCESS(err) && nfc->getRawDecomposition(UChar32(c), parts) &&
          parts.countChar32() == 2 && preBase(char32_t(parts.char32At(0)))) {
        second = char32_t(parts.char32At(parts.moveIndex32(0, 1)));
        c = char32_t(parts.char32At(0));
      }
    }
    if (preBase(c)) {
      size_t at = out.size();
      auto nukta = [&](size_t k) { return k > 0 && u_getCombiningClass(UChar32(out[k - 1])) == 7; };
      if (nukta(at)) --at;
      if (at > 0 && consonant(out[at - 1])) {
        --at;
        // Further consonants joined to this one by a virama.
        while (at >= 2 && u_getCombiningClass(UChar32(out[at - 1])) == 9) {
          size_t k = at - 1;
          if (nukta(k)) --k;
          if (k == 0 || !consonant(out[k - 1])) break;
          at = k - 1;
        }
      }
      out.insert(out.begin() + std::ptrdiff_t(at), c);
    } else {
      out += c;
    }
    if (second) out += second;
  }
  return out;
}

bool arabic(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF);
}

template <typename Pred>
bool any(std::string_view s, Pred pred) {
  for (size_t i = 0; i < s.size();) {
    if (pred(NextRune(s, i))) return true;
  }
  return false;
}

struct BidiClose {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using Bidi = std::unique_ptr<UBiDi, BidiClose>;

struct UTextClose {
  void operator()(UText* t) const { utext_close(t); }
};

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::vector<std::string> Pieces(std::string word, size_t most) {
  std::vector<std::string> out;
  if (word.size() > INT32_MAX || !any(word, runsOn)) {
    out.push_back(std::move(word));
    return out;
  }
  // One line breaker per thread, made once: making one reads its rules.
  thread_local const std::unique_ptr<icu::BreakIterator> breaker = [] {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(
        icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), err));
    if (U_FAILURE(err)) b.reset();
    return b;
  }();
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UText, UTextClose> text(
      utext_openUTF8(nullptr, word.data(), static_cast<int64_t>(word.size()), &err));
  if (breaker && U_SUCCESS(err)) breaker->setText(text.get(), err);
  if (!breaker || U_FAILURE(err)) {
    out.push_back(std::move(word));
    return out;
  }
  std::vector<int32_t> ends;
  for (int32_t to = breaker->next(); to != icu::BreakIterator::DONE; to = breaker->next())
    ends.push_back(to);
  // The breaker keeps a shallow copy of the text; point it at nothing.
  breaker->setText(icu::UnicodeString());
  // A run too long for any page keeps only every k-th break point, so that
  // its pieces stay few; lines of it end less evenly.
  const size_t every = ends.size() / std::max<size_t>(most, 1) + 1;
  int32_t from = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    if ((k + 1) % every != 0 && k + 1 != ends.size()) continue;
    if (ends[k] > from) out.push_back(word.substr(size_t(from), size_t(ends[k] - from)));
    from = ends[k];
  }
  if (out.empty()) out.push_back(std::move(word));
  return out;
}

bool RightToLeft(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    switch (u_charDirection(static_cast<UChar32>(NextRune(text, i)))) {
      case U_LEFT_TO_RIGHT:
        return false;
      case U_RIGHT_TO_LEFT:
      case U_RIGHT_TO_LEFT_ARABIC:
        return true;
      default:
        break;
    }
  }
  return false;
}

std::string Shaped(std::string_view word) {
  if (any(word, indic)) {
    std::u32string r;
    for (size_t i = 0; i < word.size();) r += NextRune(word, i);
    std::u32string placed = placeVowelSigns(r);
    if (placed == r) return "";
    std::string out;
    for (char32_t c : placed) AppendRune(out, c);
    return out;
  }
  if (word.size() > INT32_MAX / 2 || !any(word, arabic)) return "";
  icu::UnicodeString in = icu::UnicodeString::fromUTF8(
      icu::StringPiece(word.data(), static_cast<int32_t>(word.size())));
  icu::UnicodeString out;
  UErrorCode err = U_ZERO_ERROR;
  // Joined forms are never longer (lam and alef become one).
  const int32_t n = in.length();
  int32_t got = u_shapeArabic(
      in.getBuffer(), n, out.getBuffer(n), n,
      U_SHAPE_LETTERS_SHAPE | U_SHAPE_LENGTH_GROW_SHRINK | U_SHAPE_TEXT_DIRECTION_LOGICAL, &err);
  out.releaseBuffer(U_SUCCESS(err) ? got : 0);
  if (U_FAILURE(err)) return "";
  std::string shaped = utf8(out);
  // A joined form no font draws would be lost; the plain letter is not.
  if (any(shaped, [](char32_t c) { return c >= 0x80 && !Drawable(c); })) return "";
  return shaped == word ? "" : shaped;
}

bool Shapes(std::string_view word) {
  // Nothing below U+0590 needs shaping; in UTF-8 such text has no byte
  // from 0xD6 up, which is quick to see.
  return std::ranges::any_of(word, [](char c) { return static_cast<unsigned char>(c) >= 0xD6; }) &&
         any(word, NeedsShaping);
}

std::string Visual(std::string_view line) {
  if (line.size() > INT32_MAX / 4 || !any(line, [](char32_t c) { return c >= 0x0590; }))
    return std::string(line);
  // Word by word for the shapes, then the whole line for the order.
  std::string shaped;
  for (size_t i = 0; i <= line.size();) {
    size_t end = std::min(line.find(' ', i), line.size());
    std::string_view word = line.substr(i, end - i);
    std::string s = Shaped(word);
    shaped += s.empty() ? std::string(word) : s;
    if (end < line.size()) shaped += ' ';
    i = end + 1;
  }
  if (!any(shaped, rightToLeftBlock)) return shaped;
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(shaped.data(), static_cast<int32_t>(shaped.size())));
  UErrorCode err = U_ZERO_ERROR;
  Bidi bidi(ubidi_open());
  if (!bidi) return shaped;
  ubidi_setPara(bidi.get(), text.getBuffer(), text.length(), UBIDI_DEFAULT_LTR, nullptr, &err);
  icu::UnicodeString visual;
  const int32_t n = text.length();
  int32_t got = ubidi_writeReordered(bidi.get(), visual.getBuffer(n), n,
                                     UBIDI_DO_MIRRORING | UBIDI_KEEP_BASE_COMBINING, &err);
  visual.releaseBuffer(U_SUCCESS(err) ? got : 0);
  return U_SUCCESS(err) ? utf8(visual) : shaped;
}

void Arrange(const Face& f, std::vector<pword>& line, int limit, bool rtl) {
  if (line.empty()) return;
  // Below U+0590 nothing is right-to-left; in UTF-8 such text has no byte
  // from 0xD6 up, which is quick to see.
  auto mayTurn = [](const pword& w) {
    if (w.ascii) return false;
    const std::string& d = w.s;
    return std::ranges::any_of(d, [](char c) { return static_cast<unsigned char>(c) >= 0xD6; }) &&
           any(d, rightToLeftBlock);
  };
  if (!rtl && std::none_of(line.begin(), line.end(), mayTurn)) return;

  // The line as written, words apart by one space, in UTF-16 for ICU.
  icu::UnicodeString text;
  std::vector<int32_t> start(line.size() + 1);
  for (size_t k = 0; k < line.size(); ++k) {
    if (k > 0 && !line[k].joined) text.append(char16_t(u' '));
    start[k] = text.length();
    const std::string& d = line[k].s;
    if (d.size() > INT32_MAX / 4) return;
    text.append(
        icu::UnicodeString::fromUTF8(icu::StringPiece(d.data(), static_cast<int32_t>(d.size()))));
  }
  start[line.size()] = text.length();

  UErrorCode err = U_ZERO_ERROR;
  Bidi para(ubidi_open());
  if (!para) return;
  ubidi_setPara(para.get(), text.getBuffer(), text.length(), rtl ? 1 : 0, nullptr, &err);
  const UBiDiLevel* levels = ubidi_getLevels(para.get(), &err);
  if (U_FAILURE(err)) return;

  // Words whose letters stand at different levels (a Latin word with the
  // full stop that ends a Hebrew sentence) are cut where the level changes,
  // the later parts joined to the earlier; each part then moves as a whole.
  struct Unit {
    pword w;
    int32_t a, b;  // its UTF-16 range in text
    UBiDiLevel level;
  };
  std::vector<Unit> units;
  units.reserve(line.size());
  for (size_t k = 0; k < line.size(); ++k) {
    pword& w = line[k];
    const int32_t a = start[k];
    const int32_t b =
        k + 1 < line.size() ? start[k + 1] - (line[k + 1].joined ? 0 : 1) : start[k + 1];
    if (b <= a) {
      units.push_back({std::move(w), a, a, UBiDiLevel(rtl ? 1 : 0)});
      continue;
    }
    const bool even =
        std::all_of(levels + a, levels + b, [&](UBiDiLevel l) { return l == levels[a]; });
    if (even) {
      UBiDiLevel low = *std::min_element(levels + a, levels + b);
      units.push_back({std::move(w), a, b, low});
      continue;
    }
    // Cut s where the level changes, walking UTF-8 and UTF-16 together.
    size_t from = 0, i = 0;
    int32_t u = a, uFrom = a;
    bool first = true;
    while (i < w.s.size()) {
      char32_t c = NextRune(w.s, i);
      u += c > 0xFFFF ? 2 : 1;
      if (u < b && levels[u] == levels[uFrom]) continue;
      pword part{.s = w.s.substr(from, i - from),
                 .link = w.link,
                 .joined = first ? w.joined : true,
                 .at = w.at + int(from)};
      units.push_back({std::move(part), uFrom, u, levels[uFrom]});
      first = false;
      from = i;
      uFrom = u;
    }
  }

  // A part that needs shaping, or that runs right to left (mirrored
  // brackets, reversed neutrals), is set by the engine in its direction;
  // any other is drawn as written.
  std::vector<UBiDiLevel> unitLevel;
  unitLevel.reserve(units.size());
  line.clear();
  for (Unit& unit : units) {
    pword& w = unit.w;
    unitLevel.push_back(unit.level);
    const bool odd = unit.level % 2 == 1;
    // A whole word set for its line already in this direction stays so.
    if (!(w.shaped && w.rtl == odd)) {
      w.shaped = odd || Shapes(w.s);
      w.rtl = odd;
      w.w = w.shaped ? f.ShapedWidth(w.s, odd) : width(f, w.s);
    }
    line.push_back(std::move(w));
  }

  std::vector<int32_t> order(line.size());
  ubidi_reorderVisual(unitLevel.data(), static_cast<int32_t>(line.size()), order.data());
  const int space = width(f, " ");
  int x = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t k = size_t(order[i]);
    if (i > 0) {
      const size_t prev = size_t(order[i - 1]);
      const size_t later = std::max(k, prev);
      const bool touching = (k > prev ? k - prev : prev - k) == 1 && line[later].joined;
      if (!touching) x += space;
    }
    line[k].x = x;
    x += line[k].w;
  }
  if (rtl && x < limit) {
    for (pword& w : line) w.x += limit - x;
  }
}

}  // namespace ui
