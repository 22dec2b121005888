#include "builder.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "page/text.h"

namespace page {
namespace {

// Matches whole class names between white space, case-sensitively. enter() applies it in every
// mode, even when showHidden is set.
const RE2& hiddenClassPattern() {
  static const RE2 re(
      R"((^|\s)(sr-only|visually-hidden|screen-reader-text|mw-editsection|mw-jump-link|navbox|noprint|mw-cite-backlink)(\s|$))");
  return re;
}

// Class words that hide an element until a script or a printer shows it,
// and those that show it again on wider screens.
constexpr std::string_view kHiding =
    R"((^|\s)(d-none|print-only|visible-print|show-for-print|visually-hidden-focusable)(\s|$))";
const RE2& hidingClassPattern() {
  static const RE2 re(kHiding);
  return re;
}
const RE2& showingClassPattern() {
  static const RE2 re(
      R"((^|\s)d-(sm|md|lg|xl|xxl)-(block|inline|inline-block|flex|inline-flex|grid|table)(\s|$))");
  return re;
}

// Class and id words of a cookie or consent dialog.
constexpr std::string_view kConsent =
    R"((cookie|consent|gdpr|onetrust|didomi|usercentrics|truste|(^|[\s_-])cmp([\s_-]|$)))";
const RE2& consentPattern() {
  static const RE2 re(kConsent);
  return re;
}

constexpr std::string_view kBoilerplate =
    R"((^|[\s_-])(share|sharing|social|related|newsletter|promo|advert|sidebar|comments?|breadcrumbs?|cookie|subscribe|popup|modal|paywall|recirc|outbrain|taboola)([\s_-]|$))";
const RE2& boilerplatePattern() {
  static const RE2 re(kBoilerplate);
  return re;
}

// Class and id words of a conversation's boxes: on a thread, its posts.
const RE2& conversationPattern() {
  static const RE2 re(R"((comment|disqus|replies|respond))");
  return re;
}

// Any of the three: most elements match none, and are asked once.
const RE2& chromeWordsPattern() {
  static const RE2 re("(" + std::string(kBoilerplate) + ")|(" + std::string(kConsent) + ")|(" +
                      std::string(kHiding) + ")");
  return re;
}

const RE2& menuClassPattern() {
  static const RE2 re(
      R"((^|[\s_-])(nav|navbar|navigation|menu|menus|megamenu|mainmenu|masthead|topbar|site-?header|site-?footer|header|footer|drawer|breadcrumbs?|skip-?links?|toolbar|subnav|sitemap|global-?nav)([\s_-]|$))");
  return re;
}

// The word and the extension must stand in one path segment: "/img/lazy-1.png" matches,
// "/lazy/photo.jpg" does not.
const RE2& placeholderPattern() {
  static const RE2 re(
      R"((?i)(blank|spacer|placeholder|transparent|pixel|grey-placeholder|lazy)[^/]*\.(gif|png|jpg|svg))");
  return re;
}

// A heading's permalink mark ("¶", "#", "§", an icon drawn by the style
// sheet): a link to a place in the page whose words hold no letter or
// digit, and no picture. It names nothing.
bool permalinkMark(const Node* a) {
  if (!Trim(Attr(a, "href")).starts_with('#') || FindFirst(a, GUMBO_TAG_IMG) != nullptr) {
    return false;
  }
  const std::string text = Collapse(plainText(a));
  constexpr size_t kMarkMax = 4;  // bytes: one symbol, or two
  return text.size() <= kMarkMax && std::ranges::none_of(text, [](unsigned char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

bool isMenuRole(std::string_view role) {
  return role == "navigation" || role == "banner" || role == "contentinfo" || role == "menu" ||
         role == "menubar";
}

// A missing attribute and one that is no number both give 0, which callers read as unknown.
int intAttr(const Node* n, const char* name) {
  return ParseInt(Attr(n, name)).value_or(0);
}

bool endsWithLower(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && Lower(s.substr(s.size() - suffix.size())) == suffix;
}

// Digits a list's number may have: counting up from the largest, by as many
// items as a page holds, stays far within 64 bits.
constexpr size_t kListDigits = 18;

// A list's start or an item's value, read as HTML reads an integer: white
// space, a sign, digits, whatever follows ignored; none without digits or
// with more than kListDigits of them.
std::optional<int64_t> listNumber(std::string_view s) {
  size_t i = s.find_first_not_of(" \t\n\f\r");
  if (i == std::string_view::npos) return std::nullopt;
  const bool minus = s[i] == '-';
  if (s[i] == '-' || s[i] == '+') ++i;
  const size_t from = i;
  int64_t v = 0;
  size_t digits = 0;  // leading zeros aside
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (v == 0 && s[i] == '0') continue;
    if (++digits > kListDigits) return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  if (i == from) return std::nullopt;
  return minus ? -v : v;
}

// Whether a node stands in a line of text: its nearest sibling on either
// side that is not white space is words, or it alone fills an inline
// element (a few deep) that stands so.
bool inText(const Node* n) {
  for (int up = 0; up < 4 && n->parent != nullptr; ++up, n = n->parent) {
    auto kids = Children(n->parent);
    const size_t at = n->index_within_parent;
    if (at >= kids.size() || kids[at] != n) return false;
    bool alone = true;
    for (const int step : {-1, 1}) {
      for (size_t k = at + size_t(step); k < kids.size(); k += size_t(step)) {
        if (kids[k]->type == GUMBO_NODE_WHITESPACE) continue;
        if (kids[k]->type == GUMBO_NODE_TEXT) return true;
        alone = false;
        break;
      }
    }
    if (!alone || !IsElement(n->parent) || isBlockElement(Tag(n->parent))) return false;
  }
  return false;
}

}  // namespace

bool isChromeElement(GumboTag t) {
  return t == GUMBO_TAG_NAV || t == GUMBO_TAG_HEADER || t == GUMBO_TAG_FOOTER ||
         t == GUMBO_TAG_ASIDE || t == GUMBO_TAG_FORM;
}

bool isChrome(const Node* n, const TextLengths& lengths) {
  const GumboTag tag = Tag(n);
  if (!isChromeElement(tag)) return false;
  if (tag != GUMBO_TAG_FORM) return true;
  const Node* top = n;
  while (top->parent != nullptr) top = top->parent;
  return int64_t(lengths.text(n)) * 2 < lengths.text(top);
}

int builder::pageText(const Node* n) {
  if (pageText_ < 0) {
    const Node* top = n;
    while (top->parent != nullptr) top = top->parent;
    pageText_ = lengthsOf(n).text(top);
  }
  return pageText_;
}

bool builder::chromeBox(const Node* n) {
  const GumboTag tag = Tag(n);
  if (tag == GUMBO_TAG_MAIN || tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_ARTICLE) return false;
  // A link in a line of text that leads nowhere (a script's: a gloss that
  // opens a note) is words of its sentence whatever its names say, never a
  // gap in it.
  if (tag == GUMBO_TAG_A && inText(n) &&
      (Trim(Attr(n, "href")).starts_with('#') || resolve(Attr(n, "href")).empty())) {
    return false;
  }
  if (Attr(n, "class").empty() && Attr(n, "id").empty()) return false;
  const std::string s = classAndId(n);
  if (!RE2::PartialMatch(s, chromeWordsPattern())) return false;
  const int64_t text = lengthsOf(n).text(n);
  if (text < kBoilerplateBelow && RE2::PartialMatch(s, boilerplatePattern()) &&
      !(thread && RE2::PartialMatch(s, conversationPattern())))
    return true;
  // A cookie or consent dialog, whatever its length, short of the page.
  if (text * 2 < pageText(n) && RE2::PartialMatch(s, consentPattern())) return true;
  // A copy the usual hiding classes hide, a small part of the page.
  const std::string_view cls = Attr(n, "class");
  return text * kHiddenShareOf < pageText(n) && RE2::PartialMatch(cls, hidingClassPattern()) &&
         !RE2::PartialMatch(cls, showingClassPattern());
}

std::string classAndId(const Node* n) {
  std::string s(Attr(n, "class"));
  s += ' ';
  s += Attr(n, "id");
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// br counts as a block because it ends the running text. Headings, li, blockquote and pre are not
// listed: enter() flushes for them in cases of their own.
bool isBlockElement(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CAPTION:
      return true;
    default:
      return false;
  }
}

// enter(), plainText() and TextLengths share this list, so text that is never shown is not counted
// in a box's length either.
bool isSkipElement(GumboTag t) {
  if (t == TagDialog) return true;
  switch (t) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_CANVAS:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_MAP:
      return true;
    default:
      return false;
  }
}

// ---- measurements ----------------------------------------------------------

namespace {

// Calls f with each text node of plainText's walk, in document order.
template <typename F>
void forEachPlainText(const Node* n, F&& f) {
  Visit(n, [&](const Node* x) {
    if (IsElement(x)) return isSkipElement(Tag(x)) ? Step::Skip : Step::Enter;
    if (IsText(x)) f(TextOf(x));
    return Step::Enter;
  });
}

}  // namespace

// Text nodes are joined exactly as they stand, with their white space and line breaks, which pre()
// relies on. Elements that hidden() would refuse are included.
std::string plainText(const Node* n) {
  std::string out;
  forEachPlainText(n, [&](std::string_view s) { out += s; });
  return out;
}

namespace {

// What the collapsed length of a run of text depends on when runs are joined:
// a word that ends one run and a word that starts the next are one word.
struct TextRun {
  // Bytes of the words plus one for each gap between them; space at either end is not counted. " a
  // b " gives 3, with startsWord and endsWord both false.
  int len = 0;
  bool empty = true;        // no characters at all
  bool any = false;         // some character that is not a space
  bool startsWord = false;  // the first character is not a space
  bool endsWord = false;    // the last character is not a space

  static TextRun of(std::string_view s) {
    TextRun r;
    r.empty = s.empty();
    bool inWord = false;
    for (size_t i = 0; i < s.size();) {
      if (size_t sp = SpaceAt(s, i)) {
        inWord = false;
        i += sp;
        continue;
      }
      if (i == 0) r.startsWord = true;
      if (!inWord && r.any) ++r.len;  // the single space between words
      inWord = r.any = true;
      ++r.len;
      ++i;
    }
    r.endsWord = inWord;
    return r;
  }

  // Joins the next run in document order. "foo" and "bar" make 6, one word across two elements;
  // "foo " and "bar" make 7, as a space is due between them. A run of spaces alone adds no length
  // but clears endsWord, so a word after it counts its gap.
  void append(const TextRun& b) {
    // An empty run must leave endsWord alone, or an empty element in the middle of a word would
    // split it.
    if (b.empty) return;
    if (empty) {
      *this = b;
      return;
    }
    len += b.len + (any && b.any && !(endsWord && b.startsWord) ? 1 : 0);
    any = any || b.any;
    endsWord = b.endsWord;
  }
};

}  // namespace

TextLengths::TextLengths(const Node* root) {
  // The table is made its final size at once: grown by doubling, its last
  // growth would hold the old table and the new together, half as much
  // again as it ends at (a hostile page of a million nodes: 96 MiB for a
  // table of 64).
  size_t nodes = 0;
  for (std::vector<const Node*> todo{root}; !todo.empty();) {
    const Node* n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    ++nodes;
    for (const Node* child : Children(n)) todo.push_back(child);
  }
  bits_ = 10;
  while ((size_t(1) << bits_) < 2 * (nodes + 1)) ++bits_;
  slots_.assign(size_t(1) << bits_, Slot{});
  // Depth-first with a stack of our own; a node is measured once all its
  // children are, and then folded into its parent.
  struct Open {
    const Node* node;
    size_t next = 0;
    TextRun run;
    int links = 0;
  };
  auto open = [](const Node* n) {
    Open o{n, 0, {}, 0};
    if (IsText(n)) o.run = TextRun::of(TextOf(n));
    return o;
  };
  std::vector<Open> stack{open(root)};
  while (!stack.empty()) {
    Open& top = stack.back();
    auto kids = Children(top.node);
    if (top.next < kids.size()) {
      const Node* child = kids[top.next++];
      stack.push_back(open(child));
      continue;
    }
    Open done = std::move(stack.back());
    stack.pop_back();
    if (IsElement(done.node) && isSkipElement(Tag(done.node))) done.run = TextRun{};
    const int links = Tag(done.node) == GUMBO_TAG_A ? done.run.len : done.links;
    put(done.node, done.run.len, links);
    if (!stack.empty()) {
      stack.back().run.append(done.run);
      stack.back().links += links;
    }
  }
}

size_t TextLengths::home(const Node* n) const {
  // Fibonacci hashing: the high bits of the address times 2^64 / phi.
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(n)) * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
}

const TextLengths::Slot* TextLengths::find(const Node* n) const {
  if (slots_.empty() || n == nullptr) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(n);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.node == n) return &s;
    if (s.node == nullptr) return nullptr;
  }
}

