/*
 * Answers questions about a finished layout in two directions: between screen pages and places in
 * the text, and from a point on a page to the link, picture or word there. The lookups only read
 * pages and hits. A Pos is a line and a word index within one screen page, so what WordAt finds is
 * good for Text and PlaceOf on that same page only. A page number out of range gives an empty or
 * zero answer.
 */
#include "ui/doc.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace ui {

// The line that decides where a page stands in the text. Repeated lines are passed over, so their
// block cannot decide it; null when there is no other line, which callers must check.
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
  // From the back, so the first match is the last page that qualifies. A page without lines is
  // skipped, since its default anchor says nothing about where it stands.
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

// Compares blocks alone: with pages led by blocks 0, 4, 4 and 9, block 4 gives page 2, not page 1
// where it first leads.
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
    // Zero inside the target, else the distance to its nearest edge. A tap 10 pixels beside one
    // target (100) and 8 above another (64) goes to the second; on a tie the earlier one stays.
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
  // Only lines with words count, so a column without any cannot capture the point. If no line has
  // words, best stays -1.
  int64_t nearestColumn = std::numeric_limits<int64_t>::max();
  for (const pline& l : lines) {
    if (!l.words.empty()) nearestColumn = std::min(nearestColumn, column(l));
  }
  for (int i = 0; i < int(lines.size()); ++i) {
    const pline& l = lines[i];
    if (l.words.empty() || column(l) != nearestColumn) continue;
    // The bottom edge is outside the line, hence the + 1: for a line at 100 of height 30, y = 129
    // is 0 away and y = 130 is 1.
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
    // The separator goes before a line, so none trails. Within a block, a joined first word
    // continues the last one: "exam-" with an added hyphen, then "ple", gives "example". Testing
    // first > last comes first because a line without words has no words[first].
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
