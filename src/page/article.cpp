#include "article.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "page/text.h"

namespace page {
namespace {

// Class and id words of boxes that are not an article's text.
const RE2& unlikelyPattern() {
  // Short words as whole words; long ones wherever they stand
  // ("relatedposts", "sharedaddy", "widget-area").
  static const RE2 re(
      R"(((^|[\s_-])(ad|ads|adv|byline|extra|follow|gdpr|jump|pager|rss|tags)([\s_-]|$)|advert|banner|breadcrumb|combx|comment|communit|consent|cookie|disqus|more-?stories|most-?(popular|read|viewed)|newsletter|outbrain|paginat|popular|popup|promo|recirc|recommend|related|remark|replies|share|sharing|shoutbox|sidebar|signup|skyscraper|social|sponsor|subscri|supplemental|taboola|trending|widget))");
  return re;
}

// Class and id words of the article's own boxes.
const RE2& likelyPattern() {
  static const RE2 re(
      R"((^|[\s_-])(article|body|content|entry|hentry|h-entry|main|page|post|text|blog|story)([\s_-]|$))");
  return re;
}

// Class and id words of a picture's caption or credit.
const RE2& captionPattern() {
  static const RE2 re(R"((caption|credit|figure|photo|image|wp-caption))");
  return re;
}

// A row of sharing and following buttons or a comment count, in words.
const RE2& shareRowPattern() {
  static const RE2 re(
      R"((?i)^(\W|\d|share|shares|sharing|tweet|twitter|facebook|email|e-mail|mail|print|save|saved|more|pin|pinterest|linkedin|whatsapp|reddit|telegram|copy|link|comments?|reply|replies|follow|us|on|this|article|story|page|via|messenger|flipboard|pocket|x)+$)");
  return re;
}

// Class and id words of the boxes of a conversation: a comment, a reply.
const RE2& conversationPattern() {
  static const RE2 re(R"((comment|disqus|replies|respond))");
  return re;
}

// Class and id words of boxes of other text: only the words that name whole
// boxes (a layout class such as "two-col-sidebar-right" may hold the article).
const RE2& threadPattern() {
  static const RE2 re(
      R"((comment|disqus|replies|respond|related|recommend|outbrain|taboola|newsletter|most-?(popular|read|viewed)|trending|cookie|consent|onetrust|didomi|usercentrics))");
  return re;
}

// An element's class and id words, read once for the patterns asked of
// them; class and id are matched apart (no word spans the two). The words
// are matched lower-cased (copied only when they hold a capital), as the
// patterns are written: a pattern that folds case costs twice as much to
// compile. A pattern is compiled the first time an element with words asks
// for it: most elements have none, and a page whose elements have none
// compiles none.
class Named {
 public:
  using Pattern = const RE2& (*)();
  explicit Named(const Node* n)
      : class_(lowered(Attr(n, "class"), classRoom_)), id_(lowered(Attr(n, "id"), idRoom_)) {}
  Named(const Named&) = delete;
  Named& operator=(const Named&) = delete;
  // Whether the words match the pattern.
  bool operator()(Pattern pattern) const {
    if (class_.empty() && id_.empty()) return false;
    const RE2& re = pattern();
    return (!class_.empty() && RE2::PartialMatch(class_, re)) ||
           (!id_.empty() && RE2::PartialMatch(id_, re));
  }

 private:
  static std::string_view lowered(std::string_view words, std::string& room) {
    if (std::ranges::none_of(words, [](char c) { return c >= 'A' && c <= 'Z'; })) return words;
    room = Lower(words);
    return room;
  }
  std::string classRoom_, idRoom_;  // before the views, which may point into them
  std::string_view class_, id_;
};

constexpr int kFragmentBelow = 25;   // bytes of a box that is a scrap of words
constexpr int kCommasOfProse = 10;   // commas that make a box read as text
constexpr int kShareRowBelow = 120;  // bytes of a row of sharing buttons

bool keptTag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_CODE:
      return true;
    default:
      return t == TagPicture;
  }
}

