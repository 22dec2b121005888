#include "ui/doc.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "page/text.h"
#include "ui/language.h"
#include "ui/picture.h"
#include "ui/script.h"

namespace ui {

namespace {

constexpr int kNoKind = -1;
constexpr size_t kLongestShaped = 4096;  // bytes
// Break points kept in one run without spaces: real paragraphs have far
// fewer characters; a hostile page of one 6 MiB run would otherwise make a
// word of each of its two million characters.
constexpr size_t kMostPieces = 20000;
// A justified line's spaces may shrink to this share of the natural space
// (percent) when that lets one more word or part of one on the line.
constexpr int kShrunkSpace = 80;

// What the spaces of a line may give up together when it is tightened, in
// whole pixels: the share of their total width, so that the spaces of any
// size come to no less than kShrunkSpace percent of the natural space on
// average (a share of each rounded down would leave them narrower).
int64_t giveOf(int64_t gaps, int space) {
  return gaps * space * (100 - kShrunkSpace) / 100;
}

// What letters w pixels wide give or take set kMostExpand steps narrower or
// wider.
double expansionOf(int64_t w) {
  return double(w) * kMostExpand * kExpandStep;
}

// A ragged line ends inside a word only where it would otherwise end short
// of this share of the measure (percent).
constexpr int kRaggedShort = 85;

// Letters of scripts written without spaces between their words: Thai,
// Lao, Myanmar, Khmer, Chinese and Japanese (with their punctuation and
// full-width forms).
bool unspaced(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) ||
         (c >= 0x1780 && c <= 0x17FF) || (c >= 0x3000 && c <= 0x30FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
         (c >= 0x20000 && c <= 0x2FFFF);
}

// Whether a word's letters may be set wider or narrower: not those set by
// the shaping engine or right to left, nor those of scripts without spaces
// (their lines widen between characters instead).
bool expandable(const pword& w) {
  if (w.shaped || w.rtl) return false;
  size_t at = 0;
  return w.s.empty() || !unspaced(NextRune(w.s, at));
}

bool endsWithColon(std::string_view text) {
  std::string_view t = page::Trim(text);
  return !t.empty() && t.back() == ':';
}

}  // namespace

std::vector<std::string> hardBreak(const Face& f, std::string_view word, int limit) {
  std::vector<char32_t> r = Runes(word);
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < r.size()) {
    // The longest prefix of the rest that fits, at least one character.
    // Widths are sums of whole pixels, so prefix sums measure exactly what
    // measuring each candidate string would. Without kerning a prefix that
    // does not fit never fits again when longer; with it, nothing twice the
    // limit comes back. Stopping there keeps a hostile word of a million
    // characters linear rather than quadratic.
    size_t best = start + 1;
    int64_t w = 0;
    for (size_t k = start; k < r.size(); ++k) {
      w += (k > start ? f.Kern(r[k - 1], r[k]) : 0) + f.Advance(r[k]);
      if (w <= limit) {
        best = k + 1;
      } else if (!f.Kerning() || w > 2 * int64_t(std::max(limit, 0)) + 64) {
        break;
      }
    }
    pieces.push_back(Utf8(r, start, best));
    start = best;
  }
  return pieces;
}

namespace {

// Cuts an over-long token into pieces that fit: at its punctuation where a
// piece that fits ends there (an address breaks after its slashes and
// dots), elsewhere as hardBreak cuts.
std::vector<std::string> tokenBreak(const Face& f, std::string_view word, int limit) {
  if (word.size() > kLongestShaped) return hardBreak(f, word, limit);
  const std::vector<Split> splits = TokenSplits(word);
  if (splits.empty()) return hardBreak(f, word, limit);
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < word.size()) {
    std::string_view rest = word.substr(start);
    if (width(f, rest) <= limit) {
      pieces.emplace_back(rest);
      break;
    }
    size_t end = 0;  // the farthest split after start whose piece fits
    for (const Split& s : splits) {
      if (s.at <= start) continue;
      if (width(f, word.substr(start, s.at - start)) > limit) break;
      end = s.at;
    }
    if (end == 0) end = start + hardBreak(f, rest, limit).front().size();
    pieces.emplace_back(word.substr(start, end - start));
    start = end;
  }
  return pieces;
}

// Setting a paragraph whole (total fit): of all the ways to break it into
// lines, the one whose lines are least loose or tight, as a book is set.
// Spaces stretch to kStretchedSpace and shrink to kShrunkSpace percent of
// the natural space, and the letters (but those set by the shaping engine)
// widen or narrow by up to kMostExpand steps, the two together: a line's
// badness is that of its spaces and letters stretched or shrunk by the same
// share of what they may, as TeX's font expansion counts it. Each line costs
// (10 + badness)^2 plus the square of its break's penalty, and two
// hyphenated lines in a row cost kHyphenRunCost more; a third in a row is
// never taken.
constexpr int kStretchedSpace = 150;
constexpr int kHyphenPenalty = 100;   // a break inside a word
constexpr int kHyphenRunCost = 3000;  // a hyphenated line after another
constexpr int kShortLastCost = 1500;  // a last line of one short word
constexpr int kMostHyphenRun = 2;
// The badness of a line too loose to tell from a looser one (TeX's), and of
// one that cannot be justified at all (no space to stretch), worse still.
constexpr double kLooseBadness = 10000;
constexpr double kRigidBadness = 20000;
// The loosest line the first setting, without splitting words, takes: spaces
// stretched to kStretchedSpace.
constexpr double kFirstTolerance = 100;
// Paragraphs of more pieces than this are set line by line: the search
// grows with the pieces times the breaks one line may hold, and a page of
// one enormous paragraph must not cost more than it did.
constexpr size_t kTotalFitMost = 6000;

// A piece of a paragraph between two places a line may end: a word, or
// the part of one between two of its splits.
struct Piece {
  int word = 0;                   // the word it is part of
  size_t from = 0, to = 0;        // its bytes in the word
  int w = 0;                      // its width
  int letters = 0;                // of its width, what may be set wider or narrower
  bool space = false;             // a space stands before it (a line may end there)
  bool wordStart = false;         // it starts its word
  int hyphenW = 0;                // added when a line ends after it: the hyphen
  bool hyphenated = false;        // a line ending after it ends hyphenated
  bool breakAfterInside = false;  // a line may end after it inside its word
};

// The splits of a word: the patterns' and a long token's, in order.
std::vector<Split> splitsOf(std::string_view word, const Hyphenator& hyphenation) {
  std::vector<Split> splits = hyphenation.Splits(word);
  if (std::vector<Split> token = TokenSplits(word); !token.empty()) {
    splits.insert(splits.end(), token.begin(), token.end());
    std::ranges::sort(splits, {}, &Split::at);
    splits.erase(std::unique(splits.begin(), splits.end(),
                             [](const Split& a, const Split& b) { return a.at == b.at; }),
                 splits.end());
  }
  return splits;
}

// The splits of a word, from the memo when there is one (asked once per
// word of a layout), else made into fresh.
const std::vector<Split>& splitsOf(const std::string& word, const Hyphenator& hyphenation,
                                   SplitMemo* memo, std::vector<Split>& fresh) {
  if (memo == nullptr) {
    fresh = splitsOf(word, hyphenation);
    return fresh;
  }
  auto [it, added] = memo->try_emplace(word);
  if (added) it->second = splitsOf(word, hyphenation);
  return it->second;
}