void TextLengths::put(const Node* n, int text, int links) {
  if (n == nullptr) return;
  if (2 * (size_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::exchange(slots_, {});
    bits_ = std::max(bits_ + 1, 10);
    slots_.assign(size_t(1) << bits_, Slot{});
    size_ = 0;
    for (const Slot& s : old)
      if (s.node) put(s.node, s.text, s.links);
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = home(n);; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.node == n) {
      s.text = text, s.links = links;
      return;
    }
    if (s.node == nullptr) {
      s = Slot{n, text, links};
      ++size_;
      return;
    }
  }
}

int TextLengths::text(const Node* n) const {
  const Slot* s = find(n);
  return s ? s->text : 0;
}

int TextLengths::links(const Node* n) const {
  const Slot* s = find(n);
  return s ? s->links : 0;
}

// Measures the whole subtree for a single number; to ask about many nodes, keep one TextLengths
// and query that.
int nodeLen(const Node* n) {
  return TextLengths(n).text(n);
}

int linkLen(const Node* n) {
  return TextLengths(n).links(n);
}

// Looks only at the element's own attributes, not at style sheets or ancestors. The walk needs no
// look upwards, since it never enters the children of a hidden element.
bool hidden(const Node* n) {
  if (HasAttr(n, "hidden") || Attr(n, "aria-hidden") == "true") return true;
  std::string style = Lower(Attr(n, "style"));
  // Without its spaces "display: none" is found by the same search as "display:none".
  std::erase(style, ' ');
  return style.find("display:none") != std::string::npos ||
         style.find("visibility:hidden") != std::string::npos;
}