// Elements of a line of text: their weights are never asked for, only
// added to their boxes'.
bool phrasing(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_A:
    case GUMBO_TAG_SPAN:
    case GUMBO_TAG_B:
    case GUMBO_TAG_I:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_U:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_SUP:
    case GUMBO_TAG_SUB:
    case GUMBO_TAG_ABBR:
    case GUMBO_TAG_TIME:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_MARK:
    case GUMBO_TAG_Q:
    case GUMBO_TAG_CITE:
    case GUMBO_TAG_KBD:
    case GUMBO_TAG_VAR:
    case GUMBO_TAG_SAMP:
    case GUMBO_TAG_LABEL:
    case GUMBO_TAG_INPUT:
      return true;
    default:
      return false;
  }
}

// The boxes the tests below may leave out.
bool boxTag(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_ARTICLE:  // a teaser of another story, inside the article
      return true;
    default:
      return false;
  }
}

// How many times `what` stands in s; the page's whole text passes here, so
// the search is memchr's.
int count(std::string_view s, std::string_view what) {
  int n = 0;
  for (size_t i = 0; i < s.size();) {
    const void* at = std::memchr(s.data() + i, what[0], s.size() - i);
    if (at == nullptr) break;
    i = size_t(static_cast<const char*>(at) - s.data());
    if (s.substr(i).starts_with(what)) ++n;
    ++i;
  }
  return n;
}

// Commas, with the full-width comma and the ideographic one.
int commas(std::string_view s) {
  return count(s, ",") + count(s, "\xEF\xBC\x8C") + count(s, "\xE3\x80\x81");
}

// Whether a table holds data rather than the page's layout: header cells
// or a caption.
bool dataTable(const Node* table) {
  bool data = false;
  Visit(table, [&](const Node* n) {
    GumboTag t = Tag(n);
    if (t == GUMBO_TAG_TH || t == GUMBO_TAG_CAPTION || t == GUMBO_TAG_THEAD) {
      data = true;
      return Step::Stop;
    }
    return n != table && t == GUMBO_TAG_TABLE ? Step::Skip : Step::Enter;
  });
  return data;
}

}  // namespace

bool unlikelyBox(const Node* n, bool thread) {
  switch (Tag(n)) {
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_A:
      return false;
    default:
      break;
  }
  const Named named(n);
  return named(threadPattern) && !named(likelyPattern) && !(thread && named(conversationPattern));
}

bool prose(const Node* n, const TextLengths& lengths) {
  if (!paragraphLike(n)) return false;
  const int text = lengths.text(n);
  return text >= kProseMin && lengths.links(n) * 4 < text;
}

bool paragraphLike(const Node* n) {
  const GumboTag tag = Tag(n);
  if (tag == GUMBO_TAG_P) return true;
  if (tag != GUMBO_TAG_DIV) return false;
  return std::ranges::none_of(Children(n), [](const Node* c) {
    return IsElement(c) && Tag(c) != GUMBO_TAG_BR && isBlockElement(Tag(c));
  });
}

Weights::Weights(const Node* root, const TextLengths& lengths) {
  at_.reserve(size_t(lengths.size()) / 2);  // about half the nodes are elements
  struct Open {
    const Node* node;
    size_t next = 0;
    Weighed w;
  };
  std::vector<Open> stack{Open{root, 0, {}}};
  while (!stack.empty()) {
    Open& top = stack.back();
    auto kids = Children(top.node);
    if (top.next < kids.size()) {
      const Node* child = kids[top.next++];
      if (IsText(child)) {
        top.w.commas += commas(TextOf(child));
      } else if (IsElement(child) && !isSkipElement(Tag(child))) {
        stack.push_back(Open{child, 0, {}});
      }
      continue;
    }
    Open done = std::move(stack.back());
    stack.pop_back();
    const GumboTag tag = Tag(done.node);
    Weighed& w = done.w;
    if (paragraphLike(done.node)) {
      ++w.paras;
      // prose(), without asking paragraphLike again
      const int text = lengths.text(done.node);
      if (text >= kProseMin && lengths.links(done.node) * 4 < text) w.prose += text;
    }
    if (tag == GUMBO_TAG_IMG) ++w.pictures;
    if (tag == GUMBO_TAG_INPUT) ++w.inputs;
    if (keptTag(tag)) w.keep = true;
    if (!phrasing(tag)) at_[done.node] = w;
    if (!stack.empty()) {
      Weighed& up = stack.back().w;
      up.paras += w.paras;
      up.prose += w.prose;
      up.pictures += w.pictures;
      up.inputs += w.inputs;
      if (tag != GUMBO_TAG_A) up.commas += w.commas;  // the commas of link text are no prose
      up.keep = up.keep || w.keep;
    }
  }
}

