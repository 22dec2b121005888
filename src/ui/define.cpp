#include "ui/define.h"

#include <algorithm>
#include <cstdio>

#include "page/text.h"
#include "ui/paragraph.h"

namespace ui {
namespace {

// A sense's text is set up to this many bytes: beyond it is damage or a
// book, not a definition to read in a box.
constexpr size_t kMostSenseBytes = 8000;
// The box takes at most this share of the text's band (percent), and
// stands this far from the word.
constexpr int kMostBandShare = 55;
constexpr int kWordGapPx = 14;
// Less room than this on either side of the word: the box covers it.
constexpr int kLeastRoomPx = 320;
// The white around the box's frame.
constexpr int kClearPx = 12;

// One line of the box: text in a face at x (a number standing before it,
// at the box's edge), or, without a face, a rule between two entries.
struct BoxLine {
  const Face* f = nullptr;
  Color c = Black;
  std::string s;
  int x = 0;
  int h = 0;
  std::string lead;
};

int lineHeight(const Face& f) {
  return int(f.Size() * 1.45 + 0.5);
}

class BoxText {
 public:
  explicit BoxText(int width) : width_(width) {}
  [[nodiscard]] bool Full() const { return int(lines_.size()) >= kMostBoxLines; }
  void Add(const Face& f, Color c, std::string_view s, int x = 0, std::string lead = {}) {
    if (Full()) return;
    lines_.push_back({&f, c, std::string(s), x, lineHeight(f), std::move(lead)});
  }
  // A text wrapped to the box's width from x on; the first line led by lead.
  void Wrap(const Face& f, Color c, std::string_view s, int x, std::string lead = {}) {
    for (const std::string& l : wrap(f, clean(s), width_ - x, kMostBoxLines)) {
      if (Full()) return;
      Add(f, c, l, x, std::exchange(lead, {}));
    }
  }
  void Rule() {
    if (!Full()) lines_.push_back({nullptr, Black, {}, 0, 28, {}});
  }
  std::vector<BoxLine>& All() { return lines_; }

 private:
  int width_;
  std::vector<BoxLine> lines_;
};

// The box's lines for what the lookup brought.
std::vector<BoxLine> boxLines(const Kit& k, const DefineArgs& a, int w) {
  BoxText out(w);
  const std::string word = "\u201c" + std::string(page::Utf8Prefix(a.Word, 120)) + "\u201d";
  if (a.Looking) {
    out.Wrap(*k.sum, DarkGrey, "Looking up " + word + "\u2026", 0);
    return std::move(out.All());
  }
  const int numberW = width(*k.sum, "00. ");
  for (size_t i = 0; i < a.Entries.size(); ++i) {
    const DefineEntry& e = a.Entries[i];
    if (i > 0) out.Rule();
    out.Add(*k.metaB, DarkGrey, fit(*k.metaB, clean(e.Dictionary), w));
    out.Wrap(*k.head, Black, e.Headword, 0);
    // Senses numbered under their part of speech, when it has more than one.
    int n = 0, group = 0;
    for (size_t j = 0; j < e.Senses.size(); ++j) {
      const DefineSense& s = e.Senses[j];
      if (out.Full()) break;
      if (j == 0 || s.Pos != e.Senses[j - 1].Pos) {
        n = 0, group = 0;
        while (j + size_t(group) < e.Senses.size() && e.Senses[j + size_t(group)].Pos == s.Pos)
          ++group;
        if (!s.Pos.empty()) out.Add(*k.note, DarkGrey, fit(*k.note, clean(s.Pos), w));
      }
      ++n;
      std::string lead = group > 1 ? std::to_string(n) + "." : "";
      for (std::string_view para : page::Lines(page::Utf8Prefix(s.Text, kMostSenseBytes))) {
        para = page::Trim(para);
        if (para.empty()) continue;
        out.Wrap(*k.sum, Black, para, group > 1 ? numberW : 0, std::exchange(lead, {}));
      }
    }
  }
  if (a.Entries.empty()) out.Wrap(*k.sum, Black, word + " is not in the dictionaries.", 0);
  for (const std::string& name : a.Failed) {
    out.Wrap(*k.meta, Accent, clean(name) + ": could not read this dictionary", 0);
  }
  if (out.Full()) {
    std::vector<BoxLine>& all = out.All();
    all.back() = {k.meta.get(),        DarkGrey, "The entry goes on; the rest is not shown.", 0,
                  lineHeight(*k.meta), {}};
  }
  return std::move(out.All());
}

// The box pages: the index of the first line of each, lines of at most
// room pixels each (one line at least).
std::vector<size_t> paginate(const std::vector<BoxLine>& lines, int room) {
  std::vector<size_t> starts{0};
  int used = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (used > 0 && used + lines[i].h > room) {
      starts.push_back(i);
      used = 0;
    }
    used += lines[i].h;
  }
  return starts;
}

}  // namespace

