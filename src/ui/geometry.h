// Screen geometry: rectangles, word positions and the layout values that
// follow the frame size.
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

// The frame size in one orientation and everything derived from it: the
// geometry every layout and drawing is given. A value: a layout for another
// tablet or orientation needs nothing but another Geometry. The default is
// the larger tablet held upright.
struct Geometry {
  int screenW = 0, screenH = 0;
  bool narrowScreen = false;  // the smaller tablet held upright
  bool shortScreen = false;   // the smaller tablet held sideways
  int margin = 0;             // outer margin of home, keyboard and the home pager
  int keyH = 0, keyW = 0, keysTop = 0;
  int rowH = 0, listTop = 0, rowsPerPage = 0;
  int addrTop = 0, addrBottom = 0, addrBase = 0;
  int ctlTop = 0, ctlBottom = 0, noteBase = 0, homeRuleY = 0;
  int textLeft = 0, textTop = 0, toolbarBottom = 0, textBottom = 0, pagerTop = 0;
  // How the panel lies under the frames drawn for this geometry: 0, or the
  // rotation mode (1 or 2) of a panel held sideways, whose frames keep their
  // panel pixels in the panel's own rows (Image::PanelTurn). Any other
  // value is 0.
  int panelTurn = 0;

  // The larger tablet held upright.
  Geometry() : Geometry(1620, 2160) {}
  // Every value above for a frame of width x height on a panel lying as
  // turn says.
  explicit Geometry(int width, int height, int turn = 0);

  // The reading text's band: under the toolbar and above the pager, or in
  // full screen all of the screen but a thin status line at its foot.
  [[nodiscard]] int TextTop(bool full) const { return full ? (narrowScreen ? 48 : 64) : textTop; }
  [[nodiscard]] int TextBottom(bool full) const { return full ? screenH - 84 : textBottom; }
  // Width of the reading text, and the widest picture worth keeping.
  [[nodiscard]] int PageWidth() const { return screenW - 2 * textLeft; }
  // Whether the screen is wide enough for two columns of text (the Paper
  // Pro held sideways).
  [[nodiscard]] bool TwoColumns() const { return screenW >= 2000; }

  bool operator==(const Geometry&) const = default;
};

}  // namespace ui
