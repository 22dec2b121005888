// Highlights: passages the user marked in the text of a page, each with
// the place it stands in (a view's block and byte, start and end), its
// exact text and a few words either side (so that it is found again when
// the page changed or is read from its copy) and the note written on it.
// Kept in "highlights.json" in the data directory, written whole; every
// change also writes "highlights.md" beside it, the highlights of every
// page as Markdown that notes apps read.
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
#include "page/place.h"

namespace app {

inline constexpr std::string_view kHighlightsFile = "highlights.json";
inline constexpr std::string_view kHighlightsExport = "highlights.md";

// Limits: a passage's text and a note are kept up to these many bytes
// (a note beyond is cut at a character, and the user is told); the file
// is read up to kMaxHighlightsFile, and one larger is never written back.
inline constexpr size_t kMaxHighlightText = 64 << 10;
inline constexpr size_t kMaxNote = 1 << 20;
inline constexpr size_t kMaxHighlights = 20000;
inline constexpr size_t kMaxHighlightsFile = 64 << 20;
// The words of context kept on either side of a passage.
inline constexpr int kContextWords = 6;

struct Highlight {
  int64_t id = 0;  // unique in the store, in the order they were made
  std::string url;
  std::string title;
  bool full = false;          // made in the full view (else the reading view)
  page::Place from;           // its first byte
  page::Place to;             // just after its last byte
  std::string text;           // the blocks' bytes from..to, blocks joined by a line feed
  std::string before, after;  // the words just before and just after it
  std::string note;
  int64_t made = 0;  // seconds since 1970 when it was made
  bool operator==(const Highlight&) const = default;
};

// The file both ways: a JSON object {"highlights": [...]}; a damaged
// entry is skipped, a damaged file reads as none (nullopt).
std::optional<std::vector<Highlight>> parseHighlights(std::string_view text);
std::string formatHighlights(const std::vector<Highlight>& all);

// The highlights as Markdown: a page each, the newest read first (its
// title, address and the date its newest highlight was made, in local
// time), its highlights in page order, each a quotation with its note
// under it.
std::string highlightsMarkdown(const std::vector<Highlight>& all);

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