bool isMenu(const Node* n, bool insideArticle) {
  return isMenu(n, insideArticle, TextLengths(n));
}

// The tag decides first, then the role, then class and id words. A header or footer inside an
// article is not a menu by its tag, but falls through to the other two tests.
bool isMenu(const Node* n, bool insideArticle, const TextLengths& lengths) {
  if (!IsElement(n)) return false;
  switch (Tag(n)) {
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_ARTICLE:
      return false;
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
      return true;
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
      if (!insideArticle) return true;
      break;
    default:
      break;
  }
  if (isMenuRole(Lower(Attr(n, "role")))) return true;
  std::string s = classAndId(n);
  if (s.size() > 1 && RE2::PartialMatch(s, menuClassPattern())) {
    // A menu's name is not enough, as a layout class may carry such a word: the text must also be
    // short and at least half of it links. With a length of 200 under the limit, 100 bytes of
    // links pass (200 <= 200) and 90 do not (200 > 180).
    int len = lengths.text(n);
    return len < kMenuBelow && len <= 2 * lengths.links(n);
  }
  return false;
}

std::vector<SrcsetCandidate> srcsetCandidates(std::string_view value) {
  // Candidates are read as the HTML standard reads srcset: an address is a
  // run of non-space characters (so the comma inside a data: address or a
  // CDN path does not split it), and a comma ends its descriptors.
  std::vector<SrcsetCandidate> out;
  size_t i = 0;
  while (i < value.size()) {
    // A comma is no space, so SpaceAt gives 0 for it and the max moves on by one byte; without
    // that the loop would not end.
    while (i < value.size() && (SpaceAt(value, i) > 0 || value[i] == ',')) {
      i += std::max<size_t>(SpaceAt(value, i), 1);
    }
    size_t start = i;
    while (i < value.size() && SpaceAt(value, i) == 0) ++i;
    std::string_view address = value.substr(start, i - start);
    std::string_view descriptors;
    // A comma stuck to the address ends the candidate without descriptors: in "a.jpg, b.jpg 2x"
    // the first address is "a.jpg" and the scan goes on right after its comma.
    if (address.ends_with(',')) {
      while (address.ends_with(',')) address.remove_suffix(1);
    } else {
      size_t comma = value.find(',', i);
      if (comma == std::string_view::npos) comma = value.size();
      descriptors = value.substr(i, comma - i);
      i = comma;
    }
    // Checked only now, when the descriptors have been passed, so that a dropped candidate's "2x"
    // is not read as the next address.
    if (address.empty() || address.starts_with("data:")) continue;
    SrcsetCandidate c{address};
    auto fields = Fields(descriptors);
    // Only the first descriptor is read. A lone "w" or "x" has no number before it and leaves the
    // candidate without a size.
    if (!fields.empty() && fields[0].size() > 1) {
      const std::string_view number = fields[0].substr(0, fields[0].size() - 1);
      if (fields[0].ends_with('w')) {
        c.width = ParseInt(number).value_or(0);
      } else if (fields[0].ends_with('x')) {
        // Densities of whole and half steps are all a page uses.
        const size_t dot = number.find('.');
        const int whole = ParseInt(number.substr(0, dot)).value_or(0);
        const bool half = dot != std::string_view::npos && number.substr(dot + 1).starts_with('5');
        // Densities are kept in half steps: "1.5x" gives 1 * 2 + 1 = 3 and "2x" gives 4. The upper
        // bound of 64 stands for 32x.
        c.density = std::clamp(whole * 2 + (half ? 1 : 0), 0, 64);
      }
    }
    out.push_back(c);
  }
  return out;
}

size_t chooseCandidate(const std::vector<SrcsetCandidate>& cs) {
  // The narrowest at least kPictureWidth wide; else the widest; among
  // candidates of no known width, the densest; else the first.
  std::optional<size_t> above, widest, densest;
  // The comparisons are strict, so the earlier of two equal candidates wins. An empty list gives
  // index 0 too, so callers must test for it before they use the result.
  for (size_t k = 0; k < cs.size(); ++k) {
    const SrcsetCandidate& c = cs[k];
    if (c.width >= kPictureWidth && (!above || c.width < cs[*above].width)) above = k;
    if (c.width > 0 && (!widest || c.width > cs[*widest].width)) widest = k;
    if (c.width <= 0 && c.density > 0 && (!densest || c.density > cs[*densest].density)) {
      densest = k;
    }
  }
  return above ? *above : widest ? *widest : densest ? *densest : 0;
}

