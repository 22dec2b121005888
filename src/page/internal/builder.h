// The block builder: walks an HTML tree (or one subtree) in document order and
// turns it into the flat block list of the page model, numbering every link.
// One builder serves all the walks of one reduction, so that every view of a
// page shares one link numbering. Private to the page module (and its tests):
// users of the module reach it through Reduce and FromHtml.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "page/html.h"
#include "page/page.h"
#include "page/url.h"

namespace page {

// Text blocks beyond this many are dropped (pictures, forms and preformatted
// lines are not counted against it).
inline constexpr size_t kMaxBlocks = 4000;
// Blocks of every kind beyond kMaxAllBlocks (page.h) are dropped.
inline constexpr int kPictureBudget = 12;
inline constexpr int kArticlePictureBudget = 24;
inline constexpr int kMaxPreLines = 80;
// A row of more cells than this keeps its text but not its cells; a cell
// spans this many columns at most.
inline constexpr int kMaxColumns = 256;
inline constexpr int kBoilerplateBelow = 600;  // bytes of text
inline constexpr int kMenuBelow = 4000;        // bytes of text
inline constexpr int kHiddenShareOf = 10;      // a hidden box holds under a tenth of the page
// The longest fragment kept of a page's links.
inline constexpr size_t kMaxAnchorId = 512;
// A link of at most this many bytes of text is a note's mark ("[12]", "*").
inline constexpr int kRefLength = 8;

// The collapsed text length (nodeLen) and the link text length (linkLen) of
// every node of a tree, measured in one pass from the leaves up. The menu and
// boilerplate tests ask about nested elements again and again; measuring each
// afresh would cost the square of the nesting.
class TextLengths {
 public:
  // Measures root's subtree (root included). Iterative, however deep.
  explicit TextLengths(const Node* root);
  // For a node of the measured subtree; 0 for any other.
  [[nodiscard]] int text(const Node* n) const;
  [[nodiscard]] int links(const Node* n) const;
  // The nodes measured.
  [[nodiscard]] size_t size() const { return size_; }

 private:
  // An open-addressed table by node address: one allocation for all the
  // nodes (a page has tens of thousands), a look-up a multiplication and a
  // probe or two. At most half full, its length a power of two.
  struct Slot {
    const Node* node = nullptr;
    int text = 0;
    int links = 0;
  };
  [[nodiscard]] size_t home(const Node* n) const;
  [[nodiscard]] const Slot* find(const Node* n) const;
  void put(const Node* n, int text, int links);
  std::vector<Slot> slots_;
  size_t size_ = 0;
  int bits_ = 0;
};

struct builder {
  std::optional<Url> base;  // nothing when the document address does not parse
  std::vector<std::string> links;
  std::unordered_map<std::string, int> linkNumbers;
  std::vector<Block> blocks;
  bool articleMode = false;
  bool showHidden = false;
  bool skipMenus = false;
  // The page is a thread: boxes named as comments and replies are its posts.
  bool thread = false;
  // Elements the article walk leaves out (the clean reading view); none when null.
  const std::unordered_set<const Node*>* leaveOut = nullptr;
  // With markChrome, each block walked is marked in chromeMarks: whether it
  // came from what the article walk leaves out as the page's chrome (or
  // from outside pageMain, when there is one), so that the page can be
  // read whole without it and without walking it again.
  bool markChrome = false;
  const Node* pageMain = nullptr;
  std::vector<bool> chromeMarks;  // one for each block, when markChrome
  int chromeDepth = 0;
  int mainDepth = 0;
  int articleDepth = 0;
  int pictureCount = 0;
  std::unordered_set<std::string> seenPictures;
  int noscriptDepth = 0;
  std::string buf;
  std::vector<Range> ranges;
  bool pendingSpace = false;
  std::string prefix;
  int kind = KindPara;
  int level = 0;
  int quoteDepth = 0;
  int link = 0;
  int linkStart = 0;
  // A list being walked: bulleted (style 0), or numbered in a style ('1',
  // 'a', 'A', 'i', 'I') from next (any number of at most kListDigits
  // digits, so that counting up from the largest never overflows).
  struct List {
    char style = 0;
    int64_t next = 1;
  };
  std::vector<List> lists;
  // Tables: the number of each open table (counted from 1 in the page),
  // thead elements open, and the cells of the row being built with the
  // one being walked (cellStart -1: none).
  std::vector<int> tables;
  int tableCount = 0;
  int headDepth = 0;
  std::vector<Cell> cells;
  int cellStart = -1;
  bool cellHeader = false;
  int cellSpan = 1;

  explicit builder(std::optional<Url> base) : base(std::move(base)) {}

  // The lengths of the tree being walked: the caller's when it measured the
  // tree already, else measured at the first question.
  const TextLengths& lengthsOf(const Node* n);
  const TextLengths* lengths = nullptr;

  // Visits n and its subtree, adding blocks and links. Iterative: the depth
  // of the tree costs heap, not stack.
  void walk(const Node* n);
  // Closes the block being built.
  void flush();
  void resetPictures() {
    pictureCount = 0;
    seenPictures.clear();
  }

  // The target of a link's href: an absolute http(s) address (a fragment
  // alone: the page's own address with it, once findAnchors was told the
  // address), or empty.
  std::string resolve(std::string_view href);

