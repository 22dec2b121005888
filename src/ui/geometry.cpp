#include "ui/geometry.h"

#include <algorithm>

namespace ui {

Geometry::Geometry(int width, int height, int turn) {
  screenW = width;
  screenH = height;
  // The order matters: flags, then margin and key height (the short limit
  // after the narrow choice), then the key grid, then the rest.
  narrowScreen = screenW < 1300;
  shortScreen = screenH < 1300;
  margin = narrowScreen ? 48 : 100;
  keyH = narrowScreen ? 122 : 150;
  if (shortScreen) keyH = std::min(keyH, (screenH - 500) / 5);
  keyW = (screenW - 80) / 10;
  keysTop = screenH - 5 * keyH - 60;

  rowH = shortScreen ? 92 : 112;
  listTop = shortScreen ? 486 : 600;
  rowsPerPage = std::max(1, (screenH - listTop - 160) / rowH);
  addrTop = shortScreen ? 226 : 250;
  addrBottom = shortScreen ? 326 : 380;
  addrBase = shortScreen ? 296 : 336;
  ctlTop = shortScreen ? 346 : 420;
  ctlBottom = shortScreen ? 418 : 500;
  noteBase = shortScreen ? 456 : 556;
  homeRuleY = shortScreen ? 470 : 576;
  textLeft = narrowScreen ? 56 : 120;
  textTop = narrowScreen ? 280 : 236;
  toolbarBottom = narrowScreen ? 236 : 190;
  textBottom = screenH - 150;
  pagerTop = screenH - 130;
  panelTurn = turn == 1 || turn == 2 ? turn : 0;
}

}  // namespace ui