const Weighed& Weights::at(const Node* n) const {
  static const Weighed none;
  auto it = at_.find(n);
  return it == at_.end() ? none : it->second;
}

namespace {

class Cleaner {
 public:
  Cleaner(const std::vector<const Node*>& roots, const TextLengths& lengths, const Weights& weights,
          bool thread)
      : lengths_(lengths), weights_(weights), thread_(thread) {
    for (const Node* root : roots) rootProse_ += weights.at(root).prose;
  }

  bool leaveOut(const Node* n) const {
    const GumboTag tag = Tag(n);
    if (!boxTag(tag)) return false;
    const Weighed& w = weights_.at(n);
    const int text = lengths_.text(n), links = lengths_.links(n);
    if (text == 0) return false;  // pictures alone stay
    const Named named(n);
    const bool unlikely = named(unlikelyPattern) && !(thread_ && named(conversationPattern));
    const bool likely = named(likelyPattern);
    if (tag == GUMBO_TAG_TABLE && dataTable(n)) return false;
    // By its words: a box that says it is not the article and holds at most
    // a small share of the article's prose.
    if (unlikely && !likely && w.prose * 4 <= rootProse_) return true;
    if (w.keep && w.prose > 0) return false;
    if (named(captionPattern)) return false;
    // By its structure: mostly links, without prose. A list of links in
    // the text (its sources, "see also") is the text's own.
    const bool list = tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL || tag == GUMBO_TAG_DL;
    if (w.commas < kCommasOfProse && !list) {
      if (links * 2 > text) return true;
      if (links * 5 > text && w.prose == 0 && !likely) return true;
    }
    if (w.prose > 0 || w.keep) return false;
    // Leftovers of forms, and scraps of a few words without pictures.
    if (w.inputs > 0 && w.inputs * 3 > w.paras) return true;
    if (text < kFragmentBelow && w.pictures == 0) return true;
    // A row of sharing buttons or a comment count.
    if (text < kShareRowBelow && RE2::FullMatch(Collapse(plainText(n)), shareRowPattern()))
      return true;
    return false;
  }

 private:
  const TextLengths& lengths_;
  const Weights& weights_;
  bool thread_;  // the article is a conversation: its comments are its text
  int rootProse_ = 0;
};

// Letters and digits only, lower-cased: how names are compared.
std::string squeeze(std::string_view s) {
  std::string out;
  for (unsigned char c : Lower(s)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80) out += char(c);
  }
  return out;
}

// The parts of a title between separators, as views of it, trimmed; with
// colon, ": " separates too.
std::vector<std::string_view> titleParts(std::string_view title, bool colon) {
  static constexpr std::string_view kSeparators[] = {
      " | ",      " - ",      " \u2013 ", " \u2014 ", " \u00B7 ", " :: ",
      " / ",      " \u00BB ", " \u00AB ", " \u203A ", " \u2039 ", " ~ ",
      " \u2022 ", " \u2219 ", " \u22C5 ", " \u2016 "};
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t i = 0; i < title.size(); ++i) {
    std::string_view rest = title.substr(i);
    size_t len = 0;
    for (std::string_view sep : kSeparators) {
      if (rest.starts_with(sep)) len = sep.size();
    }
    if (len == 0 && colon && rest.starts_with(": ")) len = 2;
    if (len == 0) continue;
    parts.push_back(Trim(title.substr(from, i - from)));
    from = i + len;
    i = from - 1;
  }
  parts.push_back(Trim(title.substr(from)));
  return parts;
}

int wordCount(std::string_view s) {
  int n = 0;
  bool in = false;
  for (char c : s) {
    bool space = c == ' ';
    if (!space && !in) ++n;
    in = !space;
  }
  return n;
}

}  // namespace

