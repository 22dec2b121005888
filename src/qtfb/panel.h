// The two panels the program draws for: their sizes in native portrait
// orientation and the pixel-format code the framebuffer server expects.
#pragma once

#include <cstdint>
#include <string_view>

namespace qtfb {

struct Panel {
  std::string_view Name;   // "pro" or "move"
  std::string_view Model;  // as the start-up line names it
  int Width = 0;
  int Height = 0;
  uint8_t Format = 0;
};

inline constexpr Panel kPaperPro{"pro", "Paper Pro", 1620, 2160, 3};
inline constexpr Panel kPaperProMove{"move", "Paper Pro Move", 954, 1696, 6};

// The panel of that exact name, or nullptr.
inline const Panel* PanelNamed(std::string_view name) {
  if (name == kPaperPro.Name) return &kPaperPro;
  if (name == kPaperProMove.Name) return &kPaperProMove;
  return nullptr;
}

// 6 for the Paper Pro Move's panel, 3 for every other size.
inline constexpr uint8_t FormatFor(int width, int height) {
  return width == kPaperProMove.Width && height == kPaperProMove.Height ? kPaperProMove.Format
                                                                        : kPaperPro.Format;
}

}  // namespace qtfb
