/*
 * Draws a page of the reader into a frame and reports where its controls stand. ShowPage() and
 * ShowMatches() fill parts of PageArgs beforehand, and DrawPage() then paints the text lines, the
 * toolbar, any offer or note, and the foot, in that order, later parts covering earlier ones. Each
 * line's highlights and match frames are painted before DrawWords() puts the words on top. The
 * rectangles returned in PageLayout are the same ones the buttons are drawn with, so picture and
 * layout agree.
 */
#include "ui/reading.h"

#include <algorithm>
#include <cstdio>

#include "ui/picture.h"
#include "ui/script.h"

namespace ui {

// Words are in logical order and may stand right to left, so spans are
// measured from each word's own edges.
void DrawWords(Image& img, const pline& l, int y, int from, int to) {
  // Word positions count from l.left + l.x. Both from and to are inclusive, and a pair that is
  // reversed or out of range, such as 1 and 0, paints no band.
  const int a = l.left + l.x;
  if (from <= to && from >= 0 && to < int(l.words.size())) {
    int x0 = l.words[from].x, x1 = x0;
    for (int k = from; k <= to; ++k) {
      x0 = std::min(x0, l.words[k].x);
      x1 = std::max(x1, l.words[k].x + l.words[k].w);
    }
    fill(img, a + x0 - 4, y + 2, a + x1 + 4, y + l.h - 2, LightGrey);
  }
  int base = y + 3 * l.h / 4;
  for (size_t k = 0; k < l.words.size(); ++k) {
    const pword& w = l.words[k];
    // Without a shaping, the word is drawn from its plain string, which then needs w.expand as
    // well.
    const std::shared_ptr<const Shaping> shape = w.Shape(*l.f);
    if (w.link >= 1) {
      if (shape) {
        text(img, *l.f, LinkBlue, a + w.x, base, *shape);
      } else {
        text(img, *l.f, LinkBlue, a + w.x, base, w.s, w.expand);
      }
      // The underline runs on under the space to the next word of the same
      // link, on whichever side that word stands.
      int x0 = w.x, x1 = w.x + w.w;
      // With words at 10 to 50 and 60 to 90 in one link, the first underline runs from 10 to 60.
      // If the next word stands to the left instead, x0 moves back to that word's right edge.
      if (k + 1 < l.words.size() && l.words[k + 1].link == w.link) {
        const pword& n = l.words[k + 1];
        if (n.x >= x1)
          x1 = n.x;
        else if (n.x + n.w <= x0)
          x0 = n.x + n.w;
      }
      fill(img, a + x0, base + 6, a + x1, base + 8, LinkBlue);
    } else {
      if (shape) {
        text(img, *l.f, l.col, a + w.x, base, *shape);
      } else {
        text(img, *l.f, l.col, a + w.x, base, w.s, w.expand);
      }
    }
  }
}

namespace {

// A frame around the words of a line that a match takes: thin for a match,
// thick for the one in focus.
void markFound(Image& img, const pline& l, int y, const std::vector<Match>& found, int focus) {
  const int a = l.left + l.x;
  for (size_t m = 0; m < found.size(); ++m) {
    // Offsets are bytes within the block, with the end exclusive: a word at 12 of length 5 is left
    // out by a match that starts at 17. Only From.block is compared, so a match is taken to lie
    // within one block.
    const Match& f = found[m];
    if (f.From.block != l.block) continue;
    int x0 = 0, x1 = -1;
    for (const pword& w : l.words) {
      // The hyphen at the end of a broken word is part of w.s but is not counted in the block's
      // offsets.
      const int len = int(w.s.size()) - (w.hyphen ? 1 : 0);
      if (w.at >= f.To.at || w.at + len <= f.From.at) continue;
      if (x1 < x0) {
        x0 = w.x, x1 = w.x + w.w;
      } else {
        x0 = std::min(x0, w.x), x1 = std::max(x1, w.x + w.w);
      }
    }
    // x1 below x0 still means that no word of this line was taken, so nothing is drawn.
    if (x1 < x0) continue;
    // The focus is a position in this same list, which is why ShowMatches() translates it when it
    // filters the matches.
    const bool inFocus = int(m) == focus;
    edges(img, a + x0 - 8, y + 2, a + x1 + 8, y + l.h - 2, inFocus ? 5 : 2,
          inFocus ? Black : DarkGrey);
  }
}

// The highlights: a rule under the words of a line they take (a band
// behind the words cost a page turn with twenty of them on screen four
// fifths more; a rule costs a few percent and e-ink draws it cleanly), and
// a small square after the last word of one with a note.
void markHighlights(Image& img, const pline& l, int y, const std::vector<Marked>& marks) {
  const int a = l.left + l.x;
  for (const Marked& m : marks) {
    // A highlight may span blocks. Its offsets are tested only in its first and last block; lines
    // of the blocks between are taken whole.
    if (l.block < m.From.block || l.block > m.To.block) continue;
    int x0 = 0, x1 = -1;
    bool last = false;  // the line holds the highlight's last word
    for (const pword& w : l.words) {
      const int len = int(w.s.size()) - (w.hyphen ? 1 : 0);
      if ((l.block == m.From.block && w.at + len <= m.From.at) ||
          (l.block == m.To.block && w.at >= m.To.at)) {
        continue;
      }
      if (x1 < x0) {
        x0 = w.x, x1 = w.x + w.w;
      } else {
        x0 = std::min(x0, w.x), x1 = std::max(x1, w.x + w.w);
      }
      // Overwritten by each word taken, so after the loop it speaks for the final one, and a
      // highlight running on to another line gets its square only there.
      last = l.block == m.To.block && w.at + len >= m.To.at;
    }
    if (x1 < x0) continue;
    fill(img, a + x0 - 2, y + l.h - 7, a + x1 + 2, y + l.h - 4, DarkGrey);
    if (m.Note && last) fill(img, a + x1 + 4, y + 6, a + x1 + 16, y + 18, DarkGrey);
  }
}

}  // namespace

// The mode label names the other view, the one not being shown. Without an article it is empty,
// and DrawPage() then leaves the mode button out.
void ShowPage(PageArgs& a, std::string_view address, bool rendered, bool hasArticle,
              bool fullView) {
  a.HostLabel = HostOf(address);
  if (rendered) a.HostLabel += "  (full browser)";
  a.ModeLabel = !hasArticle ? "" : fullView ? "ARTICLE" : "FULL PAGE";
}

// Keeps only the matches of page a.Index, so the index must be set first and this called again
// when it changes. With matches on pages 2, 3 and 3, focus 2 and index 3, Found holds two and
// Focus becomes 1. A focus on another page leaves -1, while the count still covers the whole list.
void ShowMatches(PageArgs& a, const std::vector<Match>& found, int focus) {
  a.Found.clear();
  a.Focus = -1;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].Page != a.Index) continue;
    if (int(i) == focus) a.Focus = int(a.Found.size());
    a.Found.push_back(found[i]);
  }
  a.FindCount = MatchCount(found, focus);
}