std::string fromSrcset(std::string_view value) {
  const std::vector<SrcsetCandidate> cs = srcsetCandidates(value);
  return cs.empty() ? std::string() : std::string(cs[chooseCandidate(cs)].address);
}

// ---- the walk --------------------------------------------------------------

// What an element's handler does when its children are done.
enum class Exit : unsigned char {
  None,      // inline content
  Flush,     // a block element
  Noscript,  // text suppressed until here
  List,      // ul, ol
  Item,      // li
  Kind,      // tr, figcaption
  Heading,   // h1..h6
  Quote,     // blockquote
  Link,      // a with a target
  Table,     // table
  Head,      // thead
  Cell,      // td, th in a row
};

struct builder::Frame {
  const Node* node;
  Exit exit;
  bool article = false;  // articleDepth was increased for this element
  bool chrome = false;   // chromeDepth was
  bool main = false;     // mainDepth was
  size_t next = 0;       // index of the next child to visit
  int savedKind = 0;
  int savedLevel = 0;
  int savedLink = 0;
  std::string savedPrefix = {};
  const std::vector<int>* endsAnchors = nullptr;  // the anchors the element ends
};

void builder::walk(const Node* n) {
  if (!targets_.empty() && ((blocks.empty() && buf.empty()) || places_.size() != targets_.size())) {
    places_.assign(targets_.size(), Landing{});
    pending_.clear();
    inBuf_.clear();
  }
  std::vector<Frame> stack;
  enter(n, stack);
  while (!stack.empty()) {
    Frame& top = stack.back();
    auto kids = Children(top.node);
    if (top.next < kids.size()) {
      enter(kids[top.next++], stack);  // may grow the stack: top is not used after this
      continue;
    }
    Frame done = std::move(top);
    stack.pop_back();
    leave(done);
  }
}

const TextLengths& builder::lengthsOf(const Node* n) {
  // Without lengths from the caller, the whole tree is measured once from its topmost node, not
  // just from n, so that later nodes of the walk are found as well. Lengths of another tree would
  // read as 0 and make long boxes look short.
  if (lengths == nullptr) {
    const Node* top = n;
    while (top->parent != nullptr) top = top->parent;
    lengths = &ownLengths_.emplace(top);
  }
  return *lengths;
}

void builder::enter(const Node* n, std::vector<Frame>& stack) {
  if (IsText(n)) {
    text(TextOf(n));
    return;
  }
  if (!IsElement(n)) {
    if (n->type == GUMBO_NODE_DOCUMENT) stack.push_back({n, Exit::None});
    return;
  }
  GumboTag tag = Tag(n);
  if (tag == GUMBO_TAG_NOSCRIPT && !showHidden) {
    ++noscriptDepth;
    stack.push_back({n, Exit::Noscript});
    return;
  }
  if (skipMenus && isMenu(n, articleDepth > 0, lengthsOf(n))) return;
  if (isSkipElement(tag) || (!showHidden && hidden(n))) return;
  const bool chromeTag =
      isChromeElement(tag) && tag != GUMBO_TAG_HEADER && isChrome(n, lengthsOf(n));
  if (articleMode && chromeTag) return;
  if (std::string_view cls = Attr(n, "class"); !cls.empty()) {
    if (RE2::PartialMatch(cls, hiddenClassPattern())) return;
  }
  if (articleMode && leaveOut != nullptr && leaveOut->contains(n)) return;
  if (tag == GUMBO_TAG_A && kind == KindHeading && permalinkMark(n)) return;
  // (For the marks, only boxes: a phrase's words mark no block.)
  const bool chrome = (articleMode || markChrome) &&
                      (chromeTag || ((articleMode || isBlockElement(tag)) && chromeBox(n)));
  if (articleMode && chrome) return;

  Frame f{n, Exit::None};
  if (tag == GUMBO_TAG_ARTICLE) {
    ++articleDepth;
    f.article = true;
  }
  // Marks for what is walked inside it, taken on once what stood before it
  // is closed (a box closes the block before it) and given up once its own
  // last block is.
  const bool markHere = markChrome && chrome, mainHere = markChrome && n == pageMain;
  // picture and figure are handled alike; gumbo's tag list lacks picture.
  switch (tag == TagPicture ? GUMBO_TAG_FIGURE : tag) {
    case GUMBO_TAG_A: {
      std::string target = resolve(Attr(n, "href"));
      if (target.empty()) break;
      if (link > 0 && linkStart < static_cast<int>(buf.size())) {
        ranges.push_back({linkStart, static_cast<int>(buf.size()), link});
      }
      auto [it, added] = linkNumbers.try_emplace(target, static_cast<int>(links.size()) + 1);
      if (added) links.push_back(std::move(target));
      f.savedLink = link;
      link = it->second;
      linkStart = static_cast<int>(buf.size());
      f.exit = Exit::Link;
      break;
    }
    case GUMBO_TAG_FIGURE:
      flush();
      f.exit = Exit::Flush;
      break;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      if (!buf.empty()) {
        buf += "   ";
        pendingSpace = false;
      }
      if (kind == KindRow) {
        cellStart = int(buf.size());
        cellHeader = tag == GUMBO_TAG_TH || headDepth > 0;
        cellSpan = std::clamp(intAttr(n, "colspan"), 1, kMaxColumns);
        f.exit = Exit::Cell;
      }
      break;
    case GUMBO_TAG_TABLE:
      flush();
      tables.push_back(++tableCount);
      f.exit = Exit::Table;
      break;
    case GUMBO_TAG_THEAD:
      ++headDepth;
      f.exit = Exit::Head;
      break;
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
      flush();
      if (tag == GUMBO_TAG_UL) {
        lists.push_back({});
      } else {
        // The numbering the page asks for: letters or Roman numerals by
        // type, from start.
        const std::string_view type = Attr(n, "type");
        const char style =
            type.size() == 1 && std::string_view("aAiI").find(type[0]) != std::string_view::npos
                ? type[0]
                : '1';
        lists.push_back({style, listNumber(Attr(n, "start")).value_or(1)});
      }
      f.exit = Exit::List;
      break;
    case GUMBO_TAG_LI:
      flush();
      f.savedKind = kind;
      if (!lists.empty() && lists.back().style != 0) {
        if (auto value = listNumber(Attr(n, "value"))) lists.back().next = *value;
      }
      f.savedPrefix = std::exchange(prefix, listPrefix());
      // An item's level is its depth in the lists around it, from 1.
      f.savedLevel = std::exchange(level, int(std::max<size_t>(lists.size(), 1)));
      kind = KindItem;
      f.exit = Exit::Item;
      break;
    case GUMBO_TAG_TR:
    case GUMBO_TAG_FIGCAPTION:
      flush();
      f.savedKind = std::exchange(kind, tag == GUMBO_TAG_TR ? KindRow : KindCaption);
      f.exit = Exit::Kind;
      break;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
      flush();
      f.savedKind = std::exchange(kind, KindHeading);
      f.savedLevel = std::exchange(level, 1 + (tag - GUMBO_TAG_H1));
      f.exit = Exit::Heading;
      break;
    case GUMBO_TAG_BLOCKQUOTE:
      flush();
      ++quoteDepth;
      f.exit = Exit::Quote;
      break;
    case GUMBO_TAG_FORM:
      flush();
      chromeDepth += markHere;
      form(n);
      chromeDepth -= markHere;
      f.exit = Exit::Flush;
      break;
    case GUMBO_TAG_IMG:
      chromeDepth += markHere;
      startsAnchor(n);
      picture(n);
      chromeDepth -= markHere;
      return;  // void element: nothing to walk
    case GUMBO_TAG_PRE:
      flush();
      chromeDepth += markHere;
      startsAnchor(n);
      pre(n);
      chromeDepth -= markHere;
      return;  // its text is taken whole; the children are not walked
    default:
      if (isBlockElement(tag)) {
        flush();
        f.exit = Exit::Flush;
      }
      break;
  }
  f.chrome = markHere;
  f.main = mainHere;
  chromeDepth += f.chrome;
  mainDepth += f.main;
  if (const Mark* m = startsAnchor(n); m != nullptr && !m->ends.empty()) f.endsAnchors = &m->ends;
  stack.push_back(std::move(f));
}