DefineLayout DrawDefinition(const Kit& k, const Geometry& g, Image& img, const DefineArgs& a) {
  DefineLayout out;
  const int pad = g.narrowScreen ? 24 : 36, edge = g.narrowScreen ? 20 : 48;
  const int buttonH = g.narrowScreen ? 68 : 80, footH = buttonH + pad / 2;
  const int x0 = edge, x1 = g.screenW - edge;
  const std::vector<BoxLine> lines = boxLines(k, a, x1 - x0 - 2 * pad);
  int contentH = 0;
  for (const BoxLine& l : lines) contentH += l.h;
  const bool search = !a.Looking && a.Entries.empty();
  const int top = a.Top, bottom = std::max(a.Bottom, a.Top + 1);

  // Below the word when it fits there, else above, else on the side with
  // more room, paged; with little room on either side, over the word.
  const int most = std::max(kLeastRoomPx, (bottom - top) * kMostBandShare / 100);
  // No word to stand by: at the top of the band.
  const Rect nearWord = a.Near == Rect{} ? Rect{0, top - kWordGapPx, 0, top - kWordGapPx} : a.Near;
  const int below = bottom - int(nearWord.Y1) - kWordGapPx;
  const int above = int(nearWord.Y0) - kWordGapPx - top;
  const int want = contentH + 2 * pad + (search ? footH : 0);
  int y0 = 0, h = 0;
  if (want <= std::min(most, below)) {
    y0 = int(nearWord.Y1) + kWordGapPx, h = want;
  } else if (want <= std::min(most, above)) {
    h = want, y0 = int(nearWord.Y0) - kWordGapPx - h;
  } else if (std::max(below, above) >= kLeastRoomPx) {
    h = std::min({want, most, std::max(below, above)});
    y0 = below >= above ? int(nearWord.Y1) + kWordGapPx : int(nearWord.Y0) - kWordGapPx - h;
  } else {
    h = std::min(want, most);
    y0 = std::max(top, bottom - h);
  }

  // Paged when the lines do not fit: the pager takes the box's foot.
  std::vector<size_t> starts = paginate(lines, h - 2 * pad);
  if (starts.size() > 1) starts = paginate(lines, h - 2 * pad - footH);
  out.Pages = int(starts.size());
  out.Shown = std::clamp(a.Page, 0, out.Pages - 1);
  out.Box = Rect{x0, y0, x1, y0 + h};
  // A white border around the frame: the lines the box cuts across stop
  // short of it.
  fill(img, x0 - kClearPx, y0 - kClearPx, x1 + kClearPx, y0 + h + kClearPx, White);
  frame(img, x0, y0, x1, y0 + h, 4, Black);

  const size_t from = starts[size_t(out.Shown)];
  const size_t to =
      size_t(out.Shown) + 1 < starts.size() ? starts[size_t(out.Shown) + 1] : lines.size();
  int y = y0 + pad;
  for (size_t i = from; i < to; ++i) {
    const BoxLine& l = lines[i];
    if (!l.f) {
      fill(img, x0 + pad, y + l.h / 2 - 1, x1 - pad, y + l.h / 2 + 1, MidGrey);
    } else {
      const int base = y + l.h * 3 / 4;
      if (!l.lead.empty()) text(img, *l.f, DarkGrey, x0 + pad, base, l.lead);
      text(img, *l.f, l.c, x0 + pad + l.x, base, l.s);
    }
    y += l.h;
  }

  const int fy1 = y0 + h - pad / 2, fy0 = fy1 - buttonH;
  if (out.Pages > 1) {
    const int bw = g.narrowScreen ? 170 : 230;
    out.Prev = Rect{x0 + pad, fy0, x0 + pad + bw, fy1};
    k.small(img, out.Prev, "< PREV", false, out.Shown > 0);
    out.Next = Rect{x1 - pad - bw, fy0, x1 - pad, fy1};
    k.small(img, out.Next, "NEXT >", false, out.Shown + 1 < out.Pages);
    char counter[32];
    std::snprintf(counter, sizeof counter, "%d / %d", out.Shown + 1, out.Pages);
    text(img, *k.date, DarkGrey, (x0 + x1 - width(*k.date, counter)) / 2, fy1 - buttonH / 3,
         counter);
  } else if (search) {
    const int bw = width(*k.btn, "SEARCH") + (g.narrowScreen ? 60 : 90);
    out.Search = Rect{x0 + pad, fy0, x0 + pad + bw, fy1};
    k.button(img, out.Search, "SEARCH", true);
  }
  return out;
}

}  // namespace ui
