// The jumps within the page on the reading screen (a heading of the
// contents, a share of the page, a match found): the places they left, for
// BACK to return to, newest last.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ui/doc.h"

namespace app {

// Jumps remembered for BACK at most; the oldest go first.
inline constexpr size_t kMostJumps = 32;

class Jumps {
 public:
  [[nodiscard]] bool Empty() const { return left_.empty(); }
  [[nodiscard]] size_t Size() const { return left_.size(); }
  // A jump made from a place.
  void Left(ui::Place from) {
    left_.push_back(from);
    if (left_.size() > kMostJumps) left_.erase(left_.begin());
  }
  // The place the last jump left, forgotten; none when there was no jump.
  std::optional<ui::Place> Back() {
    if (left_.empty()) return std::nullopt;
    const ui::Place at = left_.back();
    left_.pop_back();
    return at;
  }
  // Another page: its jumps are forgotten.
  void Clear() { left_.clear(); }

 private:
  std::vector<ui::Place> left_;
};

}  // namespace app
