/*
 * Lays out table rows and plain rows as lines of placed words. For a table, the cells of
 * consecutive blocks are split into words, measured to find the column widths, then flowed again
 * at those widths and merged line by line into lines_. When even the longest words do not fit side
 * by side, the cells are set one under another instead. The results of table and row count the
 * blocks used; table's 0 means that it laid out nothing.
 */
#include <algorithm>

#include "page/text.h"
#include "ui/line_builder.h"
#include "ui/picture.h"
#include "ui/script.h"

namespace ui {

namespace {

bool endsWithColon(std::string_view text) {
  std::string_view t = page::Trim(text);
  return !t.empty() && t.back() == ':';
}

}  // namespace

bool LineBuilder::oneLink(const std::vector<pword>& w) {
  return !w.empty() && w.front().link >= 1 && w.back().link == w.front().link;
}

bool LineBuilder::headerRow(const std::vector<TableCell>& row) {
  return std::all_of(row.begin(), row.end(), [](const TableCell& c) { return c.header; });
}

// Guards the substr calls made later: the cells must come in order, not overlap and lie inside the
// text. Empty cells and gaps between cells pass.
bool LineBuilder::cellsOf(const page::Block& b) {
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

std::vector<pword> LineBuilder::cellWords(const page::Block& row, const page::Cell& c) {
  page::Block cell =
      page::TextBlock(page::KindPara, 0, row.Text.substr(size_t(c.Start), size_t(c.End - c.Start)));
  for (const page::Range& r : row.Links) {
    // The link is cut to the cell and counted from its start: for a cell at 10 to 20, a link at 15
    // to 30 becomes 5 to 10.
    const int s = std::max(r.Start, c.Start), e = std::min(r.End, c.End);
    if (s < e) cell.Links.push_back({s - c.Start, e - c.Start, r.Link});
  }
  std::vector<pword> out = words(cell);
  // Back to offsets in the row's text, since the words were made from the cell's own copy.
  for (pword& w : out) w.at += c.Start;
  return out;
}

size_t LineBuilder::table(size_t i) {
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
      // Each cell's column is itself in starts, so a span stays at least 1. With starts 0, 1 and
      // 3, a cell at column 1 spanning 2 finds places 1 and 2, which leaves it a span of 1.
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
  // filled tells a column with body text from one where numeric was merely never cleared; headers
  // and empty cells decide neither.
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
      // A cell over several columns has no say in their widths; its text wraps in what they get.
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
  for (int k = 0; k < columns; ++k) sumLeast += least[size_t(k)], sumNatural += natural[size_t(k)];
  if (sumLeast > avail) {
    cards(i, rows);
    return end - i;
  }
  std::vector<int> colW(static_cast<size_t>(columns)), colX(static_cast<size_t>(columns));
  for (int k = 0, x = 0; k < columns; ++k) {
    int w = natural[size_t(k)];
    // Each column keeps its least width and shares the spare room by how much more it wants. With
    // least 100 and 100, natural 100 and 500, and 400 available, the second gets 100 + 400 * 200 /
    // 400 = 300 and the first stays at 100.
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
    // Starts at 1 so that a row of empty cells still gives a line.
    size_t height = 1;
    for (TableCell& c : rows[r]) {
      int w = 0;
      for (int k = c.column; k < c.column + c.span && k < columns; ++k) {
        w += colW[size_t(k)] + (k > c.column ? gap : 0);
      }
      auto lines = flow(*p.f, c.words, w, false, nullptr);
      // A number stands to the right of its column.
      if (c.span == 1 && numeric[size_t(c.column)] && filled[size_t(c.column)]) {
        // The header over a numeric column moves too. Each line shifts as a whole, and one wider
        // than the column stays at its left edge.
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
      // Not zero even for a table at block 0, and the same for each line of this table.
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

// Needs the columns and spans as table has renumbered them, because heads is indexed by column.
// Without a header row the values stand alone.
void LineBuilder::cards(size_t i, std::vector<std::vector<TableCell>>& rows) {
  std::vector<std::string> heads;
  size_t from = 0;
  if (!rows.empty() && headerRow(rows[0])) {
    for (const TableCell& c : rows[0]) {
      std::string head;
      for (const pword& w : c.words) head += (head.empty() ? "" : " ") + w.s;
      // Repeated for each column it spans, so a value under any of them finds its head.
      for (int k = 0; k < c.span; ++k) heads.push_back(head);
    }
    from = 1;
  }
  for (size_t r = from; r < rows.size(); ++r) {
    bool firstLine = true;
    for (TableCell& c : rows[r]) {
      if (c.words.empty()) continue;
      pline p = params(i + r);
      // firstLine lasts until a cell with words is set, so the row's space and rule go to that one
      // even when earlier cells are empty.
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
      // Flowed narrower by the hang, so that the lines moved right below still have room within
      // pw_.
      auto lines = flow(*p.f, ws, pw_ - hang, false, nullptr);
      for (size_t k = 1; k < lines.size(); ++k) {
        for (pword& w : lines[k]) w.x += hang;
      }
      text(std::move(lines), p);
      firstLine = false;
    }
  }
}

// Judges by characters alone: "12.5%" and "1-2" pass, "3 km" fails at the k, and "-" or an empty
// text fails for want of a digit.
bool LineBuilder::isNumber(std::string_view s) {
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

size_t LineBuilder::row(size_t i) {
  const pline p = params(i);
  std::vector<pword> ws = words(blocks_[i]);
  const bool rtl = RightToLeft(blocks_[i].Text);
  if (isRow(i + 1) && endsWithColon(blocks_[i].Text)) {
    for (pword& w : words(blocks_[i + 1])) ws.push_back(std::move(w));
    text(flow(*p.f, ws, pw_, rtl), p);
    return 2;
  }
  auto mine = flow(*p.f, ws, pw_, rtl);
  // With pw_ 1000 and a gap of 48, each column is 476 wide and the second starts at 524.
  const int gap = f_.s(48), colW = (pw_ - gap) / 2;
  auto fitsColumn = [&](const std::vector<std::vector<pword>>& fl) {
    return fl.size() == 1 && fl[0].back().x + fl[0].back().w <= colW;
  };
  // A next row ending in a colon is left for its own turn, where it can take the row after it as
  // its value.
  if (!rtl && fitsColumn(mine) && !oneLink(ws) && isRow(i + 1) &&
      !endsWithColon(blocks_[i + 1].Text) && !RightToLeft(blocks_[i + 1].Text)) {
    // Only a trial: its losses count when the next row is used here.
    int lost = 0;
    std::vector<pword> next = Words(blocks_[i + 1], &lost);
    auto theirs = flow(*p.f, next, pw_);
    if (!oneLink(next) && fitsColumn(theirs)) {
      doc_.Lost += lost;
      pline l = p;
      // mine is moved from only once the pair is accepted; the fallback below still needs it
      // whole.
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

}  // namespace ui