// The best breaks of a paragraph's pieces (each a break before a piece; the
// last is the paragraph's end), taking no line worse than `tolerance`;
// none when there is no such way.
std::optional<std::vector<size_t>> bestBreaks(const std::vector<Piece>& pieces, int limit,
                                              int space, double tolerance) {
  const double stretch = space * (kStretchedSpace - 100) / 100.0;
  const size_t n = pieces.size();
  // The most a line within the tolerance stretches (its badness is 100
  // times the cube, up to kLooseBadness).
  const double loosest = tolerance >= kLooseBadness ? std::numeric_limits<double>::infinity()
                                                    : std::cbrt(tolerance / 100) * 1.000001;
  // Widths and spaces before each piece, summed.
  std::vector<int64_t> sumW(n + 1, 0);
  std::vector<int64_t> sumLetters(n + 1, 0);
  std::vector<int> sumGaps(n + 1, 0);
  for (size_t j = 0; j < n; ++j) {
    sumW[j + 1] = sumW[j] + pieces[j].w + (pieces[j].space ? space : 0);
    sumLetters[j + 1] = sumLetters[j] + pieces[j].letters;
    sumGaps[j + 1] = sumGaps[j] + (pieces[j].space ? 1 : 0);
  }
  // A break before piece j (j = n: the paragraph's end); j = 0 starts it.
  auto canBreak = [&](size_t j) {
    return j == n || pieces[j].wordStart || pieces[j - 1].breakAfterInside;
  };
  struct Node {
    size_t at;     // the break: the line after it starts at piece `at`
    int run;       // hyphenated lines ending here in a row
    double total;  // demerits so far
    int prev;      // the node before, -1 for the start
  };
  std::vector<Node> nodes{Node{0, 0, 0, -1}};
  std::vector<int> active{0};
  for (size_t b = 1; b <= n && !active.empty(); ++b) {
    if (!canBreak(b)) continue;
    const bool last = b == n;
    const Piece& before = pieces[b - 1];
    const bool inside = !last && !pieces[b].wordStart;  // the break splits a word
    const bool hyphenated = inside && before.hyphenated;
    const int penalty = inside ? kHyphenPenalty : 0;
    // The best way to reach this break for each run of hyphenated lines.
    Node best[kMostHyphenRun + 1];
    for (Node& x : best) x = Node{b, 0, std::numeric_limits<double>::infinity(), -1};
    // The nodes kept active are moved to the front as the others drop out.
    size_t kept = 0;
    for (size_t r = 0; r < active.size(); ++r) {
      const int a = active[r];
      const Node& from = nodes[size_t(a)];
      const size_t s = from.at;
      const bool lead = pieces[s].space;  // the space before the line's first piece goes
      const int64_t words = sumW[b] - sumW[s] - (lead ? space : 0);
      const int gaps = sumGaps[b] - sumGaps[s] - (lead ? 1 : 0);
      const double flex = expansionOf(sumLetters[b] - sumLetters[s]);
      // The spaces and letters shrunk all they may: what the letters give
      // up, in whole pixels, is rounded once for the line.
      auto shrinkable = [&] {
        return giveOf(gaps, space) + (flex > 0.5 ? int64_t(flex - 0.5) : 0);
      };
      const int64_t natural = words + (inside ? before.hyphenW : 0);
      int64_t most = limit;
      if (natural > limit) {
        most += shrinkable();
        if (words > most) continue;  // too long now, and longer for every later break
      }
      active[kept++] = a;
      if (natural > most) continue;  // not with its hyphen
      // How far the spaces and letters stretch (1: to kStretchedSpace and
      // kMostExpand steps) or shrink (-1: to kShrunkSpace). A line that
      // cannot stretch (no space) is worse than any that can, however loose.
      double ratio = 0;
      bool rigid = false;
      if (natural > limit) {
        ratio = double(limit - natural) / double(most - limit);
      } else if (!last && natural < limit) {
        rigid = gaps == 0 || stretch <= 0;
        const double stretchable = gaps * stretch + flex;
        // Most lines looked at are far too loose: told without dividing.
        if (double(limit - natural) > loosest * stretchable) continue;
        if (!rigid) ratio = double(limit - natural) / stretchable;
      }
      const int run = hyphenated ? from.run + 1 : 0;
      if (run > kMostHyphenRun) continue;
      const double badness =
          rigid ? kRigidBadness : std::min(kLooseBadness, 100.0 * std::fabs(ratio * ratio * ratio));
      if (badness > tolerance) continue;
      double demerits = (10 + badness) * (10 + badness) + double(penalty) * penalty;
      if (hyphenated && from.run > 0) demerits += kHyphenRunCost;
      if (last && b - s == 1 && natural < 5 * space) demerits += kShortLastCost;
      const double total = from.total + demerits;
      if (total < best[run].total) best[run] = Node{b, run, total, a};
    }
    active.resize(kept);
    for (const Node& x : best) {
      if (x.prev < 0) continue;
      active.push_back(int(nodes.size()));
      nodes.push_back(x);
    }
  }
  // The best node at the end.
  int end = -1;
  for (size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k].at == n && (end < 0 || nodes[k].total < nodes[size_t(end)].total)) end = int(k);
  }
  if (end < 0) return std::nullopt;
  std::vector<size_t> breaks;
  for (int k = end; k > 0; k = nodes[size_t(k)].prev) breaks.push_back(nodes[size_t(k)].at);
  std::ranges::reverse(breaks);
  return breaks;
}

// Sets the letters of a justified line (set at their natural places, but
// its last) wider or narrower by the steps that take their share of what
// the line lacks or has too much, the spaces taking the rest: the share the
// spaces and letters stretch or shrink together, rounded to a step, and
// when shrinking, rounded to more of it, so that the spaces never shrink
// further than they may. Words set by the shaping engine stay as they are.
void expand(std::vector<pword>& line, int limit, int space) {
  if (line.empty()) return;
  int64_t letters = 0;
  int gaps = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    if (expandable(line[k])) letters += line[k].w;
    if (k > 0 && !line[k].joined) ++gaps;
  }
  const int natural = line.back().x + line.back().w;
  if (letters == 0 || natural == limit) return;
  const double flex = expansionOf(letters);
  const int64_t give = giveOf(gaps, space);
  int steps = 0;
  if (natural > limit) {
    const double ratio = double(natural - limit) / (double(give) + flex);
    steps = -int(std::ceil(ratio * kMostExpand - 1e-9));
  } else {
    const double stretch = gaps * space * (kStretchedSpace - 100) / 100.0;
    const double ratio = double(limit - natural) / (stretch + flex);
    steps =
        gaps == 0 ? int(std::floor(ratio * kMostExpand)) : int(std::lround(ratio * kMostExpand));
  }
  steps = std::clamp(steps, -kMostExpand, kMostExpand);
  std::vector<int> w(line.size());
  for (size_t k = 0; k < line.size(); ++k) w[k] = line[k].w;
  // The letters' widths are rounded as they add up, so that together they
  // are their width set wider rounded once, each word within a pixel of
  // its own; a step more narrowed where what is left is too long for the
  // spaces.
  for (;; --steps) {
    const double widen = 1 + steps * kExpandStep;
    int64_t natural = 0, set = 0;
    int x = 0;
    for (size_t k = 0; k < line.size(); ++k) {
      pword& word = line[k];
      const bool fixed = !expandable(word);
      word.expand = int8_t(fixed ? 0 : steps);
      if (fixed) {
        word.w = w[k];
      } else {
        natural += w[k];
        const int64_t upTo = std::llround(double(natural) * widen);
        word.w = int(upTo - set);
        set = upTo;
      }
      if (k > 0) x += line[k - 1].w + (word.joined ? 0 : space);
      word.x = x;
    }
    if (steps <= -kMostExpand || line.back().x + line.back().w <= limit + give) break;
  }
}

// The lines of a paragraph set whole, each word at its natural place (the
// caller justifies them); none when the paragraph is not one to set so.
// As TeX does, a paragraph is first set without splitting words, taking
// only lines no looser than kFirstTolerance; then with its words' splits
// (remembered in memo across the paragraphs of a layout), lines up to
// kLooseBadness; then whatever it takes.
std::optional<std::vector<std::vector<pword>>> totalFit(const Face& f,
                                                        const std::vector<pword>& words, int limit,
                                                        const Hyphenator* hyphenation,
                                                        const std::function<void(pword&)>& measure,
                                                        SplitMemo* memo) {
  const int space = width(f, " ");
  if (space <= 0 || words.empty()) return std::nullopt;
  std::vector<pword> ws;
  ws.reserve(words.size());
  bool spaced = false;
  for (const pword& word : words) {
    pword m = word;
    measure(m);
    if (m.rtl || m.w > limit) return std::nullopt;  // turned or over-long words: line by line
    spaced = spaced || (!ws.empty() && !m.joined);
    ws.push_back(std::move(m));
  }
  if (!spaced || ws.size() > kTotalFitMost) return std::nullopt;  // nothing to justify, or too long
  const int hyphenW = width(f, "-");
  // The words as pieces, cut at their splits when `split`.
  std::vector<Piece> pieces;
  auto cut = [&](bool split) {
    pieces.clear();
    for (size_t index = 0; index < ws.size(); ++index) {
      const pword& m = ws[index];
      std::vector<Split> fresh;
      const std::vector<Split>* splits = &fresh;
      if (split && !m.shaped) splits = &splitsOf(m.s, *hyphenation, memo, fresh);
      size_t from = 0;
      for (size_t k = 0; k <= splits->size(); ++k) {
        const size_t to = k < splits->size() ? (*splits)[k].at : m.s.size();
        if (to <= from || to > m.s.size()) continue;
        Piece p{.word = int(index), .from = from, .to = to};
        p.wordStart = from == 0;
        p.space = from == 0 && !m.joined && index > 0;
        p.w = splits->empty() ? m.w : width(f, std::string_view(m.s).substr(from, to - from));
        p.letters = expandable(m) ? p.w : 0;
        if (k < splits->size()) {
          p.breakAfterInside = true;
          p.hyphenW = (*splits)[k].hyphen ? hyphenW : 0;
          p.hyphenated = (*splits)[k].hyphen || m.s[to - 1] == '-';
        }
        pieces.push_back(p);
        from = to;
      }
    }
    return pieces.size() <= kTotalFitMost;
  };
  std::optional<std::vector<size_t>> breaks;
  if (!cut(false)) return std::nullopt;
  breaks = bestBreaks(pieces, limit, space, kFirstTolerance);
  if (!breaks) {
    if (hyphenation != nullptr && !cut(true)) return std::nullopt;
    breaks = bestBreaks(pieces, limit, space, kLooseBadness);
    if (!breaks) breaks = bestBreaks(pieces, limit, space, kRigidBadness);
  }
  if (!breaks) return std::nullopt;
  // The lines, each word or part at its natural place.
  std::vector<std::vector<pword>> lines;
  size_t s = 0;
  for (size_t b : *breaks) {
    std::vector<pword> line;
    int pos = 0;
    for (size_t j = s; j < b;) {
      // The pieces of one word on this line, together.
      size_t k = j;
      while (k + 1 < b && pieces[k + 1].word == pieces[j].word) ++k;
      pword& word = ws[size_t(pieces[j].word)];
      const size_t from = pieces[j].from, to = pieces[k].to;
      // A word whole on the line is needed no more; a part is cut from it.
      const bool whole = from == 0 && to == word.s.size();
      pword part = whole ? std::move(word) : word;
      if (!whole) {
        part.s = word.s.substr(from, to - from);
        part.at = word.at + int(from);
        part.joined = from > 0 || word.joined;  // a word's parts are one word of the text
        part.hyphen = false;
        if (to < word.s.size() && pieces[k].hyphenW > 0) {
          part.s += '-';
          part.hyphen = true;
        }
        measure(part);
      }
      const int x = part.joined && !line.empty() ? pos - space : pos;
      part.x = line.empty() ? 0 : x;
      pos = part.x + part.w + space;
      line.push_back(std::move(part));
      j = k + 1;
    }
    // The last line is set as it is, but for being brought within the limit.
    if (b < pieces.size() || (!line.empty() && line.back().x + line.back().w > limit))
      expand(line, limit, space);
    lines.push_back(std::move(line));
    s = b;
  }
  return lines;
}

}  // namespace