void builder::leave(Frame& f) {
  switch (f.exit) {
    case Exit::None:
      break;
    case Exit::Flush:
      flush();
      break;
    case Exit::Noscript:
      --noscriptDepth;
      break;
    case Exit::List:
      flush();
      lists.pop_back();
      break;
    case Exit::Item:
      flush();
      kind = f.savedKind;
      level = f.savedLevel;
      prefix = std::move(f.savedPrefix);
      break;
    case Exit::Kind:
      flush();
      kind = f.savedKind;
      break;
    case Exit::Heading:
      flush();
      kind = f.savedKind;
      level = f.savedLevel;
      break;
    case Exit::Quote:
      flush();
      --quoteDepth;
      break;
    case Exit::Table:
      flush();
      tables.pop_back();
      break;
    case Exit::Head:
      --headDepth;
      break;
    case Exit::Cell:
      // A cell cut by a block inside it (a flush) is not one any more.
      if (cellStart >= 0 && cellStart <= int(buf.size())) {
        cells.push_back({cellStart, int(buf.size()), cellHeader, cellSpan});
      }
      cellStart = -1;
      break;
    case Exit::Link:
      if (linkStart < static_cast<int>(buf.size())) {
        ranges.push_back({linkStart, static_cast<int>(buf.size()), link});
      }
      link = f.savedLink;
      linkStart = static_cast<int>(buf.size());
      break;
  }
  if (f.article) --articleDepth;
  chromeDepth -= f.chrome;
  mainDepth -= f.main;
  if (f.endsAnchors != nullptr) endAnchors(*f.endsAnchors);
}

