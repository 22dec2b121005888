// The page model: what every fetched or rendered document is reduced to.
// Nothing of the HTML survives past this point; layout, hit-testing,
// navigation and caching read only these records.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace page {

// Block kinds. The numbers are part of the model (stored and compared).
inline constexpr int KindPara = 0;
inline constexpr int KindHeading = 1;
inline constexpr int KindItem = 2;
inline constexpr int KindQuote = 3;
inline constexpr int KindPre = 4;
inline constexpr int KindCaption = 5;
inline constexpr int KindImage = 6;
inline constexpr int KindForm = 7;
inline constexpr int KindRow = 8;

// A link span in a block's text. Offsets are bytes of UTF-8, half-open.
struct Range {
  int Start = 0;
  int End = 0;
  int Link = 0;  // link number, counted from 1 into Page::Links
  bool operator==(const Range&) const = default;
};

// A cell of a table row: where its text stands in the row's Text (bytes,
// half-open), whether it heads its column, and the columns it spans.
struct Cell {
  int Start = 0;
  int End = 0;
  bool Header = false;
  int Span = 1;
  bool operator==(const Cell&) const = default;
};

// A GET form reduced to its one text field.
struct Form {
  std::string Action;  // absolute address to submit to
  std::string Field;   // name of the text field; never empty in a built form
  std::string Label;   // what the field asks for
  std::vector<std::pair<std::string, std::string>> Hidden;  // (name, value), in document order
  bool operator==(const Form&) const = default;
};

struct Block {
  int Kind = KindPara;
  int Level = 0;  // heading level 1..6 for KindHeading
  std::string Text;
  std::vector<Range> Links;
  std::string Image;  // KindImage: absolute picture address
  int Link = 0;       // KindImage: number of the enclosing link, 0 when none
  std::string Alt;    // KindImage: the picture's alternative text, collapsed
  // KindForm: the form. Shared so that a form outlives any copy of its page's blocks.
  std::shared_ptr<const page::Form> Form;
  // KindRow: the row's cells, in order (none for rows of older pages), and
  // its table: a number the rows of one table share, every table of the
  // page another (0: not known).
  std::vector<Cell> Cells;
  int Table = 0;

  // Equal in every field; forms are compared by what they hold.
  bool operator==(const Block& o) const {
    return Kind == o.Kind && Level == o.Level && Text == o.Text && Links == o.Links &&
           Image == o.Image && Link == o.Link && Alt == o.Alt && Cells == o.Cells &&
           Table == o.Table && (Form == o.Form || (Form && o.Form && *Form == *o.Form));
  }
};

// The block builder makes a view of at most this many blocks, of every
// kind: past them a page of hundreds of thousands of tiny preformatted
// elements or forms would take hundreds of megabytes in its model and its
// layout.
inline constexpr size_t kMaxAllBlocks = 20000;

// A feed a page names in its head (<link rel="alternate" type="application/rss+xml"
// href="...">): its absolute address, the title the page gives it (may be
// empty) and its media type, lower case.
struct FeedLink {
  std::string URL;
  std::string Title;
  std::string Type;
  bool operator==(const FeedLink&) const = default;
};

// Words of a whole-page view below which the page is thin: no reading view
// is made of it, and the reader offers the full browser.
inline constexpr int kThinPageWords = 300;
// Where an element of the page lands in one view: the block that holds its
// start (-1: the view does not show it), the byte offset in that block's
// text where its first word stands (0 when the element starts the block),
// and how many blocks, from that one, its block-level element (the element
// itself, or the nearest around it) reaches (0: not known).
struct Landing {
  int Block = -1;
  int Offset = 0;
  int Blocks = 0;
  [[nodiscard]] bool Shown() const { return Block >= 0; }
  bool operator==(const Landing&) const = default;
};

// What the markup says of an anchor's element, as bits of Anchor::Marks:
// marked as a note (by its role or type, or an element's around it, or a
// link to it marked as a note's reference); inside an item of an ordered
// list; pointed to by a mark (a link in a sup, or of a few characters).
inline constexpr int MarkNote = 1;
inline constexpr int MarkInList = 2;
inline constexpr int MarkRef = 4;

// A page keeps the anchors of at most this many fragments of its links.
inline constexpr size_t kMaxAnchors = 10000;

// An element that links of the page point to by a fragment (an address of
// the page itself with a fragment, or a fragment alone): its id (or an a
// element's name), where it lands in each view, and its marks.
struct Anchor {
  std::string Id;
  Landing Article;
  Landing Full;
  int Marks = 0;
  bool operator==(const Anchor&) const = default;
};

// What a page's whole-page view is made of when it is asked for: the
// markup as it was parsed and the page's address.
struct FullSource {
  std::string markup;
  std::string address;
};

struct Page {
  std::string URL;
  std::string Title;
  std::string Lang;            // the document's language tag (<html lang>), when it names one
  std::vector<Block> Article;  // the reading view; empty when the page has none
  std::vector<Block> Full;     // the whole-page view
  std::vector<std::string> Links;
  std::string Info;
  // The HTTP status the page came with: the site's, or 200 for a page a
  // full browser or rendering service made; 0 for a page made here (an
  // error page, the Clippings page, a saved copy's page).
  int Status = 0;
  // The feeds the page names, in document order, each address once.
  std::vector<FeedLink> Feeds;
  // The elements links of the page point to by fragment, by Id in byte
  // order, each id once; only those that some view shows.
  std::vector<Anchor> Anchors;
  // A page read from the network whose article was found has its
  // whole-page view made only when it is asked for (page::Complete, in
  // reduce.h): until then Full is empty, Links holds the links of the
  // article (the first of the numbering the whole view goes on with) and
  // Anchors their landings in the article. None for a page made whole.
  std::shared_ptr<const FullSource> fullSource;
  std::string amp;      // the document's AMP address; read only by the fetcher
  std::string refresh;  // where the head's meta refresh points; read only by the fetcher

  // Words in the reading view, or in the whole view when there is no article.
  [[nodiscard]] int Words() const;
  // The address is a feed rather than a page: the page says so, and names
  // the feed (itself) alone.
  [[nodiscard]] bool IsFeed() const { return Feeds.size() == 1 && Feeds[0].URL == URL; }
};

// The sum of the byte lengths of the blocks' texts (a picture adds nothing,
// a form its label).
int TextLength(std::span<const Block> blocks);

// The words (runs of non-white-space characters) of the blocks' texts.
int WordCount(std::span<const Block> blocks);

// A block of a text kind with no links.
Block TextBlock(int kind, int level, std::string text);

// A site answered with an error status and the page had nothing to show.
struct Error {
  int Status = 0;
  [[nodiscard]] std::string Message() const;
};

// A rendering service answered with a status other than 200.
struct ServiceError {
  int Status = 0;
  [[nodiscard]] std::string Message() const;
};

}  // namespace page
