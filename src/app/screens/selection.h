// The passage marked with the pen on the reading screen: its first and last
// word, and whether the pen was lifted (its actions are shown). Both change
// together.
#pragma once

#include <optional>
#include <utility>

#include "ui/doc.h"

namespace app {

// The actions of the bar a marked passage shows, in the bar's order.
enum class SelectAction { Define, Copy, Search, Clip, Highlight, Cancel };
// The actions of the bar a link held shows.
enum class LinkAction { Open, ReadLater, Cancel };

class Selection {
 public:
  explicit operator bool() const { return span_.has_value(); }
  // The start and end word, in marking order; none when nothing is marked.
  [[nodiscard]] const std::optional<std::pair<ui::Pos, ui::Pos>>& Span() const { return span_; }
  // One word alone is marked (pressed, or begun and ended on it).
  [[nodiscard]] bool Single() const { return span_ && span_->first == span_->second; }
  // The pen was lifted: the actions are offered.
  [[nodiscard]] bool Done() const { return done_; }
  // Being marked: the pen is still down.
  [[nodiscard]] bool Marking() const { return span_ && !done_; }
  // The pen went down on a word.
  void Begin(ui::Pos at) {
    span_ = std::pair{at, at};
    done_ = false;
  }
  // The pen moved to a word; false when that changes nothing.
  bool Extend(ui::Pos at) {
    if (!Marking() || span_->second == at) return false;
    span_->second = at;
    return true;
  }
  // The pen was lifted on a word; false when nothing was being marked.
  bool Finish(ui::Pos at) {
    if (!Marking()) return false;
    span_->second = at;
    done_ = true;
    return true;
  }
  // No selection; true when one was still being marked (the fast waveform
  // it runs on must end with it).
  bool Clear() {
    const bool marking = Marking();
    span_.reset();
    done_ = false;
    return marking;
  }

 private:
  std::optional<std::pair<ui::Pos, ui::Pos>> span_;
  bool done_ = false;
};

}  // namespace app
