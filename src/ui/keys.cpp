#include "ui/keys.h"

#include <utility>

#include "ui/doc.h"
#include "ui/paragraph.h"
#include "ui/script.h"

namespace ui {

namespace {

// The key rows of a layer: values left to right; widths follow from
// kbWidth. The symbols layer keeps the digits, the cursor keys and what an
// address needs most.
const std::vector<std::vector<std::string>>& keyRows(bool symbols) {
  static const std::string shift(1, KeyShift), del(1, KeyDelete), submit(1, KeySubmit),
      layer(1, KeySymbols), left(1, KeyLeft), right(1, KeyRight);
  static const std::vector<std::vector<std::string>> letters = {
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
      {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"},
      {"a", "s", "d", "f", "g", "h", "j", "k", "l", "-"},
      {shift, "z", "x", "c", "v", "b", "n", "m", del},
      {layer, left, right, "/", ":", " ", ".", submit},
  };
  static const std::vector<std::vector<std::string>> marks = {
      {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
      {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")"},
      {"'", "\"", ";", "_", "+", "=", "?", ",", "~", "`"},
      {shift, "[", "]", "{", "}", "<", ">", "\\", del},
      {layer, left, right, "/", ":", " ", ".", submit},
  };
  return symbols ? marks : letters;
}

}  // namespace

// A single byte found in the table gives its partner, so "7" becomes "&". What is not found falls
// through to the letter loop: "q" becomes "Q", and a space stays a space.
std::string Shifted(std::string_view value) {
  static constexpr std::pair<char, char> kSymbols[] = {
      {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'},  {'6', '^'},
      {'7', '&'}, {'8', '*'}, {'9', '('}, {'0', ')'}, {'\'', '"'}, {'/', '?'},
      {':', ';'}, {'-', '='}, {'_', '+'}, {'.', ','},
  };
  if (value.size() == 1) {
    for (const auto& [plain, shifted] : kSymbols) {
      if (value[0] == plain) return std::string(1, shifted);
    }
  }
  std::string out(value);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

int kbWidth(std::string_view v) {
  if (v.size() == 1 && (v[0] == KeyShift || v[0] == KeyDelete || v[0] == KeySymbols)) return 15;
  if (v.size() == 1 && v[0] == KeySubmit) return 15;
  if (v == " ") return 20;
  return 10;
}

Screen<KeysLayout> DrawKeys(const Kit& k, const Geometry& g, const KeysArgs& in) {
  Image img = k.FrameMemory(g);
  KeysLayout out;
  fill(img, 0, 0, g.screenW, g.screenH, White);

  // Held sideways, the smaller tablet has the room of three pages offered
  // above its keys only with CANCEL, the title and the text box on one row.
  const bool oneRow = g.shortScreen;
  const int fy0 = oneRow ? 16 : 230, fy1 = oneRow ? 106 : 350;
  const int pad = (fy1 - fy0 - 72) / 2;  // the caret's 72 pixels, centred in the box
  Rect cancel =
      oneRow ? Rect{g.margin, fy0, g.margin + 220, fy1} : Rect{g.margin, 64, g.margin + 250, 150};
  k.button(img, cancel, "< CANCEL", false);
  out.Keys.push_back({cancel, std::string(1, KeyCancel)});
  const int R = g.screenW - g.margin - (in.PasteOffered ? 436 : 220);
  // The title (a form's label: the page's words) is shortened to its room:
  // beside CANCEL, or on the one row at most half of what the text box and
  // it share.
  const int titleX = int(cancel.X1) + 24;
  int fx0 = g.margin;
  if (oneRow) {
    const std::string title = fit(*k.btn, in.Title, (R - titleX) / 2 - 24);
    text(img, *k.btn, Accent, titleX, (fy0 + fy1) / 2 + 11, title);
    fx0 = titleX + width(*k.btn, title) + 24;
  } else {
    const std::string title = fit(*k.btn, in.Title, g.screenW - g.margin - titleX);
    text(img, *k.btn, Accent, g.screenW - g.margin - width(*k.btn, title), 118, title);
  }
  const int ruleY = oneRow ? fy1 + 16 : 184;
  fill(img, g.margin, ruleY, g.screenW - g.margin, ruleY + 3, Black);

  frame(img, fx0, fy0, R, fy1, 4, Black);
  if (in.PasteOffered) {
    Rect paste{R + 20, fy0, R + 220, fy1};
    k.button(img, paste, "PASTE", false);
    out.Keys.push_back({paste, std::string(1, KeyPaste)});
  }
  Rect clear{g.screenW - g.margin - 200, fy0, g.screenW - g.margin, fy1};
  k.button(img, clear, "CLEAR", false);
  out.Keys.push_back({clear, std::string(1, KeyClear)});

  // The cursor stays in view: characters go from the text's start until
  // the part before the cursor fits, and the text is cut where the box ends.
  // Dropping the first character takes its advance and its kerning with the
  // next one off the width, so a long pasted text is shortened in one pass.
  out.Field = Rect{fx0, fy0, R, fy1};
  const int tx = fx0 + 28, room = R - tx - 40;
  const size_t cursor =
      in.Cursor < 0 || size_t(in.Cursor) > in.Text.size() ? in.Text.size() : size_t(in.Cursor);
  size_t start = 0;
  int before = width(*k.input, std::string_view(in.Text).substr(0, cursor));
  while (start < cursor && before > room) {
    size_t i = start;
    const char32_t first = NextRune(in.Text, i);
    before -= k.input->Advance(first);
    if (i < cursor) {
      size_t j = i;
      before -= k.input->Kern(first, NextRune(in.Text, j));
    }
    start = i;
  }
  // The carets of the text shown, as far as the box goes.
  int x = tx;
  out.Carets.push_back({x, int(start)});
  size_t end = start;
  for (size_t i = start; i < in.Text.size();) {
    const size_t from = i;
    (void)NextRune(in.Text, i);
    const int w = width(*k.input, std::string_view(in.Text).substr(from, i - from));
    if (x + w - tx > room) break;
    x += w;
    end = i;
    out.Carets.push_back({x, int(i)});
  }
  const std::string_view visible = std::string_view(in.Text).substr(start, end - start);
  const int vw = width(*k.input, visible);
  if (in.Selected && !visible.empty()) {
    fill(img, tx - 4, fy0 + pad - 4, tx + vw + 4, fy0 + pad + 76, LightGrey);
  }
  text(img, *k.input, Black, tx, fy0 + pad + 56, visible);
  if (!in.Selected) {
    const int cx = tx + width(*k.input, std::string_view(in.Text).substr(start, cursor - start));
    fill(img, cx + 4, fy0 + pad, cx + 8, fy0 + pad + 72, Accent);
  }

  // On that one row the pages offered have the room the hint would take.
  int y = oneRow ? ruleY + 19 : 390;
  if (!in.Hint.empty() && y + 60 < g.keysTop - 30 && !(oneRow && !in.PickTitles.empty())) {
    for (const std::string& line : wrap(*k.meta, clean(in.Hint), g.screenW - 2 * g.margin, 3)) {
      text(img, *k.meta, DarkGrey, g.margin, y + 30, line);
      y += 40;
    }
    y += 16;
  }

  // A long address is shortened so that the title keeps at least half of
  // the row: the two never overlap.
  const int rowW = g.screenW - 2 * g.margin, gapW = 40;
  for (size_t i = 0; i < in.PickTitles.size() && y + 92 <= g.keysTop - 20; ++i) {
    out.Picks.push_back(Rect{0, y, g.screenW, y + 92});
    const std::string hint =
        i < in.PickHints.size() ? fit(*k.meta, clean(in.PickHints[i]), rowW / 2 - gapW) : "";
    const int hw = width(*k.meta, hint);
    text(img, *k.meta, DarkGrey, g.screenW - g.margin - hw, y + 58, hint);
    text(img, *k.sum, Black, g.margin, y + 60,
         Visual(fit(*k.sum, clean(in.PickTitles[i]), rowW - hw - gapW)));
    fill(img, g.margin, y + 91, g.screenW - g.margin, y + 92, MidGrey);
    y += 92;
  }

  fill(img, 0, g.keysTop - 24, g.screenW, g.keysTop - 20, Black);

  const std::vector<std::vector<std::string>>& rows = keyRows(in.Symbols);
  for (int r = 0; r < int(rows.size()); ++r) {
    const int y0 = g.keysTop + r * g.keyH, y1 = y0 + g.keyH;
    int x = 40;
    for (const std::string& v : rows[r]) {
      const int x0 = x, x1 = x + kbWidth(v) * g.keyW / 10;
      x = x1;
      bool named = true;
      std::string label;
      if (v.size() == 1 && v[0] == KeyShift)
        label = "SHIFT";
      else if (v.size() == 1 && v[0] == KeyDelete)
        label = "< DEL";
      else if (v.size() == 1 && v[0] == KeySubmit)
        label = in.SubmitLabel;
      else if (v.size() == 1 && v[0] == KeySymbols)
        label = in.Symbols ? "ABC" : "?123";
      else if (v.size() == 1 && v[0] == KeyLeft)
        label = "\u2190";
      else if (v.size() == 1 && v[0] == KeyRight)
        label = "\u2192";
      else if (v == " ")
        label = "SPACE";
      else
        named = false, label = in.Shift ? Shifted(v) : v;
      const bool solid =
          (v.size() == 1 && v[0] == KeySubmit) || (in.Shift && v.size() == 1 && v[0] == KeyShift);
      if (solid) {
        fill(img, x0 + 6, y0 + 6, x1 - 6, y1 - 6, Black);
      } else {
        frame(img, x0 + 6, y0 + 6, x1 - 6, y1 - 6, 3, Black);
      }
      const Face& f = named ? *k.btn : *k.key;
      text(img, f, solid ? White : Black, (x0 + x1 - width(f, label)) / 2,
           (y0 + y1) / 2 + (named ? 11 : 19), label);
      out.Keys.push_back({Rect{x0, y0, x1, y1}, v});
    }
  }
  return {std::move(img), std::move(out)};
}

}  // namespace ui
