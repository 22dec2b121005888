#include "ui/pagination.h"

#include <algorithm>
#include <limits>

namespace ui {

namespace {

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
    auto endColumn = [&](bool fill) {
      place(cur, col, fill);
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
        const pline& starts = next.empty() ? l : next.front();
        // A book's column ends at the band's foot but before what cannot
        // be split: a picture, a heading with its line, a table's row.
        endColumn(book_ && starts.pic.empty() && starts.grid == 0 && !starts.keep);
        if (++col == doc_.Columns) {
          close(page);
          page.clear();
          col = 0;
        }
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
    if (!cur.empty()) endColumn(false);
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
  // the column's left edge. With fill, the room left at the foot is shared
  // out so that the column's last line ends at the foot (as a book's page
  // is set justified from head to foot): first among the spaces above its
  // blocks, each widened by a line of text at most, then what is left over
  // among the spaces between all its lines, by a fifth of a line each at
  // most (not inside a band of preformatted text or a quotation's bar);
  // where that is not enough, the column stays as it is.
  void place(std::vector<pline>& lines, int col, bool fill) const {
    const int left = doc_.Left + col * (doc_.Width + kColumnGap);
    std::vector<int> widen(lines.size(), 0);
    if (fill && !lines.empty()) spread(lines, widen);
    int y = top_;
    for (size_t k = 0; k < lines.size(); ++k) {
      pline& l = lines[k];
      y += l.before + widen[k];
      l.y = y;
      l.left = left;
      // A picture narrower than the text stands in the middle.
      if (book_ && !l.pic.empty()) l.x = (doc_.Width - l.iw) / 2;
      y += l.h;
    }
  }

  // What place adds above each line of a column to end it at the foot.
  void spread(const std::vector<pline>& lines, std::vector<int>& widen) const {
    int64_t end = top_ - lines.front().before;
    int line = 0;                     // the height of the column's tallest line of text
    std::vector<size_t> gaps, leads;  // the spaces above blocks; between lines
    for (size_t k = 0; k < lines.size(); ++k) {
      const pline& l = lines[k];
      end += l.before + l.h;
      if (!l.words.empty()) line = std::max(line, l.h);
      if (k == 0) continue;
      if (l.before > 0) gaps.push_back(k);
      const pline& above = lines[k - 1];
      if (!(l.shade && above.shade) && !(l.bar && above.bar)) leads.push_back(k);
    }
    const int64_t room = bottom_ - end;
    if (room <= 0 || line == 0) return;
    const int64_t byGaps = std::min<int64_t>(room, int64_t(gaps.size()) * line);
    const int64_t rest = room - byGaps;
    if (rest * 5 > int64_t(leads.size()) * line) return;
    auto share = [&](const std::vector<size_t>& at, int64_t amount) {
      const int64_t n = int64_t(at.size());
      for (int64_t g = 0; g < n && amount > 0; ++g)
        widen[at[size_t(g)]] += int(amount / n + (g < amount % n ? 1 : 0));
    };
    share(gaps, byGaps);
    share(leads, rest);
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

}  // namespace

void Paginate(Doc& doc, const Setting& setting, std::vector<pline>& lines) {
  Paginator(doc, setting).run(lines);
}

}  // namespace ui