// The focus counts from 0, so 0 among 12 reads "1 of 12". A list that has reached kMostMatches
// gets a plus sign. The text is never empty, even without matches, and DrawPage() shows the find
// bar for as long as it is set.
std::string MatchCount(const std::vector<Match>& found, int focus) {
  if (found.empty()) return "No matches";
  std::string of = std::to_string(found.size());
  if (found.size() >= kMostMatches) of += "+";
  return std::to_string(focus + 1) + " of " + of;
}

// Rectangles are set only for the controls drawn in this call; the others keep their initial
// value. An index outside the document draws no text lines.
Screen<PageLayout> DrawPage(const Renderer& r, const Geometry& g, const Doc& doc,
                            const PageArgs& in) {
  Image img = r.FrameMemory(g);
  PageLayout out;
  fill(img, 0, 0, g.screenW, g.screenH, White);
  const int count = doc.Pages();

  // The screen page, first: in full screen the bars are drawn over it.
  if (in.Index >= 0 && in.Index < count) {
    // A selection made backwards has its ends swapped in this copy, since the line tests below
    // need them in order.
    std::optional<std::pair<Pos, Pos>> sel = in.Selection;
    if (sel && sel->second.Before(sel->first)) std::swap(sel->first, sel->second);
    const std::vector<pline>& lines = doc.pages[in.Index];
    for (int i = 0; i < int(lines.size()); ++i) {
      const pline& l = lines[i];
      const int y = l.y;
      const int left = l.left, right = l.left + doc.Width;
      if (l.rule) {
        // The rule sits in the middle of the space before the line: with y = 500 and 40 before, it
        // covers 479 to 481.
        const int mid = y - l.before / 2;
        fill(img, left + l.x, mid - 1, left + l.x + l.rule, mid + 1, LightGrey);
      }
      if (!l.pic.empty()) {
        const int x = left + l.x;
        // When no picture can be had its place stays white, but a link's underline is drawn all
        // the same.
        if (auto pic = r.drawn(l)) Blit(img, *pic, x, y);
        if (l.link) fill(img, x, y + l.ih + 2, x + l.iw, y + l.ih + 6, LinkBlue);
      } else if (l.form) {
        frame(img, left, y, right, y + l.h - 10, 4, Black);
        text(img, *r.sum, DarkGrey, left + 24, y + 56,
             fit(*r.sum, l.label + "  \u2014  tap to type", doc.Width - 48));
      } else if (!l.words.empty()) {
        if (l.shade) fill(img, left, y, right, y + l.h, PaleGrey);
        if (l.bar) fill(img, left + 6, y + 2, left + 11, y + l.h - 2, MidGrey);
        // Set by pre() for continued pieces, to a point left of the text, within the margin it
        // reserves there; zero means no hook.
        if (l.cont) {
          // A small hook: the line goes on from the one above.
          const int mx = left + l.cont, top = y + l.h / 5, mid = y + l.h / 2;
          fill(img, mx, top, mx + 3, mid + 2, MidGrey);
          fill(img, mx, mid - 1, mx + 14, mid + 2, MidGrey);
        }
        int from = 1, to = 0;  // nothing selected
        if (sel && i >= sel->first.Line && i <= sel->second.Line) {
          from = i == sel->first.Line ? sel->first.Word : 0;
          to = int(l.words.size()) - 1;
          if (i == sel->second.Line) to = std::min(to, sel->second.Word);
        }
        // Both go before DrawWords(), so that the letters are not painted over by a rule or a
        // frame.
        if (!in.Marks.empty()) markHighlights(img, l, y, in.Marks);
        if (!in.Found.empty()) markFound(img, l, y, in.Found, in.Focus);
        DrawWords(img, l, y, from, to);
      }
    }
  }

  // Toolbar.
  const bool bars = !in.FullScreen || in.Controls;
  const int L = g.narrowScreen ? 30 : 60, T = g.narrowScreen ? 36 : 60;
  const int B = g.narrowScreen ? 116 : 146, G = g.narrowScreen ? 10 : 12;
  if (bars) {
    if (in.FullScreen) fill(img, 0, 0, g.screenW, g.toolbarBottom, White);
    out.Back = Rect{L, T, L + 96, B};
    r.small(img, out.Back, "<", false, in.BackOK);
    out.Fwd = Rect{L + 96 + G, T, L + 192 + G, B};
    r.small(img, out.Fwd, ">", false, in.FwdOK);
    out.Home = Rect{L + 192 + 2 * G, T, L + 342 + 2 * G, B};
    r.button(img, out.Home, "HOME", false);

    // On a narrow screen these buttons form a second row: 128 to 208 under the first row's 36 to
    // 116, equally high.
    const int rt = g.narrowScreen ? B + 12 : T, rb = g.narrowScreen ? 2 * B - T + 12 : B;
    out.Reload = Rect{g.screenW - L - 170, rt, g.screenW - L, rb};
    r.button(img, out.Reload, "RELOAD", false);
    const bool mode = !in.ModeLabel.empty();
    if (mode) {
      out.Mode = Rect{g.screenW - L - G - 370, rt, g.screenW - L - G - 170, rb};
      r.button(img, out.Mode, in.ModeLabel, false);
    }
    // The right edge for the save button, one gap left of the mode button if there is one, else of
    // RELOAD.
    const int R = mode ? g.screenW - L - 2 * G - 370 : g.screenW - L - G - 170;
    if (in.Saved && in.Unmarking) {
      // The question takes the room of the text size's button, which
      // waits for it to be answered.
      constexpr std::string_view ask = "TAP AGAIN TO REMOVE";
      out.Save = Rect{R - width(*r.btn, ask) - (g.narrowScreen ? 36 : 56), rt, R, rb};
      r.button(img, out.Save, ask, true);
    } else {
      out.Save = Rect{R - 150, rt, R, rb};
      r.button(img, out.Save, in.Saved ? "SAVED" : "SAVE", in.Saved);
      out.Size = Rect{R - G - 280, rt, R - G - 150, rb};
      r.button(img, out.Size, "Aa " + in.SizeName, false);
    }

    // The address takes what is left: up to the margin on a narrow screen, where the other buttons
    // are in the second row, else up to the leftmost of them. While the removal question is up,
    // Size was never set, its X1 is still 0, and the save button is the limit.
    const int ax0 = L + 342 + 3 * G;
    const int ax1 =
        g.narrowScreen ? g.screenW - L : int(out.Size.X1 != 0 ? out.Size.X0 : out.Save.X0) - G;
    out.Addr = Rect{ax0, T, ax1, B};
    if (in.Loading) {
      fill(img, ax0, T, ax1, B, Black);
    } else {
      frame(img, ax0, T, ax1, B, 4, Black);
    }
    std::string label = in.Loading ? "Loading..." : clean(in.HostLabel);
    text(img, *r.sum, in.Loading ? White : Black, ax0 + 20, B - 30,
         Visual(fit(*r.sum, label, ax1 - ax0 - 40)));

    fill(img, L, g.toolbarBottom - 14, g.screenW - L, g.toolbarBottom - 11, Black);
  }

  // The full-browser offer, on the last page while no actions are shown.
  if (in.Rescue && in.Index == count - 1 && in.Actions.empty()) {
    // A white strip is laid first, because page text may already stand here. Subscribing is
    // offered only when this offer is not.
    fill(img, 0, g.screenH - 290, g.screenW, g.screenH - 160, White);
    out.Rescue = Rect{g.textLeft, g.screenH - 270, g.screenW - g.textLeft, g.screenH - 170};
    r.button(img, out.Rescue, "OPEN IN FULL BROWSER", true);
  } else if (!in.Subscribe.empty() && in.Index == count - 1 && in.Actions.empty()) {
    fill(img, 0, g.screenH - 290, g.screenW, g.screenH - 160, White);
    out.Subscribe = Rect{g.textLeft, g.screenH - 270, g.screenW - g.textLeft, g.screenH - 170};
    r.button(img, out.Subscribe,
             Visual(fit(*r.btn, clean(in.Subscribe), g.screenW - 2 * g.textLeft - 48)), false);
  }

  if (!in.Note.empty()) {
    std::string n = fit(*r.meta, clean(in.Note), g.screenW - 120);
    // In full screen without bars the note goes just below the text; otherwise it keeps clear of
    // the foot, which begins 128 pixels from the bottom.
    const int base = in.FullScreen && !bars ? g.TextBottom(true) + 10 : g.screenH - 140;
    text(img, *r.meta, Accent, (g.screenW - width(*r.meta, n)) / 2, base, n);
  }

  // The foot: the selection's actions, the find bar, the pager, or in full
  // screen the status line alone.
  auto clearFoot = [&] {
    fill(img, 0, g.screenH - 128, g.screenW, g.screenH, White);
    fill(img, 40, g.screenH - 128, g.screenW - 40, g.screenH - 125, Black);
  };
  char number[48];
  std::snprintf(number, sizeof number, "%d / %d", in.Index + 1, count);
  std::string counter = number;
  if (!in.TimeLeft.empty()) counter += "  \u00b7  " + in.TimeLeft;
  // One foot at most is drawn: a selection's actions come before the find bar, and that before the
  // pager.
  if (!in.Actions.empty()) {
    const int n = int(in.Actions.size());
    clearFoot();
    // Leaves 40 pixels at either side and 14 between buttons: three on a screen 1200 wide are 364
    // each and end at 1160.
    const int bw = (g.screenW - 14 * n - 66) / n;
    for (int i = 0; i < n; ++i) {
      const Rect b{40 + i * (bw + 14), g.screenH - 108, 40 + i * (bw + 14) + bw, g.screenH - 26};
      r.button(img, b, in.Actions[i], i == 0);
      out.Actions.push_back(b);
    }
  } else if (!in.FindCount.empty()) {
    clearFoot();
    const int w = g.narrowScreen ? 190 : 260;
    out.FindPrev = Rect{40, g.screenH - 108, 40 + w, g.screenH - 26};
    r.button(img, out.FindPrev, "PREVIOUS", false);
    out.FindNext =
        Rect{56 + w, g.screenH - 108, 56 + 2 * w - (g.narrowScreen ? 50 : 60), g.screenH - 26};
    r.button(img, out.FindNext, "NEXT", true);
    out.FindDone = Rect{g.screenW - 40 - (g.narrowScreen ? 140 : 200), g.screenH - 108,
                        g.screenW - 40, g.screenH - 26};
    r.button(img, out.FindDone, "DONE", false);
    // The 24 pixels taken off keep at least 12 free on each side of the centred count.
    const std::string c = fit(*r.date, in.FindCount, int(out.FindDone.X0 - out.FindNext.X1) - 24);
    const int mid = int(out.FindNext.X1 + out.FindDone.X0) / 2;
    text(img, *r.date, DarkGrey, mid - width(*r.date, c) / 2, g.screenH - 56, c);
  } else if (bars) {
    if (in.FullScreen) fill(img, 0, g.screenH - 150, g.screenW, g.screenH, White);
    // The rectangle is 38 pixels high, though the line drawn inside it is 6 at its thickest.
    out.Bar = Rect{60, g.screenH - 150, g.screenW - 60, g.screenH - 112};
    fill(img, 60, g.screenH - 128, g.screenW - 60, g.screenH - 126, MidGrey);
    const int64_t shown = std::clamp(int64_t(in.Index) + 1, int64_t(0), int64_t(count));
    fill(img, 60, g.screenH - 130, 60 + int((g.screenW - 120) * shown / count), g.screenH - 124,
         Black);
    const int pw = g.narrowScreen ? 170 : 250, gap = g.narrowScreen ? 12 : 24;
    // The first page has no PREV and the last no NEXT. CONTENTS and FIND are placed from the width
    // pw, not from those rectangles, so they stay put while pages turn.
    if (in.Index > 0) {
      out.Prev = Rect{60, g.screenH - 110, 60 + pw, g.screenH - 30};
      r.button(img, out.Prev, "< PREV", false);
    }
    if (in.Index < count - 1) {
      out.Next = Rect{g.screenW - 60 - pw, g.screenH - 110, g.screenW - 60, g.screenH - 30};
      r.button(img, out.Next, "NEXT >", false);
    }
    const int pad = g.narrowScreen ? 28 : 48;
    const int cw = width(*r.btn, "CONTENTS") + pad, fw = width(*r.btn, "FIND") + pad;
    out.Contents = Rect{60 + pw + gap, g.screenH - 110, 60 + pw + gap + cw, g.screenH - 30};
    r.button(img, out.Contents, "CONTENTS", false);
    out.Find = Rect{g.screenW - 60 - pw - gap - fw, g.screenH - 110, g.screenW - 60 - pw - gap,
                    g.screenH - 30};
    r.button(img, out.Find, "FIND", false);
    // Between CONTENTS and FIND; where the time left does not fit beside
    // the number, it goes under it in small print.
    const int mid = int(out.Contents.X1 + out.Find.X0) / 2;
    // Taking off 16 leaves at least 8 pixels clear on either side of the centred text.
    const int between = int(out.Find.X0 - out.Contents.X1) - 16;
    if (width(*r.date, counter) <= between) {
      text(img, *r.date, DarkGrey, mid - width(*r.date, counter) / 2, g.screenH - 58, counter);
    } else {
      text(img, *r.date, DarkGrey, mid - width(*r.date, number) / 2, g.screenH - 72, number);
      const std::string left = fit(*r.meta, in.TimeLeft, between);
      text(img, *r.meta, DarkGrey, mid - width(*r.meta, left) / 2, g.screenH - 38, left);
    }
  } else {
    text(img, *r.meta, DarkGrey, (g.screenW - width(*r.meta, counter)) / 2, g.screenH - 30,
         counter);
  }
  return {std::move(img), std::move(out)};
}

}  // namespace ui