std::vector<std::vector<pword>> flow(const Face& f, const std::vector<pword>& words, int limit,
                                     bool rtl, const Hyphenator* hyphenation, bool shrink,
                                     SplitMemo* memo, bool ragged) {
  std::vector<std::vector<pword>> lines;
  std::vector<pword> line;
  int space = width(f, " ");
  // Whether the line's spaces may give up room when it is tightened.
  const bool give = shrink && !rtl && space > 0;
  int pos = 0;         // where the next word starts after a space
  int gaps = 0;        // spaces in the line so far
  bool turns = false;  // the line holds right-to-left words: never tightened
  bool cut = false;    // the line ends in the first part of a split word
  int cutRun = 0;      // lines in a row before it that ended so
  // Whether a word starting at x fits the line, its spaces tightened as far
  // as they may be.
  auto fits = [&](const pword& word, int x, int w) {
    const int more = !line.empty() && !word.joined ? 1 : 0;
    const int64_t slack = turns || word.rtl || !give ? 0 : giveOf(gaps + more, space);
    return x + w - slack <= limit;
  };
  auto place = [&](pword&& word) {
    int x = word.joined && !line.empty() ? pos - space : pos;
    if (!line.empty() && !fits(word, x, word.w)) {
      const size_t had = line.size();
      lines.push_back(std::move(line));
      line.clear();
      line.reserve(had);  // the next line holds about as many words
      x = 0;
      gaps = 0;
      turns = false;
      cutRun = cut ? cutRun + 1 : 0;
      cut = false;
    } else if (!line.empty() && !word.joined) {
      ++gaps;
    }
    turns = turns || word.rtl;
    word.x = x;
    pos = x + word.w + space;
    line.push_back(std::move(word));
  };
  // A word of a script that needs shaping is set by the engine, in the
  // direction its own letters suggest; its line may set it again.
  auto measure = [&](pword& w) {
    // A word too long for any line goes straight to being cut; only its
    // pieces are set.
    if (!w.ascii && w.s.size() <= kLongestShaped && Shapes(w.s)) {
      w.shaped = true;
      w.rtl = RightToLeft(w.s);
      w.w = f.ShapedWidth(w.s, w.rtl);
    } else {
      w.w = width(f, w.s);
    }
  };
  // The first part of a word that does not fit at the end of the line,
  // split where the word allows and placed there; the rest, to go on the
  // next line, is left in the word. False when no first part fits.
  auto split = [&](pword& word) {
    const int x = word.joined ? pos - space : pos;
    if (hyphenation == nullptr || line.empty() || word.shaped || fits(word, x, word.w) ||
        cutRun >= kMostHyphenRun)
      return false;
    // A ragged line long enough without the word's first part ends before it.
    if (ragged && int64_t(line.back().x + line.back().w) * 100 >= int64_t(limit) * kRaggedShort)
      return false;
    // The patterns' splits and a long token's, in order; remembered for the
    // layout's next paragraphs.
    std::vector<Split> fresh;
    const std::vector<Split>& splits = splitsOf(word.s, *hyphenation, memo, fresh);
    for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
      pword first{.s = word.s.substr(0, it->at),
                  .link = word.link,
                  .joined = word.joined,
                  .ascii = word.ascii,
                  .hyphen = it->hyphen,
                  .at = word.at};
      if (it->hyphen) first.s += '-';
      first.w = width(f, first.s);
      if (!fits(first, x, first.w)) continue;
      place(std::move(first));
      cut = true;
      word.s.erase(0, it->at);
      word.at += int(it->at);
      word.joined = true;  // the two parts are one word of the text
      measure(word);
      return true;
    }
    return false;
  };
  // Line by line: each line takes what fits.
  auto byLine = [&] {
    for (const pword& word : words) {
      // Copied only when it is placed whole: a giant word goes to be cut.
      if (word.s.size() <= kLongestShaped || width(f, word.s) <= limit) {
        pword placed = word;
        measure(placed);
        if (placed.w <= limit) {
          (void)split(placed);
          place(std::move(placed));
          continue;
        }
      }
      // Pieces of an over-long word are drawn as they are cut.
      bool first = true;
      int at = word.at;
      for (std::string& piece : tokenBreak(f, word.s, limit)) {
        const int size = int(piece.size());
        pword cut{.s = std::move(piece),
                  .link = word.link,
                  .joined = word.joined && first,
                  .ascii = word.ascii,
                  .at = at};
        at += size;
        measure(cut);
        first = false;
        place(std::move(cut));
      }
    }
    if (!line.empty()) lines.push_back(std::move(line));
  };
  // A justified paragraph is set whole, its words split only where that
  // makes it less loose; line by line where it cannot be.
  std::optional<std::vector<std::vector<pword>>> whole;
  if (give) whole = totalFit(f, words, limit, hyphenation, measure, memo);
  if (whole) {
    lines = std::move(*whole);
  } else {
    byLine();
  }
  for (std::vector<pword>& l : lines) {
    // A tightened line is brought back within the limit here, so that it
    // never overflows, justified or not.
    if (give && !l.empty() && l.back().x + l.back().w > limit) justify(l, limit);
    Arrange(f, l, limit, rtl);
  }
  return lines;
}

namespace {

// A line with places between characters that ends further short of the
// limit than this share of it (1 / kMostSpread) is left ragged.
constexpr int kMostSpread = 6;

// Whether the room between two words of a line may widen: a space, or a
// place a line may end between characters of a script written without
// spaces (never inside a word of others, such as after the hyphen of a
// compound).
bool spreads(const pword& before, const pword& word) {
  if (!word.joined) return true;
  if (before.s.empty() || word.s.empty()) return false;
  size_t end = before.s.size();
  while (end > 0 && (static_cast<unsigned char>(before.s[end - 1]) & 0xC0) == 0x80) --end;
  size_t at = end > 0 ? end - 1 : 0, first = 0;
  const char32_t last = NextRune(before.s, at);
  const char32_t next = NextRune(word.s, first);
  return unspaced(last) || unspaced(next);
}

}  // namespace

void justify(std::vector<pword>& line, int limit) {
  int spaces = 0, between = 0;
  for (size_t k = 0; k < line.size(); ++k) {
    if (line[k].rtl) return;
    if (k == 0) continue;
    if (line[k].x < line[k - 1].x + line[k - 1].w) return;  // turned: not in reading order
    if (!line[k].joined) {
      ++spaces;
    } else if (spreads(line[k - 1], line[k])) {
      ++between;
    }
  }
  const int extra = limit - (line.back().x + line.back().w);
  if (extra == 0) return;
  // Widened, spaces and the places between characters alike, or narrowed
  // when the line was set with tightened spaces (spaces only). A line
  // ending far short of the limit between characters (before a word too
  // long for it) is left ragged.
  if (extra > 0 && between > 0 && extra > limit / kMostSpread) return;
  const bool characters = extra > 0 && between > 0;
  const int gaps = spaces + (characters ? between : 0);
  if (gaps == 0) return;
  const int sign = extra > 0 ? 1 : -1, amount = extra * sign;
  int shift = 0, seen = 0;
  for (size_t k = 1; k < line.size(); ++k) {
    const bool takes = !line[k].joined || (characters && spreads(line[k - 1], line[k]));
    if (takes) shift += sign * (amount / gaps + (seen++ < amount % gaps ? 1 : 0));
    line[k].x += shift;
  }
}

std::vector<std::string> wrap(const Face& f, std::string_view s, int limit, int maxLines) {
  std::vector<std::string> fields;
  for (std::string_view field : page::Fields(s)) {
    if (width(f, field) > limit) {
      for (std::string& piece : hardBreak(f, field, limit)) fields.push_back(std::move(piece));
    } else {
      fields.emplace_back(field);
    }
  }
  std::vector<std::string> lines;
  std::string cur;
  for (std::string& field : fields) {
    if (cur.empty()) {
      cur = std::move(field);
      continue;
    }
    std::string joined = cur + " " + field;
    if (width(f, joined) <= limit) {
      cur = std::move(joined);
      continue;
    }
    if (maxLines > 0 && int(lines.size()) == maxLines - 1) {
      while (width(f, cur + "\u2026") > limit) {
        size_t sp = cur.rfind(' ');
        if (sp == std::string::npos) break;
        cur.resize(sp);
      }
      while (!cur.empty() && std::string_view(" ,;:").find(cur.back()) != std::string_view::npos)
        cur.pop_back();
      lines.push_back(cur + "\u2026");
      return lines;
    }
    lines.push_back(std::move(cur));
    cur = std::move(field);
  }
  if (!cur.empty()) lines.push_back(std::move(cur));
  return lines;
}