const Node* widen(const Node* best, const TextLengths& lengths, const Weights& weights) {
  const Node* chosen = best;
  int level = 0;
  for (const Node* up = best->parent; up != nullptr && IsElement(up) && level < kWidenLevels;
       up = up->parent, ++level) {
    const GumboTag tag = Tag(up);
    if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML) break;
    if (lengths.links(up) * 4 > lengths.text(up)) break;  // the page's chrome
    if (int64_t(weights.at(up).prose) * 3 < int64_t(weights.at(chosen).prose) * 4) continue;
    // The rest of the article stands in boxes like the best one's.
    bool alike = false;
    Visit(up, [&](const Node* n) {
      if (n == chosen || !IsElement(n)) return Step::Skip;
      if (Tag(n) == Tag(best) && Attr(n, "class") == Attr(best, "class") &&
          weights.at(n).prose >= kProseMin) {
        alike = true;
        return Step::Stop;
      }
      return Step::Enter;
    });
    if (alike) chosen = up;
  }
  return chosen;
}

namespace {

// A promotion's label ("Related:", "READ MORE:") that opens a paragraph:
// its length in bytes with the colon, or 0.
size_t promoLabel(std::string_view text) {
  static constexpr std::string_view kLabels[] = {
      "related articles", "related stories", "related coverage",   "related content",
      "related reading",  "related",         "read more",          "read also",
      "also read",        "read next",       "more on this story", "recommended"};
  const std::string lower = Lower(text.substr(0, 24));
  for (std::string_view label : kLabels) {
    if (!std::string_view(lower).starts_with(label)) continue;
    size_t at = label.size();
    while (at < text.size() && text[at] == ' ') ++at;
    if (at < text.size() && text[at] == ':') return at + 1;
    return at == text.size() ? at : 0;  // the label alone
  }
  return 0;
}

constexpr int kPromoBelow = 400;  // bytes of a promotion's paragraph

}  // namespace

std::unordered_set<const Node*> notArticle(const std::vector<const Node*>& roots,
                                           const TextLengths& lengths, const Weights& weights,
                                           bool thread) {
  std::unordered_set<const Node*> out;
  const Cleaner cleaner(roots, lengths, weights, thread);
  // The boxes around the article's first and last paragraphs of prose stay
  // (an opening or an ending is never lost); those in boxes that name
  // themselves something else are not the article's.
  const Node *first = nullptr, *last = nullptr;
  for (const Node* root : roots) {
    Visit(root, [&](const Node* n) {
      if (!IsElement(n) || isSkipElement(Tag(n))) return Step::Skip;
      if (n != root) {
        const Named named(n);
        if (named(unlikelyPattern) && !named(likelyPattern) &&
            !(thread && named(conversationPattern)))
          return Step::Skip;
      }
      if (!paragraphLike(n)) return Step::Enter;
      if (prose(n, lengths)) {
        if (first == nullptr) first = n;
        last = n;
      }
      return Step::Skip;
    });
  }
  std::unordered_set<const Node*> ends;
  for (const Node* end : {first, last}) {
    for (const Node* up = end; up != nullptr && ends.insert(up).second; up = up->parent) {
      if (std::ranges::find(roots, up) != roots.end()) break;
    }
  }
  // A promotion's paragraph: its label with links ("Related: <a>...</a>"),
  // or its label alone with the box of links after it.
  auto promotion = [&](const Node* n) {
    if (!paragraphLike(n) || lengths.text(n) >= kPromoBelow) return false;
    const std::string text = Collapse(plainText(n));
    const size_t label = promoLabel(text);
    if (label == 0) return false;
    if (label == text.size()) {
      const auto siblings = Children(n->parent);
      for (size_t i = n->index_within_parent + 1; i < siblings.size(); ++i) {
        const Node* next = siblings[i];
        if (!IsElement(next)) continue;
        if (lengths.links(next) * 2 > lengths.text(next)) out.insert(next);
        break;
      }
      return true;
    }
    return size_t(lengths.links(n)) * 2 >= text.size() - label;
  };
  for (const Node* root : roots)
    Visit(root, [&](const Node* n) {
      if (!IsElement(n)) return Step::Skip;
      if (isSkipElement(Tag(n))) return Step::Skip;
      if (n != root && out.contains(n)) return Step::Skip;
      // A box that holds all of its root's text is the article, however short.
      if (n != root && !ends.contains(n) && lengths.text(n) < lengths.text(root) &&
          (promotion(n) || cleaner.leaveOut(n))) {
        out.insert(n);
        return Step::Skip;
      }
      // A table that stays is kept whole: its cells are its own business.
      return Tag(n) == GUMBO_TAG_TABLE && n != root ? Step::Skip : Step::Enter;
    });
  return out;
}

