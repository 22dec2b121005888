// Screen geometry: rectangles, word positions and the process-wide layout
// values that follow the frame size. Setup replaces all of them at once.
#pragma once

#include <cstdint>

namespace ui {

// A half-open rectangle on the frame. All zeros contains no point: that is
// what a screen returns for a control it did not draw.
struct Rect {
  int64_t X0 = 0;
  int64_t Y0 = 0;
  int64_t X1 = 0;
  int64_t Y1 = 0;

  [[nodiscard]] bool In(int64_t x, int64_t y) const {
    return X0 <= x && x < X1 && Y0 <= y && y < Y1;
  }
  bool operator==(const Rect&) const = default;
};

// A word on one screen page: its line among the page's lines and its index
// within that line.
struct Pos {
  int Line = 0;
  int Word = 0;

  // Reading order: the earlier line first, then the earlier word.
  [[nodiscard]] bool Before(const Pos& b) const {
    return Line < b.Line || (Line == b.Line && Word < b.Word);
  }
  bool operator==(const Pos&) const = default;
};

// The frame size in its current orientation and everything derived from it.
// Valid from program start (for 1620 x 2160); changed only by Setup.
extern int screenW, screenH;
extern bool narrowScreen;  // the smaller tablet held upright
extern bool shortScreen;   // the smaller tablet held sideways
extern int margin;         // outer margin of home, keyboard and the home pager
extern int keyH, keyW, keysTop;
extern int rowH, listTop, rowsPerPage;
extern int addrTop, addrBottom, addrBase;
extern int ctlTop, ctlBottom, noteBase, homeRuleY;
extern int textLeft, textTop, toolbarBottom, textBottom, pagerTop;

// Recomputes every value above for a frame of width x height.
void Setup(int width, int height);

// How the panel lies under the frames drawn from now on: 0, or the
// rotation mode (1 or 2) of a panel held sideways, whose frames keep their
// panel pixels in the panel's own rows (Image::PanelTurn). Set by the
// display that presents them; any other value is 0.
extern int panelTurn;
void SetPanelTurn(int mode);

// The reading text's band: under the toolbar and above the pager, or in
// full screen all of the screen but a thin status line at its foot.
inline int TextTop(bool full) {
  return full ? (narrowScreen ? 48 : 64) : textTop;
}
inline int TextBottom(bool full) {
  return full ? screenH - 84 : textBottom;
}

// Width of the reading text, and the widest picture worth keeping.
inline int PageWidth() {
  return screenW - 2 * textLeft;
}

}  // namespace ui
