// The clean reading view: what the article walk leaves out of the element
// that holds the article, and the page title without the site's name.
// Private to the page module (and its tests).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "builder.h"
#include "page/html.h"

namespace page {

// A paragraph, or a div that is one in all but name: text and inline
// elements only (pages built of divs, and text broken only by br).
bool paragraphLike(const Node* n);

// Bytes of a paragraph that counts as prose.
inline constexpr int kProseMin = 60;
// A paragraph of prose: paragraph-like, kProseMin bytes or more, less than
// a quarter of them links.
bool prose(const Node* n, const TextLengths& lengths);

// Whether the element's class and id words say it is a box of other text (a
// comment thread, related stories, a newsletter box) and none says it is
// the article. On a thread (a page that is a conversation) comments and
// replies are the page's text, not boxes of other text.
bool unlikelyBox(const Node* n, bool thread = false);

// What the reading view weighs about one element's subtree.
struct Weighed {
  int paras = 0;      // paragraphs
  int prose = 0;      // bytes of paragraphs of prose (60 bytes or more, not mostly links)
  int pictures = 0;   // img elements
  int inputs = 0;     // input elements
  int commas = 0;     // outside link text
  bool keep = false;  // holds a heading, figure, quotation or code
};

// Every element's figures below a root, measured in one pass from the
// leaves up. Iterative, however deep.
class Weights {
 public:
  Weights(const Node* root, const TextLengths& lengths);
  // All zero for an element outside the root's subtree, and for the elements
  // of a line of text (a, span, em, img...), which only add to their boxes.
  [[nodiscard]] const Weighed& at(const Node* n) const;

 private:
  std::unordered_map<const Node*, Weighed> at_;
};

// Ancestors of the best-scoring element that may hold the whole article.
inline constexpr int kWidenLevels = 6;

// The element that holds the whole article when the best-scoring one holds
// only a part: the highest of its near ancestors (six levels, below body)
// with a third more prose, as long as they are not mostly links (an article
// cut into sections, each in boxes of its own).
const Node* widen(const Node* best, const TextLengths& lengths, const Weights& weights);

// What the reading view leaves out below the roots, outermost elements only:
// boxes that are not the article's text by their structure (link-dense
// lists and boxes, rows of sharing buttons, comment counts, leftovers of
// forms, scraps of a few words) or by their class and id words when they
// hold little of the article's prose. Never root itself, a paragraph, a
// heading, a figure, a quotation, code or a table of data. On a thread the
// boxes named as comments and replies are the article's text.
std::unordered_set<const Node*> notArticle(const std::vector<const Node*>& roots,
                                           const TextLengths& lengths, const Weights& weights,
                                           bool thread = false);

// The page's title without the site's name: the parts of a title split at
// " | ", " - ", " – ", " — ", " · ", " :: ", " / ", " » ", " « ", " › ",
// " ‹ ", " ~ ", " • ", " ∙ ", " ⋅ " or " ‖ " that name the site (its
// og:site_name, or its host without "www." and the top-level domain) are
// dropped from either end, as long as a part stays. A title that names no
// site is returned as it is.
std::string titleWithoutSite(std::string_view title, std::string_view siteName,
                             std::string_view host);

// Blocks searched for the article's headline (a level-1 heading).
inline constexpr size_t kHeadlineWindow = 8;
// Bytes of the longest heading that may be a headline.
inline constexpr size_t kHeadlineMax = 200;

// The headline once, never a caption: a heading among the first blocks
// longer than any headline becomes the caption it is, and later headings
// and lines that repeat the headline's words (a print header, a sticky
// bar) are dropped. Which blocks stayed, by their old places (for the
// anchors landed in them); none when no block went.
[[nodiscard]] std::vector<bool> headlineOnce(std::vector<Block>& article);

// Whether a heading is the title, or a run of its parts between separators
// or after a kicker's colon ("Breaking: Floods in the valley | Site" holds
// "Floods in the valley"), letters and digits compared without case.
bool titleHolds(std::string_view title, std::string_view heading);

}  // namespace page