std::vector<pword> Words(const page::Block& b, int* lost) {
  std::vector<pword> out;
  const std::string& t = b.Text;
  out.reserve(t.size() / 5 + 1);  // words of Latin text average above five bytes with their space
  // Ranges in order and apart (as the builder makes them) are walked with
  // the words; any others are searched for each word.
  const std::vector<page::Range>& ranges = b.Links;
  bool ordered = true;
  for (size_t k = 1; k < ranges.size() && ordered; ++k) {
    ordered = ranges[k - 1].Start <= ranges[k - 1].End && ranges[k - 1].End <= ranges[k].Start;
  }
  size_t next = 0;  // with ordered ranges: the first that may hold a later word
  auto linkAt = [&](int at) {
    if (ordered) {
      while (next < ranges.size() && ranges[next].End <= at) ++next;
      return next < ranges.size() && ranges[next].Start <= at ? ranges[next].Link : 0;
    }
    for (const page::Range& r : ranges) {
      if (r.Start <= at && at < r.End) return r.Link;
    }
    return 0;
  };
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = t.find(' ', i);
    if (end == std::string::npos) end = t.size();
    const std::string_view token = std::string_view(t).substr(i, end - i);
    if (std::ranges::all_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      // ASCII: nothing to break inside, join or reorder.
      std::string s = clean(token, lost);
      if (!s.empty())
        out.push_back(
            pword{.s = std::move(s), .link = linkAt(int(i)), .ascii = true, .at = int(i)});
    } else {
      // Pieces where a line may end inside the token (Chinese, Japanese,
      // Thai), each with the link at its own place in the text.
      bool joined = false;
      size_t at = i;
      for (std::string& raw : Pieces(std::string(token), kMostPieces)) {
        std::string s = clean(raw, lost);
        const int start = int(at);
        const int link = linkAt(start);
        at += raw.size();
        if (s.empty()) continue;
        out.push_back(pword{.s = std::move(s), .link = link, .joined = joined, .at = start});
        joined = true;
      }
    }
    i = end;
  }
  return out;
}

namespace {

// Between two columns of a screen page.
constexpr int kColumnGap = 96;

// Distributes lines over screen pages and fixes their positions and targets.
class Paginator {
 public:
  Paginator(Doc& doc, const Setting& setting)
      : doc_(doc),
        book_(setting.style == Style::Book),
        top_(setting.geometry.TextTop(setting.full)),
        bottom_(setting.geometry.TextBottom(setting.full) - std::max(0, setting.reserve)) {}

  void run(std::vector<pline>& lines) {
    if (book_) count(lines);
    kept(lines);
    int y = top_;
    std::vector<pline> page;  // the columns of the screen page filled so far
    int col = 0;              // the column being filled
    std::vector<pline> cur;   // its lines
    size_t first = 0;         // the index of cur's first line
    // Places the column's lines and adds them to the screen page.
    auto endColumn = [&] {
      place(cur, col);
      page.insert(page.end(), std::make_move_iterator(cur.begin()),
                  std::make_move_iterator(cur.end()));
    };
    // The header row of the grid being paginated, repeated at the top of a
    // screen page that continues it.
    std::vector<pline> heads;
    int headsOf = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      pline& l = lines[i];
      if (l.grid != 0 && l.head) {
        if (l.grid != headsOf) heads.clear(), headsOf = l.grid;
        heads.push_back(l);
        heads.back().repeated = true;
      }
      int64_t need = group(lines, i);
      if (!l.pic.empty() && !cur.empty() && y + need > bottom_) {
        // Shrink a picture onto this page when it loses little of its height.
        int squeezed = l.ih - int(y + need - bottom_);
        if (squeezed >= l.ih * 55 / 100 && squeezed >= 240) {
          need -= l.ih - squeezed;
          l.iw = l.iw * squeezed / l.ih;
          l.ih = squeezed;
          l.h = squeezed + 16;
        }
      }
      // Nothing taller than a page is kept together.
      if (need - l.before > room()) need = l.before + l.h;
      if (!cur.empty() && y + need > bottom_) {
        // The lines that go over with it must leave it the room it needs.
        const size_t carried = book_ ? carry(cur, first, i, l, room() - need) : 0;
        std::vector<pline> next(std::make_move_iterator(cur.end() - ptrdiff_t(carried)),
                                std::make_move_iterator(cur.end()));
        cur.resize(cur.size() - carried);
        endColumn();
        if (++col == doc_.Columns) {
          close(page);
          page.clear();
          col = 0;
        }
        const pline& starts = next.empty() ? l : next.front();
        const int64_t headsH = stacked(heads);
        // Repeated only when it leaves the page most of its room.
        if (starts.grid != 0 && starts.grid == headsOf && !starts.head && headsH <= room() / 4 &&
            headsH + (next.empty() ? 0 : next.front().before + stacked(next)) + need <= room()) {
          next.insert(next.begin(), heads.begin(), heads.end());
        }
        cur = std::move(next);
        first = i - carried;
        if (!cur.empty()) cur.front().before = 0;
        y = top_ + int(stacked(cur));
      }
      if (cur.empty()) l.before = 0;
      y += l.before + l.h;
      cur.push_back(std::move(l));
    }
    if (!cur.empty()) endColumn();
    if (!page.empty()) close(page);
    if (doc_.pages.empty()) {
      doc_.pages.emplace_back();
      doc_.hits.emplace_back();
    }
  }

 private:
  // Each text line's place in its block: its index there, and the block's
  // count of lines.
  void count(const std::vector<pline>& lines) {
    nth_.assign(lines.size(), 0);
    of_.assign(lines.size(), 0);
    for (size_t i = 0, start = 0; i <= lines.size(); ++i) {
      if (i < lines.size() && i > start && lines[i].block == lines[start].block &&
          !lines[i].words.empty()) {
        continue;
      }
      for (size_t k = start; k < i; ++k) {
        nth_[k] = int(k - start);
        of_[k] = int(i - start);
      }
      start = i;
    }
  }

