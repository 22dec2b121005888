/*
 * Places a page's stored highlights in the blocks of the view on show. Relaid runs Locate on each
 * one: the stored place is tried first, then a search of the whole view's text, weighed by the
 * words kept from around the highlight. Those found are sorted by where they start, which At and
 * Within rely on to stop early; the rest are listed by id as missing. Places are a block and a
 * byte offset in it, and a range's end is just past its last byte.
 */
#include "app/screens/highlighted.h"

#include <algorithm>
#include <cstdlib>

#include "page/text.h"

namespace app {

namespace {

// An offset equal to the text's size is allowed, as a range may end at the very end of a block.
bool inBlocks(const std::vector<page::Block>& blocks, ui::Place p) {
  return p.block >= 0 && size_t(p.block) < blocks.size() && p.at >= 0 &&
         size_t(p.at) <= blocks[size_t(p.block)].Text.size();
}

// The bytes two strings share at their end, and at their start.
size_t commonSuffix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}
size_t commonPrefix(std::string_view a, std::string_view b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

// The first block is cut at its start and the last at its end, blocks between are taken whole.
// From {0, 3} to {1, 1} in "ab cd" and "ef" gives "cd", a line feed and "e".
std::string Excerpt(const std::vector<page::Block>& blocks, ui::Place from, ui::Place to) {
  if (!inBlocks(blocks, from) || !inBlocks(blocks, to) || to <= from) return {};
  std::string out;
  for (int b = from.block; b <= to.block; ++b) {
    const std::string& t = blocks[size_t(b)].Text;
    const size_t start = b == from.block ? size_t(from.at) : 0;
    const size_t end = b == to.block ? size_t(to.at) : t.size();
    if (b != from.block) out += '\n';
    if (start < end) out.append(t, start, end - start);
  }
  return out;
}

// Walks back from the place, over spaces and then over a word, n times at most, without leaving
// the block. Spaces next to the place are kept: one word before offset 8 of "one two three" is
// "two " with its space.
std::string WordsBefore(const std::vector<page::Block>& blocks, ui::Place at, int n) {
  if (!inBlocks(blocks, at)) return {};
  const std::string_view t =
      std::string_view(blocks[size_t(at.block)].Text).substr(0, size_t(at.at));
  size_t start = t.size();
  for (int words = 0; words < n && start > 0; ++words) {
    while (start > 0 && t[start - 1] == ' ') --start;
    while (start > 0 && t[start - 1] != ' ') --start;
  }
  return std::string(t.substr(start));
}

std::string WordsAfter(const std::vector<page::Block>& blocks, ui::Place at, int n) {
  if (!inBlocks(blocks, at)) return {};
  const std::string_view t = std::string_view(blocks[size_t(at.block)].Text).substr(size_t(at.at));
  size_t end = 0;
  for (int words = 0; words < n && end < t.size(); ++words) {
    while (end < t.size() && t[end] == ' ') ++end;
    while (end < t.size() && t[end] != ' ') ++end;
  }
  return std::string(t.substr(0, end));
}

ViewText::ViewText(const std::vector<page::Block>& blocks) {
  starts.reserve(blocks.size());
  for (const page::Block& b : blocks) {
    // Tests starts and not text, so an empty first block still gets its line feed and the text
    // matches what Excerpt joins.
    if (!starts.empty()) text += '\n';
    starts.push_back(text.size());
    text += b.Text;
  }
}

// The block is the last one starting at or before the offset. With "ab" and "cd" the starts are 0
// and 3: offset 2, the line feed, gives {0, 2}, and offset 3 gives {1, 0}. There must be at least
// one block.
ui::Place ViewText::PlaceAt(size_t offset) const {
  auto it = std::ranges::upper_bound(starts, offset);
  const size_t b = size_t(it - starts.begin()) - 1;
  return {int(b), int(offset - starts[b])};
}

size_t ViewText::OffsetOf(ui::Place p) const {
  if (p.block < 0 || starts.empty()) return 0;
  const size_t b = std::min(size_t(p.block), starts.size() - 1);
  return starts[b] + size_t(std::max(p.at, 0));
}

std::optional<std::pair<ui::Place, ui::Place>> Locate(const Highlight& h,
                                                      const std::vector<page::Block>& blocks,
                                                      bool full, std::optional<ViewText>& text) {
  if (h.text.empty()) return std::nullopt;
  // The cheap case: the text still stands at its old place, so nothing is searched and no whole
  // text is built.
  if (h.full == full && Excerpt(blocks, h.from, h.to) == h.text) return std::pair{h.from, h.to};
  if (!text) text.emplace(blocks);
  const std::string_view all = text->text;
  // A place from the other view means nothing in this one, so ties there go to the occurrence
  // nearest the start.
  const size_t near = h.full == full ? text->OffsetOf(h.from) : 0;
  size_t best = std::string_view::npos, bestScore = 0, bestDistance = 0;
  size_t at = all.find(h.text);
  for (int tried = 0; at != std::string_view::npos && tried < kMostTried; ++tried) {
    // Near the start of the text there may be fewer bytes than were kept; the slice then begins at
    // 0.
    const size_t from = at >= h.before.size() ? at - h.before.size() : 0;
    // The score counts the bytes that agree outwards from the occurrence on both sides, so a
    // difference next to it ends the count on that side.
    const size_t score = commonSuffix(all.substr(from, at - from), h.before) +
                         commonPrefix(all.substr(at + h.text.size(), h.after.size()), h.after);
    const size_t distance = at > near ? at - near : near - at;
    if (best == std::string_view::npos || score > bestScore ||
        (score == bestScore && distance < bestDistance)) {
      best = at, bestScore = score, bestDistance = distance;
    }
    // One byte on, not a whole match, so overlapping occurrences are weighed too: "aa" in "aaa" is
    // tried at 0 and 1.
    at = all.find(h.text, at + 1);
  }
  if (best == std::string_view::npos) return std::nullopt;
  return std::pair{text->PlaceAt(best), text->PlaceAt(best + h.text.size())};
}

void Highlighted::Relaid(const std::vector<const Highlight*>& page,
                         const std::vector<page::Block>& blocks, bool full, uint64_t changes) {
  for_ = changes;
  found_.clear();
  missing_.clear();
  // Shared by the whole loop, so the view's text is joined once at most, however many highlights
  // have moved.
  std::optional<ViewText> text;
  for (const Highlight* h : page) {
    if (auto at = Locate(*h, blocks, full, text)) {
      found_.push_back({h->id, at->first, at->second, !page::Trim(h->note).empty()});
    } else {
      missing_.push_back(h->id);
    }
  }
  std::ranges::stable_sort(found_, {}, &Shown::from);
  // A highlight no longer found cannot stay chosen.
  if (chosen && std::ranges::find(found_, *chosen, &Shown::id) == found_.end()) chosen.reset();
}

const Highlighted::Shown* Highlighted::At(ui::Place p) const {
  const Shown* hit = nullptr;
  for (const Shown& s : found_) {
    if (s.from > p) break;
    // The end is excluded, so a place just after a highlight does not hit it. Where several
    // overlap, the highest id wins.
    if (p < s.to && (hit == nullptr || s.id > hit->id)) hit = &s;
  }
  return hit;
}

std::vector<Highlighted::Shown> Highlighted::Within(int first, int last) const {
  std::vector<Shown> out;
  for (const Shown& s : found_) {
    // Sorted by start, so no later one can reach back into the blocks asked for.
    if (s.from.block > last) break;
    if (s.to.block >= first) out.push_back(s);
  }
  return out;
}

}  // namespace app
