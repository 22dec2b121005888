#include "ui/paragraph.h"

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
  // The words of t's bytes [i, end), the first joined to the word before
  // when glued.
  auto piece = [&](size_t i, size_t end, bool glued) {
    const std::string_view token = std::string_view(t).substr(i, end - i);
    if (std::ranges::all_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      // ASCII: nothing to break inside, join or reorder.
      std::string s = clean(token, lost);
      if (!s.empty())
        out.push_back(pword{.s = std::move(s),
                            .link = linkAt(int(i)),
                            .joined = glued,
                            .ascii = true,
                            .at = int(i)});
    } else {
      // Pieces where a line may end inside the token (Chinese, Japanese,
      // Thai), each with the link at its own place in the text.
      bool joined = glued;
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
  };
  // Where the links start, in order, met as the tokens are.
  std::vector<size_t> edges;
  for (const page::Range& r : ranges) {
    if (r.Link != 0) edges.push_back(size_t(std::max(r.Start, 0)));
  }
  std::ranges::sort(edges);
  size_t e = 0;
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = t.find(' ', i);
    if (end == std::string::npos) end = t.size();
    // A link that starts inside the token (a note's mark glued to its
    // word, "tide[3]"): the token in pieces where links start, each after
    // the first joined to the one before, so that the mark is a link of
    // its own. (A link that ends inside a token keeps the rest: "tide." is
    // one word, underlined to its full stop.)
    size_t from = i;
    bool glued = false;
    while (from < end) {
      while (e < edges.size() && edges[e] <= from) ++e;
      const size_t cut = e < edges.size() && edges[e] < end ? edges[e] : end;
      piece(from, cut, glued);
      glued = true;
      from = cut;
    }
    i = end;
  }
  return out;
}

}  // namespace ui
