/*
 * Holds the highlights in memory and writes the whole file after each change, undoing the change
 * when the write fails. Load decides whether writing is allowed at all: Add and save refuse unless
 * the file was read whole and understood, or was missing or blank. After a good write a Markdown
 * export follows when a path for it is set.
 */
#include "app/stores/highlights.h"

#include <algorithm>
#include <utility>

#include "page/text.h"

namespace app {

using page::highlightsMarkdown;
using page::kMaxHighlights;
using page::kMaxHighlightsFile;
using page::kMaxHighlightText;

Loaded HighlightStore::Load() {
  Loaded l = loadData(path_, kMaxHighlightsFile);
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  all_.clear();
  if (l.state == Read::Whole) {
    if (auto parsed = page::parseHighlights(l.text)) {
      all_ = std::move(*parsed);
    } else if (!page::Trim(l.text).empty()) {
      // A file that is not ours to read is left as it is.
      state_ = Read::Cut;
    }
  }
  l.text = {};
  ++changes_;
  return l;
}

// The pointers are into all_, so they are good until the next Load, Add or Remove.
std::vector<const Highlight*> HighlightStore::Of(std::string_view url) const {
  std::vector<const Highlight*> out;
  for (const Highlight& h : all_) {
    if (h.url == url) out.push_back(&h);
  }
  return out;
}

const Highlight* HighlightStore::Find(int64_t id) const {
  auto it = std::ranges::find(all_, id, &Highlight::id);
  return it == all_.end() ? nullptr : &*it;
}

std::expected<int64_t, StoreFault> HighlightStore::Add(Highlight h) {
  if (state_ != Read::Whole) {
    return std::unexpected(StoreFault{kHighlightsFile, state_ == Read::Unreadable
                                                           ? StoreFault::What::Unread
                                                           : StoreFault::What::TooLarge});
  }
  if (all_.size() >= kMaxHighlights) {
    return std::unexpected(StoreFault{kHighlightsFile, StoreFault::What::TooLarge});
  }
  // One past the highest id held: 3 and 7 give 8, an empty store gives 1. The ids need not be in
  // order for this, and gaps are not filled.
  int64_t id = 1;
  for (const Highlight& k : all_) id = std::max(id, k.id + 1);
  h.id = id;
  if (h.text.size() > kMaxHighlightText)
    h.text = std::string(page::Utf8Prefix(h.text, kMaxHighlightText));
  all_.push_back(std::move(h));
  if (Stored s = save(); !s) {
    all_.pop_back();
    return std::unexpected(s.error());
  }
  return id;
}

Stored HighlightStore::SetNote(int64_t id, std::string note) {
  auto it = std::ranges::find(all_, id, &Highlight::id);
  if (it == all_.end()) return {};
  if (note.size() > kMaxNote) note = std::string(page::Utf8Prefix(note, kMaxNote));
  // The old note is held until save has answered. An unknown id has already returned as a success,
  // with no write.
  std::string was = std::exchange(it->note, std::move(note));
  Stored s = save();
  if (!s) it->note = std::move(was);
  return s;
}

Stored HighlightStore::Remove(int64_t id) {
  auto it = std::ranges::find(all_, id, &Highlight::id);
  if (it == all_.end()) return {};
  Highlight was = std::move(*it);
  // Kept as an index, since erase invalidates the iterator. After a failed write the highlight
  // goes back to the same place, which may be the end.
  const auto at = it - all_.begin();
  all_.erase(it);
  Stored s = save();
  if (!s) all_.insert(all_.begin() + at, std::move(was));
  return s;
}

bool HighlightStore::ExportTo(const std::string& path) const {
  return writeWhole(path, highlightsMarkdown(all_));
}

Stored HighlightStore::save() {
  // Counted before anything can fail, so a refused or failed write raises it as well.
  ++changes_;
  if (state_ != Read::Whole) {
    return std::unexpected(StoreFault{kHighlightsFile, state_ == Read::Unreadable
                                                           ? StoreFault::What::Unread
                                                           : StoreFault::What::TooLarge});
  }
  if (!writeWhole(path_, page::formatHighlights(all_))) return unwritten(kHighlightsFile);
  // The Markdown follows; its failure loses nothing (it is written again
  // with the next change, and made from the store).
  if (!export_.empty()) (void)ExportTo(export_);
  return {};
}

}  // namespace app
