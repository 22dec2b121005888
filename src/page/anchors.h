// Links inside a page: the element a link's fragment names, where it lands
// in a view, and whether it is a note (a footnote or an endnote) that can be
// shown over the page rather than jumped to.
#pragma once

#include <optional>
#include <string_view>

#include "page/page.h"

namespace page {

enum class View { Article, Full };

// An anchor's place in a view.
const Landing& PlaceIn(const Anchor& a, View v);

// The anchor of an id as a fragment writes it (tried as written, then
// percent-decoded); null when links of the page point to no element of it
// that a view shows.
const Anchor* FindAnchor(const Page& p, std::string_view fragment);

// The anchor an address names when it is the page's own with a fragment:
// a fragment alone ("#fn3"), an address relative to the page, or an
// absolute one. Null for another page, an address without a fragment or a
// fragment the page has no anchor for.
const Anchor* AnchorOf(const Page& p, std::string_view address);

// The anchor of link number n (counted from 1 into p.Links); null when the
// link leads elsewhere.
const Anchor* LinkAnchor(const Page& p, int link);

// Where the target of link number n, or of an address, lands in a view;
// none when it is not an element of this page that the view shows.
std::optional<Landing> LinkTarget(const Page& p, int link, View v);
std::optional<Landing> AddressTarget(const Page& p, std::string_view address, View v);

// A note's text shown whole stays under this many bytes, and within this
// many blocks.
inline constexpr int kNoteMost = 5000;
inline constexpr int kNoteBlocks = 64;

// Whether the anchor is a note by its structure in that view: it starts a
// block of the view that is no heading, its blocks hold under kNoteMost
// bytes of text, and it is marked as a note (its role or type, one of the
// elements around it, or a link to it), or has a note's id (fn1, fn:1,
// footnote-1, cite_note-3, _ftn1, endnote2; never a reference's own, such
// as fnref1), or is pointed to by a mark ("[3]", a link in a sup) while it
// stands in an ordered list or at the view's end.
bool IsNote(const Page& p, const Anchor& a, View v);

// A note's text as a page of its own, to be shown in a box: its blocks in
// the view (Full; no Article), their links numbered afresh into its own
// Links, its URL the page's address with the note's fragment, the page's
// title and language. None when the anchor is not a note in that view.
// Notes that link to each other are not followed: each is taken alone.
std::optional<Page> NoteOf(const Page& p, const Anchor& a, View v);

}  // namespace page