namespace {

// An item's number as the list's style writes it: 1, a..z then aa, A, i, I;
// in figures where the style has none (zero, negative numbers).
std::string numeral(int64_t n, char style) {
  if ((style == 'a' || style == 'A') && n >= 1) {
    std::string out;
    for (int64_t k = n; k > 0; k = (k - 1) / 26)
      out.insert(out.begin(), char(style + (k - 1) % 26));
    return out;
  }
  if ((style == 'i' || style == 'I') && n >= 1 && n < 4000) {
    static constexpr std::pair<int64_t, const char*> kRoman[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string out;
    for (const auto& [value, letters] : kRoman) {
      for (; n >= value; n -= value) out += letters;
    }
    if (style == 'I') {
      for (char& c : out) c = char(c - 'a' + 'A');
    }
    return out;
  }
  return std::to_string(n);
}

}  // namespace

// Takes the number from a numbered list and moves it on, so it must be called exactly once for an
// item.
std::string builder::listPrefix() {
  // Bullets by depth, so that a sub-item never reads as its parent's sibling.
  if (lists.empty()) return "\u2022 ";
  List& top = lists.back();
  if (top.style == 0) {
    const size_t d = lists.size();
    return d == 1 ? "\u2022 " : d == 2 ? "\u25E6 " : "\u25AA ";
  }
  return numeral(top.next++, top.style) + ". ";
}

void builder::text(std::string_view s) {
  if (s.empty() || noscriptDepth > 0) return;
  bool lead = StartsWithSpace(s);
  bool first = true;
  ForEachWord(s, [&](std::string_view word) {
    if (first && buf.empty() && !prefix.empty()) {
      buf += prefix;
      if (link > 0) linkStart = static_cast<int>(buf.size());
      pendingSpace = lead = false;
    }
    if (!buf.empty() && (!first || lead || pendingSpace)) buf += ' ';
    if (!pending_.empty()) land(int(buf.size()), true);
    buf += word;
    first = false;
  });
  if (first) {  // no words: only a space may be owed
    if (!buf.empty()) pendingSpace = true;
    return;
  }
  altOnly_ = false;
  pendingSpace = EndsWithSpace(s);
}

void builder::flush() {
  if (link > 0 && linkStart < static_cast<int>(buf.size())) {
    ranges.push_back({linkStart, static_cast<int>(buf.size()), link});
  }
  std::string_view t = buf;
  if (!prefix.empty() && t.starts_with(prefix)) t.remove_prefix(prefix.size());
  bool added = false;
  if (HasNonSpace(t) && blocks.size() < kMaxBlocks) {
    int k = (kind == KindPara && quoteDepth > 0) ? KindQuote : kind;
    const size_t had = blocks.size();
    addBlock(k, std::move(buf), std::move(ranges));
    added = blocks.size() > had;
    if (k == KindRow && added) {
      if (cells.size() <= size_t(kMaxColumns)) blocks.back().Cells = std::move(cells);
      blocks.back().Table = tables.empty() ? 0 : tables.back();
    }
  }
  // Anchors in a block that was dropped are not in the view.
  if (!added) {
    for (const int a : inBuf_) places_[size_t(a)] = Landing{};
  }
  inBuf_.clear();
  cells.clear();
  cellStart = -1;
  buf.clear();
  ranges.clear();
  altOnly_ = false;
  pendingSpace = false;
  linkStart = 0;
}

void builder::addBlock(int k, std::string text, std::vector<Range> spans) {
  Block b;
  b.Kind = k;
  b.Level = level;
  b.Text = std::move(text);
  b.Links = std::move(spans);
  push(std::move(b));
}

void builder::push(Block b) {
  if (blocks.size() >= kMaxAllBlocks) return;
  blocks.push_back(std::move(b));
  if (markChrome) {
    chromeMarks.push_back(chromeDepth > 0 || (pageMain != nullptr && mainDepth == 0) ||
                          (blocks.back().Kind != KindImage && altOnly_));
  }
}

// ---- addresses -------------------------------------------------------------

std::optional<Url> builder::resolveURL(std::string_view ref) const {
  // Without a base even a complete address is refused, so such a page has no links and no
  // pictures.
  if (!base) return std::nullopt;
  return base->Resolve(ref);
}

std::string builder::resolve(std::string_view href) {
  href = Trim(href);
  if (href.empty()) return {};
  if (href[0] == '#') {
    // A fragment alone names an element of this page: the page's own
    // address with it, whatever a base element says, as the anchors read
    // it. "#" and "#!..." lead nowhere (a script's handle).
    if (href.size() == 1 || href[1] == '!' || self_.empty() || href.size() > kMaxAnchorId + 1) {
      return {};
    }
    return self_ + std::string(href);
  }
  auto [it, added] = resolved_.try_emplace(std::string(href));
  if (!added) return it->second;
  auto u = resolveURL(href);
  if (!u || !u->IsHttp()) return {};
  std::string host = Lower(u->Host());
  if (host.ends_with(kSearchDomain) && u->Path() == "/l/") {
    auto target = u->QueryValue("uddg");
    if (target && target->size() >= 4 && target->starts_with("http")) {
      return it->second = std::move(*target);
    }
  }
  return it->second = u->Text();
}

std::string builder::imgURL(const Node* img) {
  auto candidate = [&](std::string_view c) -> std::string {
    if (c.empty() || c.starts_with("data:") || RE2::PartialMatch(c, placeholderPattern())) {
      return {};
    }
    auto u = resolveURL(c);
    // The extension is tested on the path alone, so "a.gif?x=1" is refused too.
    if (!u || !u->IsHttp() || endsWithLower(u->Path(), ".svg") ||
        endsWithLower(u->Path(), ".gif")) {
      return {};
    }
    return u->Text();
  };
  // Every candidate the element and its picture offer, with what is known
  // of its width: a lazy-loading attribute's set before srcset (which then
  // often holds a placeholder), the picture's sources (but for formats
  // the reader cannot decode), and the plain address as wide as the
  // element says.
  const int shown = intAttr(img, "width");
  // The two lists run in parallel: the index chosen from found picks the address, so each push to
  // one needs a push to the other.
  std::vector<std::string> addresses;
  std::vector<SrcsetCandidate> found;
  // Adds the usable candidates of one attribute and tells whether there were any. With a shown
  // width of 300, "2x" has density 4 and so counts as 300 * 4 / 2 = 600 wide.
  auto take = [&](std::string_view value) {
    bool any = false;
    for (SrcsetCandidate c : srcsetCandidates(value)) {
      std::string address = candidate(c.address);
      if (address.empty()) continue;
      // A density is a width when the element says how wide it is shown.
      if (c.width <= 0 && c.density > 0 && shown > 0) c.width = shown * c.density / 2;
      addresses.push_back(std::move(address));
      found.push_back(c);
      any = true;
    }
    return any;
  };
  // The first attribute with a usable candidate ends the search; one that holds just placeholders
  // does not.
  for (const char* a : {"data-srcset", "data-lazy-srcset", "srcset"}) {
    if (take(Attr(img, a))) break;
  }
  if (const Node* parent = img->parent; parent != nullptr && Tag(parent) == TagPicture) {
    for (const Node* source : Children(parent)) {
      if (Tag(source) != GUMBO_TAG_SOURCE) continue;
      std::string type = Lower(Attr(source, "type"));
      if (type.find("avif") != std::string::npos || type.find("jxl") != std::string::npos) continue;
      for (const char* a : {"srcset", "data-srcset"}) {
        if (take(Attr(source, a))) break;
      }
    }
  }
  for (const char* a : {"data-hi-res-src", "data-full-src", "data-src", "data-lazy-src",
                        "data-original", "data-lazy", "data-url", "src"}) {
    if (auto s = candidate(Attr(img, a)); !s.empty()) {
      addresses.push_back(std::move(s));
      // If the element gives no width this is 0, and the address then loses to any candidate of
      // known width or density.
      found.push_back({{}, std::max(shown, 0), 0});
      break;
    }
  }
  if (found.empty()) return {};
  return std::move(addresses[chooseCandidate(found)]);
}

// ---- pictures, forms, preformatted text -------------------------------------

void builder::picture(const Node* img) {
  int w = intAttr(img, "width");
  int h = intAttr(img, "height");
  std::string_view alt = Attr(img, "alt");
  bool small = (w >= 1 && w <= 119) || (h >= 1 && h <= 79);
  std::string src;
  if (!small && pictureCount < (articleMode ? kArticlePictureBudget : kPictureBudget)) {
    src = imgURL(img);
    if (seenPictures.contains(src)) src.clear();
  }
  if (!src.empty()) {
    flush();
    land(0, false);
    ++pictureCount;
    seenPictures.insert(src);
    Block b;
    b.Kind = KindImage;
    b.Level = level;
    b.Image = std::move(src);
    b.Link = link;
    b.Alt = Collapse(alt);
    push(std::move(b));
  } else if (link > 0 && !alt.empty() && !articleMode) {
    std::string_view before = buf;
    if (before.starts_with(prefix)) before.remove_prefix(prefix.size());
    const bool blank = !HasNonSpace(before);
    text(" [" + std::string(alt) + "] ");  // a linked icon keeps a word to tap
    altOnly_ = altOnly_ || blank;          // the article walk has no such words
  }
}

void builder::form(const Node* f) {
  std::string method = Lower(Attr(f, "method"));
  if (!method.empty() && method != "get") return;
  auto form = std::make_shared<Form>();
  form->Action = base ? base->Text() : std::string();
  if (std::string_view action = Attr(f, "action"); !action.empty()) {
    if (auto u = resolveURL(action)) form->Action = u->Text();
  }
  Visit(f, [&](const Node* n) {
    if (Tag(n) != GUMBO_TAG_INPUT) return Step::Enter;
    std::string_view name = Attr(n, "name");
    if (name.empty()) return Step::Enter;
    std::string type = Lower(Attr(n, "type"));
    if (type.empty() || type == "text" || type == "search") {
      if (form->Field.empty()) {
        form->Field = name;
        for (const char* a : {"placeholder", "aria-label", "title"}) {
          if (std::string_view l = Attr(n, a); !l.empty()) {
            form->Label = l;
            break;
          }
        }
      }
    } else if (type == "hidden") {
      form->Hidden.emplace_back(name, Attr(n, "value"));
    }
    return Step::Enter;
  });
  if (form->Field.empty()) return;
  if (form->Label.empty()) form->Label = "Search";
  flush();
  land(0, false);
  Block b;
  b.Kind = KindForm;
  b.Level = level;
  b.Text = form->Label;
  b.Form = std::move(form);
  push(std::move(b));
}

void builder::pre(const Node* p) {
  flush();
  land(0, false);
  std::string all = plainText(p);
  std::erase(all, '\r');
  std::string_view s = all;
  while (s.starts_with('\n')) s.remove_prefix(1);
  while (s.ends_with('\n')) s.remove_suffix(1);
  size_t total = std::count(s.begin(), s.end(), '\n') + 1;
  size_t i = 0;
  for (size_t pos = 0; pos <= s.size(); ++i) {
    size_t nl = s.find('\n', pos);
    if (nl == std::string_view::npos) nl = s.size();
    if (i == kMaxPreLines) {
      addBlock(KindPre, "… " + std::to_string(total - i) + " more lines");
      return;
    }
    std::string_view line = s.substr(pos, nl - pos);
    pos = nl + 1;
    while (line.ends_with(' ')) line.remove_suffix(1);
    std::string out;
    for (char c : line) {
      if (c == '\t') {
        out += "    ";
      } else {
        out += c;
      }
    }
    addBlock(KindPre, out.empty() ? " " : std::move(out));
  }
}

// ---- anchors ---------------------------------------------------------------

namespace {

// Whether a space-separated attribute value holds one of the words (lower
// case), in any case: read in place, as it is asked of every element
// around each anchor.
bool hasWord(std::string_view value, std::initializer_list<std::string_view> words) {
  bool found = false;
  ForEachWord(value, [&](std::string_view w) {
    found = found || std::ranges::any_of(words, [&](std::string_view want) {
              return w.size() == want.size() && std::ranges::equal(w, want, [](char a, char b) {
                       return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
                     });
            });
  });
  return found;
}

// The reference to a note that a link says it is.
bool marksNoteRef(const Node* a) {
  return hasWord(Attr(a, "role"), {"doc-noteref"}) || hasWord(Attr(a, "epub:type"), {"noteref"}) ||
         hasWord(Attr(a, "data-type"), {"noteref"}) || hasWord(Attr(a, "rel"), {"footnote"});
}

// Levels above an anchor's element looked at for its marks and its block.
constexpr int kMarksAbove = 8;
constexpr int kBlockAbove = 16;

// What the markup says of an anchor's element and the elements around it.
int elementMarks(const Node* n) {
  int marks = 0;
  for (int up = 0; up <= kMarksAbove && n != nullptr && IsElement(n); ++up, n = n->parent) {
    const GumboTag tag = Tag(n);
    if (tag == GUMBO_TAG_BODY) break;
    if (hasWord(Attr(n, "role"),
                {"doc-footnote", "doc-endnote", "doc-endnotes", "doc-footnotes"}) ||
        hasWord(Attr(n, "epub:type"), {"footnote", "footnotes", "endnote", "endnotes", "rearnote",
                                       "rearnotes", "note"}) ||
        hasWord(Attr(n, "data-type"), {"footnote", "footnotes", "endnote", "endnotes"}) ||
        hasWord(Attr(n, "class"), {"footnote", "footnotes", "endnote", "endnotes"})) {
      marks |= MarkNote;
    }
    if (tag == GUMBO_TAG_LI && n->parent != nullptr && Tag(n->parent) == GUMBO_TAG_OL) {
      marks |= MarkInList;
    }
  }
  return marks;
}

// The element whose blocks an anchor's element reaches: itself when it
// makes blocks, else the nearest such element around it.
const Node* blockOf(const Node* n) {
  for (int up = 0; up <= kBlockAbove && n != nullptr && IsElement(n); ++up, n = n->parent) {
    const GumboTag t = Tag(n);
    if (isBlockElement(t) || t == GUMBO_TAG_LI || (t >= GUMBO_TAG_H1 && t <= GUMBO_TAG_H6) ||
        t == GUMBO_TAG_BLOCKQUOTE || t == GUMBO_TAG_TD || t == GUMBO_TAG_TH ||
        t == GUMBO_TAG_FIGCAPTION) {
      return n;
    }
    if (t == GUMBO_TAG_BODY) break;
  }
  return nullptr;
}

}  // namespace

void builder::findAnchors(const Node* root, std::string_view address) {
  const std::string_view self = address.substr(0, address.find('#'));
  if (auto u = Url::Parse(self); u && u->IsHttp()) self_ = std::string(self);
  // Each fragment wanted, as written and percent-decoded, with the marks
  // of the links to it; found by a view of the document's text.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, int, Hash, std::equal_to<>> wanted;
  auto want = [&](std::string_view fragment, int marks) {
    if (fragment.empty() || fragment.size() > kMaxAnchorId) return;
    auto it = wanted.find(fragment);
    if (it != wanted.end()) {
      it->second |= marks;
    } else if (wanted.size() < kMaxAnchors) {
      wanted.emplace(std::string(fragment), marks);
    }
  };
  auto linkTo = [&](const Node* a, std::string_view href) {
    const size_t hash = href.find('#');
    if (hash == std::string_view::npos || hash + 1 == href.size()) return;
    if (hash > 0) {
      // Another address that may be the page's own.
      const std::string target = resolve(href);
      if (std::string_view(target).substr(0, target.find('#')) != self) return;
    }
    const std::string_view fragment = href.substr(hash + 1);
    int marks = marksNoteRef(a) ? MarkNote : 0;
    const bool inSup = (a->parent != nullptr && Tag(a->parent) == GUMBO_TAG_SUP) ||
                       FindFirst(a, GUMBO_TAG_SUP) != nullptr;
    const int len = lengthsOf(a).text(a);
    if (inSup || (len > 0 && len <= kRefLength)) marks |= MarkRef;
    want(fragment, marks);
    if (fragment.find('%') != std::string_view::npos) want(PercentDecode(fragment), marks);
  };
  // One pass: the links' fragments, and every element with an id (or an a
  // with a name) in document order. Attributes are read directly: the
  // parser gives their names in lower case.
  std::vector<std::pair<std::string_view, const Node*>> named;
  Visit(root, [&](const Node* n) {
    if (!IsElement(n)) return Step::Enter;
    const GumboTag tag = Tag(n);
    if (isSkipElement(tag)) return Step::Skip;
    const GumboVector& attributes = n->v.element.attributes;
    std::string_view href;
    for (unsigned k = 0; k < attributes.length; ++k) {
      const auto* a = static_cast<const GumboAttribute*>(attributes.data[k]);
      const char* name = a->name;
      if (std::strcmp(name, "id") == 0 || (tag == GUMBO_TAG_A && std::strcmp(name, "name") == 0)) {
        if (std::string_view id = Trim(a->value); !id.empty()) named.emplace_back(id, n);
      } else if (tag == GUMBO_TAG_A && href.empty() && std::strcmp(name, "href") == 0) {
        href = Trim(a->value);
      }
    }
    if (!href.empty()) linkTo(n, href);
    return Step::Enter;
  });
  for (const auto& [id, n] : named) {
    if (wanted.empty()) break;
    auto it = wanted.find(id);
    if (it == wanted.end()) continue;
    // The first element of an id is its anchor; an element named twice
    // (an a with an id and a name) is one anchor.
    Mark& m = marks_[n];
    if (m.start < 0) {
      m.start = int(targets_.size());
      targets_.push_back({it->first, it->second | elementMarks(n)});
      if (const Node* block = blockOf(n)) marks_[block].ends.push_back(m.start);
    }
    wanted.erase(it);
  }
}

const builder::Mark* builder::startsAnchor(const Node* n) {
  if (marks_.empty()) return nullptr;
  auto it = marks_.find(n);
  if (it == marks_.end()) return nullptr;
  if (it->second.start >= 0) pending_.emplace_back(it->second.start, buf.empty());
  return &it->second;
}

void builder::land(int offset, bool building) {
  for (const auto& [a, starts] : pending_) {
    places_[size_t(a)] = {int(blocks.size()), starts ? 0 : offset, 0};
    if (building) inBuf_.push_back(a);
  }
  pending_.clear();
}

void builder::endAnchors(const std::vector<int>& ends) {
  const int last = int(blocks.size()) - (HasNonSpace(buf) ? 0 : 1);
  for (const int a : ends) {
    Landing& p = places_[size_t(a)];
    if (p.Shown() && p.Blocks == 0 && last >= p.Block) p.Blocks = last - p.Block + 1;
  }
}

void shiftPlaces(std::vector<Landing>& places, size_t at) {
  for (Landing& p : places) {
    if (p.Shown() && size_t(p.Block) >= at) ++p.Block;
  }
}

std::vector<Landing> placesAmong(const std::vector<Landing>& places,
                                 const std::vector<bool>& kept) {
  // Where each block of the page stands in the view, or -1.
  std::vector<int> at(kept.size(), -1);
  int n = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i]) at[i] = n++;
  }
  std::vector<Landing> out;
  out.reserve(places.size());
  for (const Landing& p : places) {
    if (!p.Shown() || size_t(p.Block) >= at.size() || at[size_t(p.Block)] < 0) {
      out.push_back(Landing{});
      continue;
    }
    // The blocks its element reaches that the view keeps.
    int reach = 0;
    for (int i = p.Block; i < p.Block + p.Blocks && size_t(i) < kept.size(); ++i)
      reach += kept[size_t(i)];
    out.push_back(Landing{at[size_t(p.Block)], p.Offset, reach});
  }
  return out;
}

void builder::inserted(size_t at) {
  shiftPlaces(places_, at);
}

std::vector<Anchor> builder::anchors(const std::vector<Landing>& article, size_t articleSize,
                                     const std::vector<Landing>& full, size_t fullSize) const {
  auto in = [](const std::vector<Landing>& places, size_t i, size_t size) {
    if (i >= places.size() || !places[i].Shown() || size_t(places[i].Block) >= size)
      return Landing{};
    Landing p = places[i];
    p.Blocks = std::min(p.Blocks, int(size) - p.Block);
    return p;
  };
  std::vector<Anchor> out;
  for (size_t i = 0; i < targets_.size(); ++i) {
    Anchor a{targets_[i].id, in(article, i, articleSize), in(full, i, fullSize), targets_[i].marks};
    if (a.Article.Shown() || a.Full.Shown()) out.push_back(std::move(a));
  }
  std::ranges::sort(out, {}, &Anchor::Id);
  return out;
}

}  // namespace page