std::vector<bool> headlineOnce(std::vector<Block>& article) {
  // A caption set as a heading (a slideshow's) is no headline: its words
  // read as the caption they are.
  for (size_t i = 0; i < article.size() && i < kHeadlineWindow; ++i) {
    if (article[i].Kind == KindHeading && article[i].Text.size() > kHeadlineMax) {
      article[i].Kind = KindCaption;
      article[i].Level = 0;
    }
  }
  size_t at = 0;
  while (at < article.size() && at < kHeadlineWindow &&
         !(article[at].Kind == KindHeading && article[at].Level == 1))
    ++at;
  if (at == article.size() || at == kHeadlineWindow) return {};
  const std::string headline = squeeze(article[at].Text);
  if (headline.empty()) return {};
  const size_t bytes = article[at].Text.size();
  // A heading, or a line of a sticky bar or print header, of the same words.
  size_t kept = 0;
  std::vector<bool> stays(article.size(), true);
  for (size_t i = 0; i < article.size(); ++i) {
    const Block& b = article[i];
    const bool again = i != at && (b.Kind == KindHeading || b.Kind == KindPara) &&
                       b.Text.size() <= 2 * bytes && squeeze(b.Text) == headline;
    if (!again) {
      if (kept != i) article[kept] = std::move(article[i]);
      ++kept;
    }
    stays[i] = !again;
  }
  if (kept == article.size()) return {};
  article.resize(kept);
  return stays;
}

bool titleHolds(std::string_view title, std::string_view heading) {
  const std::string h = squeeze(heading);
  if (h.empty()) return false;
  // Runs of whole parts, a kicker's colon counting as a separator.
  const std::vector<std::string_view> parts = titleParts(title, true);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string run;
    for (size_t k = i; k < parts.size() && run.size() < h.size(); ++k) {
      run += squeeze(parts[k]);
      if (run == h) return true;
    }
  }
  return false;
}

std::string titleWithoutSite(std::string_view title, std::string_view siteName,
                             std::string_view host) {
  const std::vector<std::string_view> parts = titleParts(title, false);
  if (std::ranges::any_of(parts, [](std::string_view p) { return p.empty(); })) {
    return std::string(title);
  }
  if (parts.size() < 2) return std::string(title);
  // The host's own name: "www.theguardian.com" gives "theguardian".
  std::string_view h = host;
  if (h.starts_with("www.")) h.remove_prefix(4);
  std::string label(h.substr(0, h.find('.')));
  // A site name written as a domain ("Factorio.com") names the site by its first label too.
  const std::string site = squeeze(siteName), name = squeeze(label), whole = squeeze(h),
                    siteLabel = squeeze(siteName.substr(0, siteName.find('.')));
  auto names = [&](std::string_view part) {
    const std::string s = squeeze(part);
    return !s.empty() &&
           (s == site || s == siteLabel || (name.size() >= 3 && s == name) || s == whole);
  };
  size_t first = 0, last = parts.size();  // the parts kept: [first, last)
  bool dropped = false;
  if (names(parts[last - 1])) {
    --last, dropped = true;
    // Sections between the headline and the site's name: short parts next
    // to it, each shorter than the part at the far end.
    while (last - first > 1 && wordCount(parts[last - 1]) <= 4 &&
           wordCount(parts[last - 1]) < wordCount(parts[first]))
      --last;
  } else if (names(parts[first])) {
    ++first, dropped = true;
    while (last - first > 1 && wordCount(parts[first]) <= 4 &&
           wordCount(parts[first]) < wordCount(parts[last - 1]))
      ++first;
  }
  if (!dropped) return std::string(title);
  // The kept parts as the title wrote them.
  const size_t from = size_t(parts[first].data() - title.data());
  const size_t to = size_t(parts[last - 1].data() - title.data()) + parts[last - 1].size();
  return std::string(title.substr(from, to - from));
}

}  // namespace page