  // The last line each line must share its screen page with: the end of
  // its group, the lines it keeps with through the first that keeps with
  // none. A group taller than a page keeps only its end: the last block's
  // lines before that first line (or the last of them alone, when the block
  // is taller than a page too) keep with it, and the lines before go as
  // those of a paragraph, each where it fits, so that a run of headings
  // fills its pages and a heading longer than a page breaks as a
  // paragraph does.
  void kept(const std::vector<pline>& lines) {
    const size_t n = lines.size();
    reach_.resize(n);
    sums_.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) sums_[i + 1] = sums_[i] + lines[i].before + lines[i].h;
    // The height of lines a to b at the top of a page.
    auto span = [&](size_t a, size_t b) { return sums_[b + 1] - sums_[a] - lines[a].before; };
    for (size_t start = 0; start < n;) {
      size_t end = start;
      while (end + 1 < n && lines[end].keep) ++end;
      size_t tail = start;  // the first line of the group that keeps with its end
      if (end > start && span(start, end) > room()) {
        tail = end - 1;
        while (tail > start && lines[tail - 1].block == lines[end - 1].block) --tail;
        if (span(tail, end) > room()) tail = end - 1;
      }
      for (size_t i = start; i <= end; ++i) reach_[i] = i < tail ? i : end;
      start = end + 1;
    }
  }

  // The height line i needs where it stands: its own and that of the lines
  // it must share its page with.
  int64_t group(const std::vector<pline>& lines, size_t i) const {
    return lines[i].before + lines[i].h + sums_[reach_[i] + 1] - sums_[i + 1];
  }

  // The height of lines stacked at the top of a page (the first one's space
  // above left out).
  static int64_t stacked(const std::vector<pline>& lines) {
    int64_t h = 0;
    for (const pline& l : lines) h += l.before + l.h;
    return lines.empty() ? 0 : h - lines.front().before;
  }

  // The height of a screen page's text.
  [[nodiscard]] int64_t room() const { return bottom_ - top_; }

  // Whether a line ends inside a word that goes on at the start of the next.
  static bool endsInside(const pline& line, const pline& next) {
    return !line.words.empty() && !next.words.empty() && next.block == line.block &&
           next.words.front().joined &&
           (line.words.back().hyphen || line.words.back().s.ends_with('-'));
  }

  // How many lines at the end of the page (cur, whose first line is line
  // `first`; `following` the line that did not fit) go over to the next
  // page so that no paragraph of three or more lines leaves one line alone
  // at the page's foot (its first) or at the next page's head (its last),
  // nor a word cut in two across the turn where the paragraph keeps two
  // lines here; with them, the lines kept with them (a heading). None when
  // the page would be left empty, or when they would take more than `room`
  // at the top of the next page.
  size_t carry(const std::vector<pline>& cur, size_t first, size_t next, const pline& following,
               int64_t room) const {
    if (nth_[next] == 0) return 0;                                   // no block is cut here
    const size_t here = std::min(size_t(nth_[next]), next - first);  // its lines on this page
    const size_t after = size_t(of_[next] - nth_[next]);
    size_t moved = 0;
    if (of_[next] >= 3 && here == 1) {
      moved = 1;  // the first line alone at the foot
    } else if (of_[next] >= 3 && after == 1) {
      moved = here == 2 ? 2 : 1;  // the last line alone at the head
    }
    // A word cut at the foot: its line goes over too, and the one before it
    // when that one ends cut as well (never more than two in a row); the
    // whole of the paragraph here rather than its first line alone.
    auto cutAt = [&](size_t m) {  // the foot ends inside a word once m lines have gone
      return endsInside(cur[cur.size() - 1 - m], m == 0 ? following : cur[cur.size() - m]);
    };
    for (int cut = 0; cut < 2 && moved < here && cutAt(moved); ++cut) ++moved;
    if (moved > 0 && of_[next] >= 3 && here - moved == 1) moved = here;
    if (moved == 0) return 0;
    // With the lines kept with them (a heading); none when that would leave
    // the page empty or overfill the next.
    auto withKept = [&](size_t m) -> size_t {
      while (m < next - first && reach_[next - m - 1] > next - m - 1) ++m;
      if (m >= next - first) return 0;
      int64_t h = 0;
      for (size_t k = cur.size() - m; k < cur.size(); ++k) h += cur[k].before + cur[k].h;
      return h - cur[cur.size() - m].before <= room ? m : 0;
    };
    if (const size_t all = withKept(moved); all > 0) return all;
    // A short page (a heading and the first lines of its paragraph) that
    // moving the paragraph would empty: a word cut across the turn reads
    // worse than a line alone at the foot, so only the cut lines go.
    size_t cuts = 0;
    while (cuts < 2 && cuts < here && cutAt(cuts)) ++cuts;
    return cuts > 0 && cuts < moved ? withKept(cuts) : 0;
  }

  // Fixes where a column's lines stand: from the top of the text down, at
  // the column's left edge.
  void place(std::vector<pline>& lines, int col) const {
    const int left = doc_.Left + col * (doc_.Width + kColumnGap);
    int y = top_;
    for (pline& l : lines) {
      y += l.before;
      l.y = y;
      l.left = left;
      // A picture narrower than the text stands in the middle.
      if (book_ && !l.pic.empty()) l.x = (doc_.Width - l.iw) / 2;
      y += l.h;
    }
  }

  // A screen page of placed lines, with its tap targets.
  void close(std::vector<pline>& lines) {
    std::vector<hit> hits;
    for (const pline& l : lines) {
      const int y = l.y;
      if (l.form) hits.push_back({Rect{l.left, y, l.left + doc_.Width, y + l.h - 10}, 0, l.form});
      if (!l.pic.empty() && l.link >= 1)
        hits.push_back({Rect{l.left + l.x, y, l.left + l.x + l.iw, y + l.ih}, l.link, 0});
      for (const pword& w : l.words) {
        if (w.link < 1) continue;
        int64_t x = l.left + l.x + w.x;
        hits.push_back({Rect{x - 8, y, x + w.w + 8, y + l.h}, w.link, 0});
      }
    }
    doc_.pages.push_back(std::move(lines));
    doc_.hits.push_back(std::move(hits));
  }

  Doc& doc_;
  const bool book_;
  const int top_;              // where the text of a screen page starts
  const int bottom_;           // where the text of a screen page must end
  std::vector<int> nth_, of_;  // book: each line's index in its block, the block's lines
  std::vector<size_t> reach_;  // the last line each line shares its page with
  std::vector<int64_t> sums_;  // the lines' heights, summed: sums_[i] of the lines before i
};

// Nested lists are indented by this step a level, to this depth at most.
constexpr int kIndentStep = 44;
constexpr int kDeepestIndent = 6;
// A table is laid out as one of at most this many columns; a cell of more
// words than this holds paragraphs (a table used for layout), set as text.
constexpr int kMaxCells = 64;
constexpr size_t kParagraphWords = 60;

}  // namespace

std::shared_ptr<const Hyphenator> HyphenationFor(std::string_view lang,
                                                 const std::vector<page::Block>& blocks) {
  constexpr size_t kSample = 16 << 10;  // bytes of text a judgement reads
  std::string sample;
  for (const page::Block& b : blocks) {
    if (b.Kind != page::KindPara && b.Kind != page::KindItem && b.Kind != page::KindQuote) continue;
    sample += b.Text;
    sample += ' ';
    if (sample.size() >= kSample) break;
  }
  const std::optional<std::string> language = HyphenLanguage(lang, sample);
  return language ? Hyphenator::For(*language) : nullptr;
}

namespace {

// Lays blocks out into lines, one block (or a pair of table rows) at a time.
class LineBuilder {
 public:
  LineBuilder(const PictureSource* pictures, const std::vector<page::Block>& blocks, Doc& doc,
              const Setting& setting)
      : pictures_(pictures),
        f_(*doc.faces),
        blocks_(blocks),
        doc_(doc),
        pw_(doc.Width),
        band_(setting.geometry.textBottom - setting.geometry.textTop),
        spacing_(setting.spacing == Spacing::Tight   ? 88
                 : setting.spacing == Spacing::Loose ? 118
                                                     : 100),
        book_(setting.style == Style::Book),
        justify_(setting.justify),
        hyphenation_(book_ ? HyphenationFor(setting.lang, blocks) : nullptr) {}

