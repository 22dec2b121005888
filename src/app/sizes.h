// The reading text sizes: the names shown and stored in "settings.txt", and
// the factor each gives the reading faces.
#pragma once

#include <array>
#include <string_view>

namespace app {

struct TextSize {
  std::string_view Name;
  double Scale = 1;
};

inline constexpr std::array<TextSize, 4> kTextSizes = {{
    {"S", 0.88},
    {"M", 1.0},
    {"L", 1.15},
    {"XL", 1.32},
}};
inline constexpr int kDefaultSize = 1;  // "M"

// The index of the size with exactly this name, or -1.
constexpr int SizeNamed(std::string_view name) {
  for (int i = 0; i < int(kTextSizes.size()); ++i) {
    if (kTextSizes[i].Name == name) return i;
  }
  return -1;
}

}  // namespace app
