// The highlights store: "highlights.json" in the data directory, written
// whole; every change also writes "highlights.md" beside it, the
// highlights of every page as Markdown that notes apps read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"
#include "app/stores/fault.h"
#include "page/highlights.h"

namespace app {

inline constexpr std::string_view kHighlightsFile = "highlights.json";
inline constexpr std::string_view kHighlightsExport = "highlights.md";

using page::Highlight;
using page::kContextWords;
using page::kMaxNote;

class HighlightStore {
 public:
  explicit HighlightStore(std::string path = {}, std::string exportPath = {})
      : path_(std::move(path)), export_(std::move(exportPath)) {}

  Loaded Load();
  [[nodiscard]] Read State() const { return state_; }
  [[nodiscard]] const std::vector<Highlight>& All() const { return all_; }
  // A page's highlights, in the order they were made.
  [[nodiscard]] std::vector<const Highlight*> Of(std::string_view url) const;
  [[nodiscard]] const Highlight* Find(int64_t id) const;
  // Counts the changes made: what was found of the highlights in a page
  // is found again once it moved.
  [[nodiscard]] uint64_t Changes() const { return changes_; }
  // Keeps a new highlight (its id given here): the id, or why it could not
  // be written (then it is not kept).
  [[nodiscard]] std::expected<int64_t, StoreFault> Add(Highlight h);
  // A note on a highlight (empty: none), cut to kMaxNote.
  [[nodiscard]] Stored SetNote(int64_t id, std::string note);
  [[nodiscard]] Stored Remove(int64_t id);
  // Writes the Markdown to a file of the caller's (--export-highlights).
  [[nodiscard]] bool ExportTo(const std::string& path) const;

 private:
  [[nodiscard]] Stored save();

  std::string path_, export_;
  std::vector<Highlight> all_;
  Read state_ = Read::Whole;
  uint64_t changes_ = 0;
};

}  // namespace app