  std::vector<pline> run(std::string_view closing) {
    for (size_t i = 0; i < blocks_.size();) {
      const page::Block& b = blocks_[i];
      size_t used = 1;
      switch (b.Kind) {
        case page::KindImage:
          if (!picture(i)) {
            // Left out (the previous kind stays); in a book, its
            // alternative text stands in its place as a caption.
            if (book_ && !b.Alt.empty()) alt(i);
            ++i;
            continue;
          }
          break;
        case page::KindForm:
          if (!form(i)) {
            ++i;
            continue;
          }
          break;
        case page::KindPre:
          if (prev_ != page::KindPre) code_ = codeFace(i);
          pre(i);
          break;
        case page::KindItem:
          item(i);
          break;
        case page::KindRow:
          used = table(i);
          if (used == 0) used = row(i);
          break;
        default: {
          pline p = params(i);
          const bool rtl = RightToLeft(b.Text);
          // Headings are never hyphenated: a title split across lines reads badly.
          const Hyphenator* hyphenation =
              b.Kind == page::KindHeading ? nullptr : hyphenation_.get();
          // A book's paragraphs are justified, but for their last lines, or
          // set ragged; headings stay as they are.
          const bool justified = book_ && justify_ && b.Kind != page::KindHeading && !rtl;
          auto flowed = flow(*p.f, words(b), pw_ - p.x, rtl, hyphenation, justified, &splits_,
                             book_ && !justify_);
          if (justified) {
            for (size_t k = 0; k + 1 < flowed.size(); ++k) justify(flowed[k], pw_ - p.x);
          }
          text(std::move(flowed), p);
          break;
        }
      }
      prev_ = b.Kind;
      i += used;
    }
    if (!closing.empty()) note(closing);
    if (doc_.Lost > 0) {
      // What the losses are a share of, counted only when there are any.
      for (const page::Block& b : blocks_)
        for (char c : b.Text) doc_.Letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return std::move(lines_);
  }

 private:
  // The line parameters of a text block by its kind and the kind before it.
  pline params(size_t i) const {
    const page::Block& b = blocks_[i];
    pline p;
    p.f = &f_.body;
    p.h = f_.s(62);
    p.before = f_.s(26);
    p.block = int(i);
    switch (b.Kind) {
      case page::KindHeading:
        p.keep = true;
        if (b.Level <= 1) {
          p.f = &f_.h1, p.h = f_.s(78), p.before = f_.s(44);
        } else if (b.Level == 2) {
          p.f = &f_.h2, p.h = f_.s(66), p.before = f_.s(44);
        } else {
          p.f = &f_.h3, p.h = f_.s(60), p.before = f_.s(36);
        }
        break;
      case page::KindItem:
        if (prev_ == page::KindItem || prev_ == page::KindRow) p.before = f_.s(8);
        p.h = spaced(p.h);
        break;
      case page::KindQuote:
        p.f = &f_.quote, p.col = DarkGrey, p.h = spaced(f_.s(58)), p.x = 34, p.bar = true;
        break;
      case page::KindPre:
        p.f = &f_.mono, p.h = f_.s(42), p.x = 14, p.shade = true;
        if (prev_ == page::KindPre) p.before = 0;
        break;
      case page::KindCaption:
        p.f = &f_.capt, p.col = DarkGrey, p.h = f_.s(44), p.before = 4;
        break;
      case page::KindRow:
        p.h = f_.s(54);
        if (prev_ == page::KindRow || prev_ == page::KindItem) p.before = f_.s(4);
        break;
      default:
        p.h = spaced(p.h);
        break;
    }
    return p;
  }

  // A paragraph's line height with the spacing chosen.
  [[nodiscard]] int spaced(int h) const { return h * spacing_ / 100; }

  // One line per flowed line; only the first carries the space above.
  void text(std::vector<std::vector<pword>> flowed, const pline& p) {
    bool first = true;
    for (auto& words : flowed) {
      pline l = p;
      l.words = std::move(words);
      if (!first) l.before = 0;
      first = false;
      lines_.push_back(std::move(l));
    }
  }

  // A list item: indented by its depth, its marker hanging before the text,
  // so that wrapped lines align with the text after the marker. An item
  // whose text does not start with a marker (or right-to-left text) flows
  // as a paragraph at its indent.
  void item(size_t i) {
    const page::Block& b = blocks_[i];
    pline p = params(i);
    p.x += (std::clamp(b.Level, 1, kDeepestIndent) - 1) * f_.s(kIndentStep);
    std::vector<pword> all = words(b);
    const bool rtl = RightToLeft(b.Text);
    const int hang = rtl || all.size() < 2 || !marker(all[0].s)
                         ? 0
                         : std::max(width(*p.f, all[0].s) + width(*p.f, " "), f_.s(kIndentStep));
    std::vector<pword> rest;
    if (hang > 0)
      rest.assign(std::make_move_iterator(all.begin() + 1), std::make_move_iterator(all.end()));
    const int limit = pw_ - p.x - hang;
    const bool justified = book_ && justify_ && !rtl;
    auto flowed = flow(*p.f, hang > 0 ? rest : all, limit, rtl, hyphenation_.get(), justified,
                       &splits_, book_ && !justify_);
    if (justified) {
      for (size_t k = 0; k + 1 < flowed.size(); ++k) justify(flowed[k], limit);
    }
    if (hang > 0) {
      pword m = std::move(all[0]);
      m.x = -hang;
      m.w = width(*p.f, m.s);
      if (flowed.empty()) flowed.emplace_back();
      flowed[0].insert(flowed[0].begin(), std::move(m));
      p.x += hang;
    }
    text(std::move(flowed), p);
  }

  // Whether an item's first word is a list marker: a bullet or dash, or a
  // number or letters with a full stop.
  static bool marker(std::string_view w) {
    for (std::string_view bullet : {"\u2022", "\u25E6", "\u25AA", "\u2013", "-", "*"}) {
      if (w == bullet) return true;
    }
    // A number of up to 18 figures, negative too, or its letters.
    if (w.size() < 2 || w.size() > 20 || !w.ends_with('.')) return false;
    w.remove_suffix(1);
    auto figure = [](char c) { return c >= '0' && c <= '9'; };
    if (w.size() > 1 && w.front() == '-') return std::all_of(w.begin() + 1, w.end(), figure);
    return std::all_of(w.begin(), w.end(), [&](char c) {
      return figure(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
  }

  // A preformatted line, never cut: one that does not fit goes on over as
  // many lines as it needs, each continuation indented as the line is and
  // marked. Breaks fall after a space when one is in the last part of the
  // piece, else between any two characters. The pieces hold every
  // character, spaces too, so that the text selected is the text written.
  // The face a run of preformatted blocks from i is set in: the code face,
  // or for a book the largest of its smaller steps in which the run's
  // widest line fits the measure (the code face when none does).
  const Face* codeFace(size_t i) const {
    if (f_.code.empty()) return &f_.mono;
    const int limit = pw_ - 2 * params(i).x;
    int widest = 0;
    for (size_t k = i; k < blocks_.size() && blocks_[k].Kind == page::KindPre; ++k)
      widest = std::max(widest, width(f_.mono, clean(blocks_[k].Text)));
    if (widest <= limit) return &f_.mono;
    // Widths scale with the size but for rounding: each step is measured.
    for (const Face& f : f_.code) {
      if (int64_t(widest) * int64_t(f.Size() * 64) >
          int64_t(limit + 8) * int64_t(f_.mono.Size() * 64))
        continue;
      bool fits = true;
      for (size_t k = i; fits && k < blocks_.size() && blocks_[k].Kind == page::KindPre; ++k)
        fits = width(f, clean(blocks_[k].Text)) <= limit;
      if (fits) return &f;
    }
    return &f_.mono;
  }

  void pre(size_t i) {
    pline p = params(i);
    if (code_ != nullptr && code_ != p.f) {
      // A smaller face, its lines closer by as much.
      p.h = std::max(1, int(std::lround(p.h * code_->Size() / p.f->Size())));
      p.f = code_;
    }
    const std::string text = clean(blocks_[i].Text);
    const int limit = pw_ - 2 * p.x;
    const Face& f = *p.f;
    if (const int w = width(f, text); w <= limit) {
      pline l = p;
      l.words.push_back(pword{.s = text, .w = w});
      lines_.push_back(std::move(l));
      return;
    }
    const std::vector<char32_t> r = Runes(text);
    // Where each character starts in the text, and its advance.
    std::vector<int> at(r.size() + 1, 0), adv(r.size(), 0);
    for (size_t k = 0; k < r.size(); ++k) {
      std::string one;
      AppendRune(one, r[k]);
      at[k + 1] = at[k] + int(one.size());
      adv[k] = f.Advance(r[k]) + (k ? f.Kern(r[k - 1], r[k]) : 0);
    }
    size_t lead = 0;
    while (lead < r.size() && r[lead] == U' ') ++lead;
    int indent = 0;
    for (size_t k = 0; k < lead; ++k) indent += adv[k];
    const int mark = f_.s(30);
    // A continuation is indented as the line, within reason.
    indent = std::min(indent, limit / 2);
    for (size_t from = 0; from < r.size();) {
      const bool first = from == 0;
      const int room = first ? limit : limit - indent - mark;
      size_t to = from;
      int used = 0;
      while (to < r.size() && (to == from || used + adv[to] <= room)) used += adv[to++];
      if (to < r.size()) {
        size_t space = to;
        while (space > from && r[space - 1] != U' ') --space;
        if (space > from + (to - from) * 2 / 3) to = space;
      }
      pline l = p;
      if (!first) {
        l.before = 0;
        l.x = p.x + indent + mark;
        l.cont = p.x + indent + mark / 4;
      }
      int w = 0;
      for (size_t k = from; k < to; ++k) w += adv[k];
      pword piece{
          .s = text.substr(size_t(at[from]), size_t(at[to] - at[from])), .w = w, .at = at[from]};
      piece.joined = !first;  // the piece goes on from the last one, without a space
      l.words.push_back(std::move(piece));
      lines_.push_back(std::move(l));
      from = to;
    }
  }

  // A missing picture's alternative text, set as a caption.
  void alt(size_t i) {
    pline p;
    p.f = &f_.capt, p.col = DarkGrey, p.h = f_.s(44), p.before = f_.s(26);
    p.block = int(i);
    const page::Block caption = page::TextBlock(page::KindCaption, 0, blocks_[i].Alt);
    text(flow(*p.f, words(caption), pw_, RightToLeft(caption.Text), hyphenation_.get()), p);
  }

  // A picture sized to the text width, at most 45 % of the text area high
  // and twice its own size; false when there is no picture to show.
  bool picture(size_t i) {
    const page::Block& b = blocks_[i];
    if (b.Image.empty()) return false;
    // Only the size is wanted here; the pixels are loaded when the screen
    // page is drawn, so that a document never holds all its pictures.
    std::optional<PictureSize> size;
    if (pictures_) size = pictures_->SizeOf(b.Image);
    if (!size || size->Width <= 0 || size->Height <= 0) return false;
    int64_t w0 = size->Width, h0 = size->Height;
    int64_t w = pw_, h = h0 * pw_ / w0;
    int64_t maxH = int64_t(band_) * 45 / 100;
    if (h > maxH) h = maxH, w = w0 * maxH / h0;
    if (w > 2 * w0) w = 2 * w0, h = 2 * h0;
    if (w <= 0 || h <= 0) return false;  // a sliver that scales to nothing
    pline l;
    l.pic = b.Image;
    l.iw = int(w), l.ih = int(h);
    l.h = int(h) + 16;
    l.before = 30;
    l.link = b.Link;
    l.keep = i + 1 < blocks_.size() && blocks_[i + 1].Kind == page::KindCaption;
    l.block = int(i);
    lines_.push_back(std::move(l));
    return true;
  }

  bool form(size_t i) {
    const page::Block& b = blocks_[i];
    if (!b.Form) return false;  // a built form block always has its form
    doc_.Forms.push_back(b.Form);
    pline l;
    l.form = int(doc_.Forms.size());
    l.label = clean(b.Text);
    l.h = 96;
    l.before = 26;
    l.block = int(i);
    lines_.push_back(std::move(l));
    return true;
  }

  bool isRow(size_t i) const { return i < blocks_.size() && blocks_[i].Kind == page::KindRow; }

  // A block's words, counting the characters no font draws.
  std::vector<pword> words(const page::Block& b) { return Words(b, &doc_.Lost); }

  // A row is one link when its first word has a link and its last word the same.
  static bool oneLink(const std::vector<pword>& w) {
    return !w.empty() && w.front().link >= 1 && w.back().link == w.front().link;
  }

  // A table row: a label row takes the next row's words; two short rows share
  // a line in two columns; any other row is a text block. Returns the number
  // of blocks used.
  // A table's cell as it is laid out: its words, the column it starts in
  // and the columns it spans, whether it heads its column, and whether it
  // reads as a number.
  struct TableCell {
    std::vector<pword> words;
    int column = 0, span = 1;
    bool header = false;
    bool number = false;
  };

  static bool headerRow(const std::vector<TableCell>& row) {
    return std::all_of(row.begin(), row.end(), [](const TableCell& c) { return c.header; });
  }

  // The cells of a row, when the page model gave them and they hold
  // together: in order, within the text, a column or more each.
  static bool cellsOf(const page::Block& b) {
    if (b.Kind != page::KindRow || b.Cells.empty() || b.Cells.size() > kMaxCells) return false;
    int end = 0;
    for (const page::Cell& c : b.Cells) {
      if (c.Start < end || c.End < c.Start || c.End > int(b.Text.size()) || c.Span < 1) {
        return false;
      }
      end = c.End;
    }
    return true;
  }

  // A cell's words, placed in the row's text (their positions are the
  // row's), with the links that fall in it.
  std::vector<pword> cellWords(const page::Block& row, const page::Cell& c) {
    page::Block cell = page::TextBlock(page::KindPara, 0,
                                       row.Text.substr(size_t(c.Start), size_t(c.End - c.Start)));
    for (const page::Range& r : row.Links) {
      const int s = std::max(r.Start, c.Start), e = std::min(r.End, c.End);
      if (s < e) cell.Links.push_back({s - c.Start, e - c.Start, r.Link});
    }
    std::vector<pword> out = words(cell);
    for (pword& w : out) w.at += c.Start;
    return out;
  }

  // The rows of one table from block i, as a grid when its columns fit the
  // width (columns as wide as their cells ask, never narrower than a
  // cell's longest word; a header row in bold, rules between rows, numbers
  // to the right), else each row as a card of "header: value" lines. 0
  // when the rows are no such table (no cells, one column, or cells that
  // hold paragraphs): they are set as rows of text.
  size_t table(size_t i) {
    const page::Block& first = blocks_[i];
    if (!cellsOf(first) || RightToLeft(first.Text)) return 0;
    size_t end = i;
    while (end < blocks_.size() && cellsOf(blocks_[end]) && blocks_[end].Table == first.Table &&
           !RightToLeft(blocks_[end].Text)) {
      ++end;
    }
    std::vector<std::vector<TableCell>> rows;
    for (size_t r = i; r < end; ++r) {
      const page::Block& b = blocks_[r];
      std::vector<TableCell> row;
      int column = 0;
      for (const page::Cell& c : b.Cells) {
        // No wider than a table may be (what the table has is known below).
        TableCell cell{cellWords(b, c), column, std::min(c.Span, kMaxCells), c.Header};
        if (cell.words.size() > kParagraphWords) return 0;  // a layout table
        cell.number =
            isNumber(std::string_view(b.Text).substr(size_t(c.Start), size_t(c.End - c.Start)));
        column += cell.span;
        row.push_back(std::move(cell));
      }
      rows.push_back(std::move(row));
    }
    // The table's columns are those some cell starts in: the others take
    // no room, as a browser sets them, so that a span wider than the table
    // (a section's row of colspan=100) covers the columns there are.
    std::vector<int> starts;
    for (const auto& row : rows)
      for (const TableCell& c : row) starts.push_back(c.column);
    std::ranges::sort(starts);
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (auto& row : rows) {
      for (TableCell& c : row) {
        const auto from = std::ranges::lower_bound(starts, c.column);
        const auto to = std::ranges::lower_bound(starts, c.column + c.span);
        c.column = int(from - starts.begin());
        c.span = int(to - from);
      }
    }
    const int columns = int(starts.size());
    if (columns < 2 || columns > kMaxCells) return 0;
    const Face& body = f_.body;
    const Face& bold = f_.h3;
    const int gap = f_.s(28);
    // Each column's narrowest (its longest word) and natural width (its
    // longest cell on one line), from the cells of one column.
    std::vector<int> least(static_cast<size_t>(columns), 0), natural(least);
    std::vector<bool> numeric(static_cast<size_t>(columns), true), filled(numeric.size(), false);
    for (auto& row : rows) {
      for (TableCell& c : row) {
        const Face& f = c.header ? bold : body;
        // Measured as they will be set: the cell on one line.
        const auto one = flow(f, c.words, std::numeric_limits<int>::max() / 4, false, nullptr);
        int line = 0;
        for (const auto& l : one) {
          for (const pword& w : l) {
            line = std::max(line, w.x + w.w);
            if (c.span == 1) least[size_t(c.column)] = std::max(least[size_t(c.column)], w.w);
          }
        }
        if (c.span == 1) {
          natural[size_t(c.column)] = std::max(natural[size_t(c.column)], line);
          if (!c.header && !c.words.empty()) {
            numeric[size_t(c.column)] = numeric[size_t(c.column)] && c.number;
            filled[size_t(c.column)] = true;
          }
        }
      }
    }
    const int avail = pw_ - gap * (columns - 1);
    int sumLeast = 0, sumNatural = 0;
    for (int k = 0; k < columns; ++k)
      sumLeast += least[size_t(k)], sumNatural += natural[size_t(k)];
    if (sumLeast > avail) {
      cards(i, rows);
      return end - i;
    }
    std::vector<int> colW(static_cast<size_t>(columns)), colX(static_cast<size_t>(columns));
    for (int k = 0, x = 0; k < columns; ++k) {
      int w = natural[size_t(k)];
      if (sumNatural > avail) {
        w = least[size_t(k)] + int(int64_t(natural[size_t(k)] - least[size_t(k)]) *
                                   (avail - sumLeast) / std::max(1, sumNatural - sumLeast));
      }
      colW[size_t(k)] = std::max(w, 1);
      colX[size_t(k)] = x;
      x += colW[size_t(k)] + gap;
    }
    const int tableW = colX.back() + colW.back();
    for (size_t r = 0; r < rows.size(); ++r) {
      const bool header = headerRow(rows[r]);
      pline p = params(i + r);
      p.f = header ? &bold : &body;
      p.before = r == 0 ? f_.s(26) : f_.s(10);
      p.rule = r > 0 ? tableW : 0;
      std::vector<std::vector<std::vector<pword>>> flowed;
      size_t height = 1;
      for (TableCell& c : rows[r]) {
        int w = 0;
        for (int k = c.column; k < c.column + c.span && k < columns; ++k) {
          w += colW[size_t(k)] + (k > c.column ? gap : 0);
        }
        auto lines = flow(*p.f, c.words, w, false, nullptr);
        // A number stands to the right of its column.
        if (c.span == 1 && numeric[size_t(c.column)] && filled[size_t(c.column)]) {
          for (auto& line : lines) {
            if (line.empty()) continue;
            const int shift = w - (line.back().x + line.back().w);
            for (pword& word : line) word.x += std::max(shift, 0);
          }
        }
        for (auto& line : lines) {
          for (pword& word : line) word.x += colX[size_t(c.column)];
        }
        height = std::max(height, lines.size());
        flowed.push_back(std::move(lines));
      }
      for (size_t k = 0; k < height; ++k) {
        pline l = p;
        l.grid = int(i) + 1;
        l.head = header && r == 0;
        if (k > 0) l.before = 0, l.rule = 0;
        // The lines of a short row stay together.
        l.keep = height <= 3 && k + 1 < height;
        for (auto& lines : flowed) {
          if (k < lines.size()) {
            for (pword& w : lines[k]) l.words.push_back(std::move(w));
          }
        }
        lines_.push_back(std::move(l));
      }
    }
    return end - i;
  }

  // A table too wide for the width: each row a small card, a line a cell,
  // "header: value" when the table has a header row.
  void cards(size_t i, std::vector<std::vector<TableCell>>& rows) {
    std::vector<std::string> heads;
    size_t from = 0;
    if (!rows.empty() && headerRow(rows[0])) {
      for (const TableCell& c : rows[0]) {
        std::string head;
        for (const pword& w : c.words) head += (head.empty() ? "" : " ") + w.s;
        for (int k = 0; k < c.span; ++k) heads.push_back(head);
      }
      from = 1;
    }
    for (size_t r = from; r < rows.size(); ++r) {
      bool firstLine = true;
      for (TableCell& c : rows[r]) {
        if (c.words.empty()) continue;
        pline p = params(i + r);
        p.before = firstLine ? f_.s(r == from ? 26 : 14) : 0;
        p.rule = firstLine && r > from ? pw_ : 0;
        std::vector<pword> ws;
        if (size_t(c.column) < heads.size() && !heads[size_t(c.column)].empty()) {
          // The header names the value. It is no part of the row's text: it
          // stands at the value's place in it.
          pword head{.s = heads[size_t(c.column)] + ":", .at = c.words.front().at};
          ws.push_back(std::move(head));
        }
        for (pword& w : c.words) ws.push_back(std::move(w));
        const int hang = f_.s(kIndentStep);
        auto lines = flow(*p.f, ws, pw_ - hang, false, nullptr);
        for (size_t k = 1; k < lines.size(); ++k) {
          for (pword& w : lines[k]) w.x += hang;
        }
        text(std::move(lines), p);
        firstLine = false;
      }
    }
  }

  // Whether a cell reads as a number: digits with signs, separators, a
  // percent sign or a currency sign, nothing else.
  static bool isNumber(std::string_view s) {
    bool digit = false;
    for (size_t k = 0; k < s.size();) {
      const char32_t c = NextRune(s, k);
      if (c >= U'0' && c <= U'9') {
        digit = true;
      } else if (std::u32string_view(U" .,+-\u2212%$\u20AC\u00A3\u00A0\u202F").find(c) ==
                 std::u32string_view::npos) {
        return false;
      }
    }
    return digit;
  }

  size_t row(size_t i) {
    const pline p = params(i);
    std::vector<pword> ws = words(blocks_[i]);
    const bool rtl = RightToLeft(blocks_[i].Text);
    if (isRow(i + 1) && endsWithColon(blocks_[i].Text)) {
      for (pword& w : words(blocks_[i + 1])) ws.push_back(std::move(w));
      text(flow(*p.f, ws, pw_, rtl), p);
      return 2;
    }
    auto mine = flow(*p.f, ws, pw_, rtl);
    const int gap = f_.s(48), colW = (pw_ - gap) / 2;
    auto fitsColumn = [&](const std::vector<std::vector<pword>>& fl) {
      return fl.size() == 1 && fl[0].back().x + fl[0].back().w <= colW;
    };
    if (!rtl && fitsColumn(mine) && !oneLink(ws) && isRow(i + 1) &&
        !endsWithColon(blocks_[i + 1].Text) && !RightToLeft(blocks_[i + 1].Text)) {
      // Only a trial: its losses count when the next row is used here.
      int lost = 0;
      std::vector<pword> next = Words(blocks_[i + 1], &lost);
      auto theirs = flow(*p.f, next, pw_);
      if (!oneLink(next) && fitsColumn(theirs)) {
        doc_.Lost += lost;
        pline l = p;
        l.words = std::move(mine[0]);
        for (pword& w : theirs[0]) {
          w.x += colW + gap;
          l.words.push_back(std::move(w));
        }
        lines_.push_back(std::move(l));
        return 2;
      }
    }
    text(std::move(mine), p);
    return 1;
  }

  // The closing note in the unscaled note face, after the last block.
  void note(std::string_view closing) {
    bool first = true;
    int at = 0;
    for (std::string& s : wrap(*doc_.noteFace, clean(closing), pw_, 0)) {
      pline l;
      l.f = doc_.noteFace.get();
      l.col = DarkGrey;
      l.h = 50;
      l.before = first ? 50 : 0;
      l.block = int(blocks_.size());
      const int size = int(s.size());
      l.words.push_back(pword{.s = std::move(s), .at = at});
      at += size + 1;
      lines_.push_back(std::move(l));
      first = false;
    }
  }

  const PictureSource* pictures_;  // none: no pictures
  const pageFaces& f_;
  const std::vector<page::Block>& blocks_;
  Doc& doc_;
  const int pw_;
  const int band_;     // the height of the text's band below the toolbar: a picture's room
  const int spacing_;  // percent of the paragraphs' line heights
  const bool book_;
  const bool justify_;          // a book's paragraphs justified, else ragged
  const Face* code_ = nullptr;  // the face of the current run of preformatted blocks
  const std::shared_ptr<const Hyphenator> hyphenation_;  // book: the page's language's
  SplitMemo splits_;    // the splits of the words met, for the next paragraphs
  int prev_ = kNoKind;  // kind of the last block laid out
  std::vector<pline> lines_;
};

}  // namespace

int TextMargin(const Geometry& g, Margins m) {
  switch (m) {
    case Margins::Narrow:
      return g.textLeft * 2 / 3;
    case Margins::Wide:
      return g.textLeft * 3 / 2;
    case Margins::Normal:
      break;
  }
  return g.textLeft;
}

Doc NewDoc(std::shared_ptr<const pageFaces> faces, std::shared_ptr<const Face> noteFace,
           const PictureSource* pictures, const std::vector<page::Block>& blocks,
           std::string_view closing, const Setting& setting) {
  Doc doc;
  const Geometry& g = setting.geometry;
  doc.Left = TextMargin(g, setting.margins);
  doc.Columns = setting.columns == 2 && g.TwoColumns() ? 2 : 1;
  doc.Width = (g.screenW - 2 * doc.Left - (doc.Columns - 1) * kColumnGap) / doc.Columns;
  doc.faces = std::move(faces);
  doc.noteFace = std::move(noteFace);
  std::vector<pline> lines = LineBuilder(pictures, blocks, doc, setting).run(closing);
  Paginator(doc, setting).run(lines);
  return doc;
}

// The first line of a screen page that is no repeated header; none for an
// empty page.
static const pline* lead(const std::vector<pline>& page) {
  for (const pline& l : page) {
    if (!l.repeated) return &l;
  }
  return nullptr;
}

int Doc::First(int p) const {
  if (p < 0 || p >= Pages()) return 0;
  const pline* l = lead(pages[p]);
  return l ? l->block : 0;
}

Place Doc::Anchor(int p) const {
  if (p < 0 || p >= Pages()) return {};
  const pline* l = lead(pages[p]);
  if (!l) return {};
  return {l->block, l->words.empty() ? 0 : l->words.front().at};
}

int Doc::PageOf(Place place) const {
  for (int p = Pages() - 1; p >= 0; --p)
    if (!pages[p].empty() && Anchor(p) <= place) return p;
  return 0;
}

Place Doc::PlaceOf(int p, Pos word) const {
  if (p < 0 || p >= Pages() || word.Line < 0 || word.Line >= int(pages[p].size())) return Anchor(p);
  const pline& l = pages[p][size_t(word.Line)];
  if (word.Word < 0 || word.Word >= int(l.words.size())) return Anchor(p);
  return {l.block, l.words[size_t(word.Word)].at};
}

int Doc::PageOf(int b) const {
  for (int p = Pages() - 1; p >= 0; --p) {
    const pline* l = lead(pages[p]);
    if (l && l->block <= b) return p;
  }
  return 0;
}

std::pair<int, int> Doc::Hit(int page, int64_t x, int64_t y) const {
  if (page < 0 || page >= Pages()) return {0, 0};
  const hit* best = nullptr;
  int64_t bestD = std::numeric_limits<int64_t>::max();
  for (const hit& h : hits[page]) {
    int64_t dx = std::max<int64_t>({h.rc.X0 - x, x - h.rc.X1, 0});
    int64_t dy = std::max<int64_t>({h.rc.Y0 - y, y - h.rc.Y1, 0});
    if (dx > 16 || dy > 12) continue;
    int64_t d = dx * dx + dy * dy;
    if (d < bestD) best = &h, bestD = d;
  }
  return best ? std::pair{best->link, best->form} : std::pair{0, 0};
}

const pline* Doc::PictureAt(int page, int64_t x, int64_t y) const {
  if (page < 0 || page >= Pages()) return nullptr;
  for (const pline& l : pages[page]) {
    if (l.pic.empty()) continue;
    const int64_t x0 = l.left + l.x;
    if (x >= x0 && x < x0 + l.iw && y >= l.y && y < l.y + l.ih) return &l;
  }
  return nullptr;
}

std::optional<Pos> Doc::WordAt(int page, int64_t x, int64_t y) const {
  if (page < 0 || page >= Pages()) return std::nullopt;
  const std::vector<pline>& lines = pages[page];
  int best = -1;
  int64_t bestD = 0;
  // In two columns, the lines of the column nearest the point.
  auto column = [&](const pline& l) {
    const int64_t d = x < l.left ? l.left - x : x < l.left + Width ? 0 : x - (l.left + Width);
    return Columns > 1 ? d : 0;
  };
  int64_t nearestColumn = std::numeric_limits<int64_t>::max();
  for (const pline& l : lines) {
    if (!l.words.empty()) nearestColumn = std::min(nearestColumn, column(l));
  }
  for (int i = 0; i < int(lines.size()); ++i) {
    const pline& l = lines[i];
    if (l.words.empty() || column(l) != nearestColumn) continue;
    int64_t d = y < l.y ? l.y - y : y < l.y + l.h ? 0 : y - (l.y + l.h) + 1;
    if (best < 0 || d < bestD) best = i, bestD = d;
  }
  if (best < 0) return std::nullopt;
  const pline& l = lines[best];
  // The word under the point, or the nearest one along the line; words
  // stand in logical order, which right to left is not their order in x.
  const int64_t at = x - (l.left + l.x);
  int word = 0;
  int64_t wordD = std::numeric_limits<int64_t>::max();
  for (int k = 0; k < int(l.words.size()); ++k) {
    const pword& w = l.words[k];
    int64_t d = at < w.x ? w.x - at : at < int64_t(w.x) + w.w ? 0 : at - (int64_t(w.x) + w.w) + 1;
    if (d <= wordD) word = k, wordD = d;  // halfway between: the later one
  }
  return Pos{best, word};
}

std::string Doc::Text(int page, Pos a, Pos b) const {
  if (page < 0 || page >= Pages()) return "";
  if (b.Before(a)) std::swap(a, b);
  const std::vector<pline>& lines = pages[page];
  std::string out;
  for (int i = std::max(a.Line, 0); i <= b.Line && i < int(lines.size()); ++i) {
    const pline& l = lines[i];
    int first = i == a.Line ? std::max(a.Word, 0) : 0;
    int last = int(l.words.size()) - 1;
    if (i == b.Line) last = std::min(last, b.Word);
    if (!out.empty()) {
      if (i > 0 && lines[i - 1].block != l.block)
        out += '\n';
      else if (first > last || !l.words[first].joined)
        out += ' ';
    }
    for (int k = first; k <= last; ++k) {
      if (k > first && !l.words[k].joined) out += ' ';
      const pword& w = l.words[k];
      // A hyphen added at the line's end is not part of the text.
      out += w.hyphen ? std::string_view(w.s).substr(0, w.s.size() - 1) : std::string_view(w.s);
    }
  }
  return out;
}

}  // namespace ui
