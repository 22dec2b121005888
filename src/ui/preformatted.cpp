/*
 * Lays out preformatted blocks, shrinking the type before breaking any line. codeFace() measures a
 * whole run of adjacent blocks and picks one face for it, while pre() turns a single block into
 * lines, appended to lines_. pre() does not call codeFace() itself: it reads the face from code_,
 * and null there leaves the face params() gives.
 */
#include <algorithm>

#include "page/text.h"
#include "ui/line_builder.h"
#include "ui/picture.h"
#include "ui/script.h"

namespace ui {

// The first face in f_.code that holds the widest line wins, so their order decides. When none
// does, the answer is the plain mono face and pre() breaks the lines.
const Face* LineBuilder::codeFace(size_t i) const {
  if (f_.code.empty()) return &f_.mono;
  const int limit = pw_ - 2 * params(i).x;
  int widest = 0;
  for (size_t k = i; k < blocks_.size() && blocks_[k].Kind == page::KindPre; ++k)
    widest = std::max(widest, width(f_.mono, clean(blocks_[k].Text)));
  if (widest <= limit) return &f_.mono;
  // Widths scale with the size but for rounding: each step is measured.
  for (const Face& f : f_.code) {
    // Cross-multiplied estimate with 8 pixels of slack: 1200 wide at size 32 with a limit of 900
    // skips size 26 (31200 > 29056) but measures size 24 (28800).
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

void LineBuilder::pre(size_t i) {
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
      // Breaking after a space must keep over two thirds of the piece: of 60 characters, more than
      // 40. Otherwise the word is cut.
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

}  // namespace ui