  // Before the walks: the fragments the links of the document (below root)
  // point to on the page of that address (a fragment alone, or the page's
  // address with one), and the element each names: the first of that id,
  // or a elements' name, in document order. A walk then notes where they
  // land in the blocks it builds; one that starts an empty block list
  // starts the places afresh.
  void findAnchors(const Node* root, std::string_view address);
  // The places noted since, one per anchor found, taken.
  std::vector<Landing> takePlaces() { return std::exchange(places_, {}); }
  // The places noted since, as they stand after a block was inserted at `at`.
  void inserted(size_t at);
  // The page's anchors, sorted by id, from their places in each view (with
  // the view's size): those neither view shows are left out.
  [[nodiscard]] std::vector<Anchor> anchors(const std::vector<Landing>& article, size_t articleSize,
                                            const std::vector<Landing>& full,
                                            size_t fullSize) const;

 private:
  struct Frame;
  void enter(const Node* n, std::vector<Frame>& stack);
  // What the article walk leaves out by its class and id words: a box of
  // sharing buttons, related links, a newsletter... holding little text; a
  // cookie or consent dialog of any length short of half the page; a copy
  // the usual hiding classes hide (d-none without a class that shows it on
  // wider screens, print-only) holding a small part of the page (a page
  // that hides its whole text until a script shows it keeps it).
  bool chromeBox(const Node* n);
  // The text length of n's document.
  int pageText(const Node* n);
  void leave(Frame& f);
  void text(std::string_view s);
  // The marker of the next item of the list being walked, with its space.
  std::string listPrefix();
  void picture(const Node* img);
  void form(const Node* f);
  void pre(const Node* p);
  // The address of the best picture an img element (and the picture
  // element around it) offers; empty when there is none.
  std::string imgURL(const Node* img);
  std::optional<Url> resolveURL(std::string_view ref) const;
  void addBlock(int kind, std::string text, std::vector<Range> spans = {});
  // Adds a block, unless kMaxAllBlocks are there already.
  void push(Block b);

  std::unordered_map<std::string, std::string> resolved_;  // href → target
  std::string self_;      // the page's address without a fragment, once findAnchors knows it
  bool altOnly_ = false;  // the block being built holds only linked pictures' words
  int pageText_ = -1;     // the document's text length, once asked for

  // Anchors: each one's id and marks; the elements that start one (start)
  // or end some (the block-level elements around them); where they landed
  // in the blocks being built; those entered and waiting for a word or a
  // block (with whether they start it), and those that landed in the block
  // being built.
  struct Target {
    std::string id;
    int marks = 0;
  };
  struct Mark {
    int start = -1;
    std::vector<int> ends;
  };
  std::vector<Target> targets_;
  std::unordered_map<const Node*, Mark> marks_;
  std::vector<Landing> places_;
  std::vector<std::pair<int, bool>> pending_;
  std::vector<int> inBuf_;
  // Lands the pending anchors at the word or block about to be added:
  // offset is where it starts in the block being built (0 for a block of
  // its own).
  void land(int offset, bool building);
  // An anchor that starts at n waits for the next word or block; n's mark
  // (null when it has none).
  const Mark* startsAnchor(const Node* n);
  // Anchors that end with an element: at the last block holding its words.
  void endAnchors(const std::vector<int>& ends);
  std::optional<TextLengths> ownLengths_;
};

// Places at or past block `at` moved one on (a block inserted there).
void shiftPlaces(std::vector<Landing>& places, size_t at);
// The places of a whole page's anchors in a view made of some of its
// blocks, in order: kept[i] says whether block i is in the view.
std::vector<Landing> placesAmong(const std::vector<Landing>& places, const std::vector<bool>& kept);

// Pictures are wanted this wide: the text width of the larger tablet. The
// reader shrinks what it keeps to the width it shows.
inline constexpr int kPictureWidth = 1380;

// One candidate of a srcset-style value: its address and its width ("w")
// or density ("x", in half steps: 2 is 1x); 0 when it gives none.
struct SrcsetCandidate {
  std::string_view address;
  int width = 0;
  int density = 0;
};
std::vector<SrcsetCandidate> srcsetCandidates(std::string_view value);
// The candidate to take: the narrowest at least kPictureWidth wide, else
// the widest of known width, else the densest, else the first. Not empty.
size_t chooseCandidate(const std::vector<SrcsetCandidate>& candidates);
// The address srcset-style value offers by that rule; empty when none.
std::string fromSrcset(std::string_view value);

bool isSkipElement(GumboTag tag);
// Whether the element starts a block of its own (a paragraph, a list, a box...).
bool isBlockElement(GumboTag tag);
// The page's chrome: nav, header, footer, aside and form.
bool isChromeElement(GumboTag tag);
// Whether the element is the page's chrome by its tag: a form that holds
// half the page's text is none (a wrapper around the page, or around a
// thread's posts for its moderators' tools).
bool isChrome(const Node* n, const TextLengths& lengths);
// The class attribute, one space and the id attribute, lower-cased (the
// patterns asked of them are written in lower case: folding case would
// double what they cost to compile).
std::string classAndId(const Node* n);
// All the text of n's subtree, without the subtrees of skipped elements.
std::string plainText(const Node* n);
// Byte length of plainText with white space collapsed.
int nodeLen(const Node* n);
// Whether the element is hidden by attribute or inline style.
bool hidden(const Node* n);
// Whether the node is site navigation.
bool isMenu(const Node* n, bool insideArticle, const TextLengths& lengths);
bool isMenu(const Node* n, bool insideArticle);
// Bytes of link text in n's subtree.
int linkLen(const Node* n);

}  // namespace page
