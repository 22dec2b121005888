#include "page/anchors.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "page/fetch.h"
#include "page/text.h"
#include "page/url.h"

namespace page {

namespace {

const std::vector<Block>& blocksOf(const Page& p, View v) {
  return v == View::Article ? p.Article : p.Full;
}

// The page's own address without a fragment: what an address must be,
// without its fragment, to point into the page.
std::string_view selfOf(const Page& p) {
  std::string_view self = p.URL;
  if (self.starts_with(kViaPrefix)) self.remove_prefix(kViaPrefix.size());
  return self.substr(0, self.find('#'));
}

const Anchor* exact(const Page& p, std::string_view id) {
  auto it = std::ranges::lower_bound(p.Anchors, id, {}, &Anchor::Id);
  return it != p.Anchors.end() && it->Id == id ? &*it : nullptr;
}

// An id as notes are named: a note's prefix and then a letter, a digit or
// a separator, but no reference's (fnref1, footnote-ref-1, cite_ref-3,
// footnote-anchor-1: the mark in the text a note links back to).
bool noteId(std::string_view id) {
  const std::string s = Lower(id);
  static constexpr std::string_view kPrefixes[] = {"cite_note", "footnote", "endnote",
                                                   "_ftn",      "ftn",      "fn"};
  const bool named = std::ranges::any_of(kPrefixes, [&](std::string_view prefix) {
    return s.starts_with(prefix) && s.size() > prefix.size();
  });
  if (!named) return false;
  for (std::string_view back : {"ref", "anchor", "back", "return"}) {
    if (s.find(back) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

const Landing& PlaceIn(const Anchor& a, View v) {
  return v == View::Article ? a.Article : a.Full;
}

const Anchor* FindAnchor(const Page& p, std::string_view fragment) {
  if (fragment.empty()) return nullptr;
  if (const Anchor* a = exact(p, fragment)) return a;
  if (fragment.find('%') == std::string_view::npos) return nullptr;
  return exact(p, PercentDecode(fragment));
}

const Anchor* AnchorOf(const Page& p, std::string_view address) {
  address = Trim(address);
  if (address.starts_with('#')) return FindAnchor(p, address.substr(1));
  if (address.find('#') == std::string_view::npos) return nullptr;
  const std::string_view self = selfOf(p);
  auto base = Url::Parse(self);
  if (!base) return nullptr;
  auto u = base->Resolve(address);
  if (!u) return nullptr;
  const std::string_view text = u->Text();
  const size_t hash = text.find('#');
  if (hash == std::string_view::npos || text.substr(0, hash) != self) return nullptr;
  return FindAnchor(p, text.substr(hash + 1));
}

const Anchor* LinkAnchor(const Page& p, int link) {
  if (link < 1 || size_t(link) > p.Links.size()) return nullptr;
  const std::string_view address = p.Links[size_t(link) - 1];
  const size_t hash = address.find('#');
  if (hash == std::string_view::npos || address.substr(0, hash) != selfOf(p)) return nullptr;
  return FindAnchor(p, address.substr(hash + 1));
}

namespace {

std::optional<Landing> shown(const Anchor* a, View v) {
  if (a == nullptr || !PlaceIn(*a, v).Shown()) return std::nullopt;
  return PlaceIn(*a, v);
}

// The blocks a note's place covers in the view: from its block, as many as
// its element reaches (one when not known), at most kNoteBlocks.
std::pair<size_t, size_t> noteBlocks(const std::vector<Block>& blocks, const Landing& at) {
  const size_t from = size_t(at.Block);
  const size_t n = std::clamp<size_t>(size_t(std::max(at.Blocks, 1)), 1, kNoteBlocks);
  return {from, std::min(blocks.size(), from + n)};
}

}  // namespace

std::optional<Landing> LinkTarget(const Page& p, int link, View v) {
  return shown(LinkAnchor(p, link), v);
}

std::optional<Landing> AddressTarget(const Page& p, std::string_view address, View v) {
  return shown(AnchorOf(p, address), v);
}

bool IsNote(const Page& p, const Anchor& a, View v) {
  const Landing& at = PlaceIn(a, v);
  const std::vector<Block>& blocks = blocksOf(p, v);
  if (!at.Shown() || size_t(at.Block) >= blocks.size() || at.Offset != 0) return false;
  if (blocks[size_t(at.Block)].Kind == KindHeading) return false;  // a section
  const auto [from, to] = noteBlocks(blocks, at);
  if (at.Blocks > kNoteBlocks) return false;
  size_t bytes = 0;
  for (size_t i = from; i < to; ++i) bytes += blocks[i].Text.size();
  if (bytes >= size_t(kNoteMost)) return false;
  if ((a.Marks & MarkNote) != 0 || noteId(a.Id)) return true;
  if ((a.Marks & MarkRef) == 0) return false;
  if ((a.Marks & MarkInList) != 0) return true;
  // At the view's end: less than a quarter of its text follows.
  size_t after = 0, total = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    total += blocks[i].Text.size();
    if (i >= from) after += blocks[i].Text.size();
  }
  return after * 4 <= total;
}

std::optional<Page> NoteOf(const Page& p, const Anchor& a, View v) {
  if (!IsNote(p, a, v)) return std::nullopt;
  const std::vector<Block>& blocks = blocksOf(p, v);
  const auto [from, to] = noteBlocks(blocks, PlaceIn(a, v));
  Page note;
  note.URL = std::string(selfOf(p)) + "#" + a.Id;
  note.Title = p.Title;
  note.Lang = p.Lang;
  std::unordered_map<int, int> renumbered;
  auto number = [&](int link) {
    if (link < 1 || size_t(link) > p.Links.size()) return 0;
    auto [it, added] = renumbered.try_emplace(link, int(note.Links.size()) + 1);
    if (added) note.Links.push_back(p.Links[size_t(link) - 1]);
    return it->second;
  };
  for (size_t i = from; i < to; ++i) {
    Block b = blocks[i];
    for (Range& r : b.Links) r.Link = number(r.Link);
    std::erase_if(b.Links, [](const Range& r) { return r.Link == 0; });
    b.Link = number(b.Link);
    note.Full.push_back(std::move(b));
  }
  // The anchors the note's own links may jump to stay the page's: a box
  // resolves them against the page it stands over.
  return note;
}

}  // namespace page
