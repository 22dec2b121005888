#include "page/reduce.h"

#include <re2/re2.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "article.h"
#include "builder.h"
#include "page/charset.h"
#include "page/text.h"
#include "page/url.h"

namespace page {
namespace {

constexpr int kMenusMovedFrom = 200;           // bytes of page text without the menus
constexpr int kHiddenRetryBelow = 200;         // bytes of text in the whole-page view
constexpr int kArticleMin = 700;               // bytes of text in the article walk
constexpr int kShortArticleMin = 300;          // the same, when the choice is plain
constexpr int kArticlePreferred = 700;         // points of the best article element
constexpr int kParagraphMin = 60;              // bytes of a scoring paragraph
constexpr int kScoreLevels = 4;                // ancestors that receive a paragraph's points
constexpr int kSiblingMin = 10;                // points of a sibling that continues the article
constexpr int kStructuredBelow = 1500;         // bytes of whole-page text
constexpr int kStructuredBodyMin = 700;        // bytes of a JSON-LD article body
constexpr size_t kLeadingPictures = 6;         // blocks searched for a leading picture
constexpr size_t kTitleWindow = 4;             // blocks searched for a level-1 heading
constexpr int kArticleShare = 7;               // the least share of the page's prose
constexpr int kArticleShareOf = 10;            // an article holds (7 in 10)
constexpr int64_t kThreadOutsideBelow = 1400;  // bytes of prose outside comments on a thread
constexpr int64_t kThreadShare = 7;            // times that the comments hold
constexpr int64_t kThreadTextShare = 3;        // a thread's prose: a third of the page's text
constexpr int kThreadLevels = 12;              // ancestors searched for all of a thread
constexpr size_t kThreadPosts = 3;             // article elements alike that make a thread
constexpr std::string_view kSiteMenus = "Site menus";

std::string ampLink(const Node* doc, const std::optional<Url>& base) {
  std::string found;
  Visit(doc, [&](const Node* n) {
    GumboTag tag = Tag(n);
    if (tag == GUMBO_TAG_LINK && Lower(Attr(n, "rel")) == "amphtml" && base) {
      if (auto u = base->Resolve(Attr(n, "href")); u && u->IsHttp()) {
        found = u->Text();
        return Step::Stop;
      }
    }
    return tag == GUMBO_TAG_BODY ? Step::Skip : Step::Enter;
  });
  return found;
}

// The feeds named by link elements outside body, as browsers and feed
// readers find them: rel holds the token "alternate", type is one of the
// feed types (parameters and case aside), href resolves to a web address.
std::vector<FeedLink> feedLinks(const Node* doc, const std::optional<Url>& base) {
  static constexpr std::string_view kTypes[] = {"application/rss+xml", "application/atom+xml",
                                                "application/feed+json"};
  // A page names a few; a hostile one could name thousands.
  constexpr size_t kMaxFeeds = 16;
  std::vector<FeedLink> found;
  if (!base) return found;
  Visit(doc, [&](const Node* n) {
    GumboTag tag = Tag(n);
    if (tag == GUMBO_TAG_BODY) return Step::Skip;
    if (tag != GUMBO_TAG_LINK) return Step::Enter;
    bool alternate = false;
    ForEachWord(Lower(Attr(n, "rel")), [&](std::string_view w) { alternate |= w == "alternate"; });
    std::string type = Lower(Trim(Attr(n, "type").substr(0, Attr(n, "type").find(';'))));
    if (!alternate || std::ranges::find(kTypes, type) == std::end(kTypes)) return Step::Skip;
    auto u = base->Resolve(Attr(n, "href"));
    if (!u || !u->IsHttp() || Attr(n, "href").empty()) return Step::Skip;
    if (std::ranges::any_of(found, [&](const FeedLink& f) { return f.URL == u->Text(); })) {
      return Step::Skip;
    }
    found.push_back({u->Text(), Collapse(Attr(n, "title")), std::move(type)});
    return found.size() < kMaxFeeds ? Step::Skip : Step::Stop;
  });
  return found;
}

// The content of the document's meta elements outside body, by property and
// by name; the first non-empty content for a key wins.
class Meta {
 public:
  explicit Meta(const Node* doc) {
    Visit(doc, [&](const Node* n) {
      GumboTag tag = Tag(n);
      if (tag == GUMBO_TAG_META) {
        for (const char* a : {"property", "name"}) {
          std::string_view key = Attr(n, a);
          if (key.empty()) continue;
          std::string& value = values_[std::string(key)];
          if (value.empty()) value = Attr(n, "content");
        }
      }
      return tag == GUMBO_TAG_BODY ? Step::Skip : Step::Enter;
    });
  }

  // The first key with a value, its white space collapsed; empty when none.
  std::string get(std::initializer_list<std::string_view> keys) const {
    for (auto key : keys) {
      auto it = values_.find(std::string(key));
      if (it != values_.end() && !it->second.empty()) return Collapse(it->second);
    }
    return {};
  }

 private:
  std::unordered_map<std::string, std::string> values_;
};

// The site's name its pages give: the first og:site_name or
// application-name meta anywhere in the document (a stray text in the head
// moves the rest of the head into the body).
std::string siteName(const Node* doc) {
  std::string found;
  Visit(doc, [&](const Node* n) {
    if (Tag(n) != GUMBO_TAG_META) return Step::Enter;
    const std::string_view key =
        Attr(n, "property").empty() ? Attr(n, "name") : Attr(n, "property");
    if (key == "og:site_name" || key == "application-name") found = Collapse(Attr(n, "content"));
    return found.empty() ? Step::Skip : Step::Stop;
  });
  return found;
}

struct Structured {
  std::string headline;
  std::string body;
};

// \uD83D without its pair (or a low half alone) is legal JSON text that the
// parser refuses: browsers read it as U+FFFD, and so do we, rather than lose
// the whole script. Only escapes inside strings are touched.
std::string mendLoneSurrogates(std::string text) {
  auto escapeAt = [&](size_t i) -> int {  // the code of a \uXXXX at i, or -1
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    int code = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
      char c = text[k];
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    return code;
  };
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      inString = !inString;
    } else if (inString && text[i] == '\\') {
      int code = escapeAt(i);
      if (code < 0xD800 || code > 0xDFFF) {
        ++i;  // the escaped character, whatever it is
        continue;
      }
      int next = escapeAt(i + 6);
      if (code <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
        i += 11;  // a proper pair
        continue;
      }
      text.replace(i + 2, 4, "FFFD");
      i += 5;
    }
  }
  return text;
}

// The longest "articleBody" of the document's JSON-LD scripts, with the
// "headline" of the same object.
Structured structured(const Node* doc) {
  Structured best;
  Visit(doc, [&](const Node* n) {
    if (Tag(n) != GUMBO_TAG_SCRIPT) return Step::Enter;
    if (Lower(Attr(n, "type")).find("ld+json") == std::string::npos) return Step::Skip;
    std::string data;
    for (const Node* c : Children(n)) data += TextOf(c);
    auto json = nlohmann::json::parse(mendLoneSurrogates(std::move(data)), nullptr,
                                      /*allow_exceptions=*/false);
    if (json.is_discarded()) return Step::Skip;
    // Depth-first in order, with a stack of our own: the nesting is the page's choice.
    std::vector<const nlohmann::json*> stack{&json};
    while (!stack.empty()) {
      const nlohmann::json* v = stack.back();
      stack.pop_back();
      if (v->is_object()) {
        auto body = v->find("articleBody");
        if (body != v->end() && body->is_string() &&
            body->get_ref<const std::string&>().size() > best.body.size()) {
          best.body = body->get_ref<const std::string&>();
          auto headline = v->find("headline");
          best.headline = headline != v->end() && headline->is_string()
                              ? headline->get_ref<const std::string&>()
                              : std::string();
        }
      }
      if (v->is_object() || v->is_array()) {
        size_t first = stack.size();
        for (const auto& member : *v) stack.push_back(&member);
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
      }
    }
    return Step::Skip;
  });
  best.headline = DecodeEntities(best.headline);
  best.body = DecodeEntities(best.body);
  return best;
}

// The chosen element and the siblings that continue the article: a sibling
// that scores a fifth of the element's points (or a tenth when it shares
// the element's class), and a paragraph of prose. Boxes of the page's
// chrome are no continuation.
template <typename ScoreOf>
std::vector<const Node*> withSiblings(const Node* best, int bestScore, const ScoreOf& scoreOf,
                                      const TextLengths& lengths) {
  const Node* parent = best->parent;
  if (parent == nullptr || !IsElement(parent)) return {best};
  const std::string_view cls = Attr(best, "class");
  const int threshold = std::max(kSiblingMin, bestScore / 5);
  std::vector<const Node*> roots;
  for (const Node* sib : Children(parent)) {
    if (sib == best) {
      roots.push_back(sib);
      continue;
    }
    if (!IsElement(sib)) continue;
    if (isSkipElement(Tag(sib)) || isChrome(sib, lengths) || hidden(sib)) continue;
    const int s = scoreOf(sib);
    if (s >= threshold || (!cls.empty() && Attr(sib, "class") == cls && s * 10 >= bestScore)) {
      roots.push_back(sib);
      continue;
    }
    if (prose(sib, lengths)) roots.push_back(sib);
  }
  return roots;
}

// Bytes of the blocks' paragraphs of prose: kProseMin bytes or more, less
// than a quarter of them links.
int64_t proseOf(std::span<const Block> blocks) {
  int64_t n = 0;
  for (const Block& b : blocks) {
    if (b.Kind != KindPara || b.Text.size() < size_t(kProseMin)) continue;
    int64_t links = 0;
    for (const Range& r : b.Links) links += r.End - r.Start;
    if (links * 4 < int64_t(b.Text.size())) n += int64_t(b.Text.size());
  }
  return n;
}

// Calls f with each paragraph (paragraphLike) below root outside the
// page's chrome and boxes of other text (comments, related stories; on a
// thread, comments are its text).
// Skipped, when given, is called with each box of other text passed over.
template <typename F, typename S = void (*)(const Node*)>
void forEachParagraph(
    const Node* root, const TextLengths& lengths, bool thread, F&& f,
    S&& skipped = [](const Node*) {}) {
  Visit(root, [&](const Node* n) {
    if (!IsElement(n)) return Step::Enter;
    GumboTag tag = Tag(n);
    if (isSkipElement(tag) || isChrome(n, lengths)) return Step::Skip;
    if (unlikelyBox(n, thread)) {
      skipped(n);
      return Step::Skip;
    }
    if (!paragraphLike(n)) return Step::Enter;
    f(n);
    return Step::Skip;
  });
}

// Bytes of the paragraphs of prose forEachParagraph finds below root.
int64_t proseBelow(const Node* root, const TextLengths& lengths, bool thread) {
  int64_t n = 0;
  forEachParagraph(root, lengths, thread, [&](const Node* p) {
    if (prose(p, lengths)) n += lengths.text(p);
  });
  return n;
}

// The first word of a class attribute: the posts of a thread may add
// others (a moderator's, a highlighted one).
std::string_view firstWord(std::string_view cls) {
  std::string_view first;
  ForEachWord(cls, [&](std::string_view w) {
    if (first.empty()) first = w;
  });
  return first;
}

// The posts of a thread below root: its outermost article elements whose
// class starts with the word given, when they hold the share of its prose
// an article holds; none when they do not.
std::vector<const Node*> postsOf(const Node* root, std::string_view cls, const TextLengths& lengths,
                                 bool thread) {
  std::vector<const Node*> each;
  Visit(root, [&](const Node* n) {
    if (!IsElement(n) || isSkipElement(Tag(n)) || hidden(n)) return Step::Skip;
    if (Tag(n) != GUMBO_TAG_ARTICLE || firstWord(Attr(n, "class")) != cls) return Step::Enter;
    each.push_back(n);
    return Step::Skip;
  });
  int64_t inPosts = 0;
  for (const Node* post : each) inPosts += proseBelow(post, lengths, thread);
  if (inPosts * kArticleShareOf < proseBelow(root, lengths, thread) * kArticleShare) return {};
  return each;
}

// The elements that hold the article, in document order: the element that
// scores best by the text of the paragraphs it holds (a well-scored article
// element preferred), with those of its siblings that continue it. Empty
// when no paragraph scored. pageProse is the page's prose, as proseBelow
// counts it. A page whose prose stands almost all in boxes named as
// comments or replies is a thread (a forum's, a discussion's): its
// comments are its text, and thread says so.
std::vector<const Node*> pickArticle(const Node* root, const TextLengths& lengths,
                                     std::optional<Weights>& weights, int64_t& pageProse,
                                     bool& thread, bool& posts) {
  posts = false;
  std::unordered_map<const Node*, int> score;
  // The boxes of a conversation the first scoring passes over.
  std::vector<const Node*> conversations;
  auto scorePage = [&](bool inThreads) {
    score.clear();
    pageProse = 0;
    forEachParagraph(
        root, lengths, inThreads,
        [&](const Node* n) {
          if (prose(n, lengths)) pageProse += lengths.text(n);
          if (int add = lengths.text(n); add >= kParagraphMin) {
            const Node* up = n->parent;
            for (int level = 0; level < kScoreLevels && up != nullptr; ++level, up = up->parent) {
              score[up] += add;
              add = add * 3 / 4;
            }
          }
        },
        [&](const Node* box) {
          if (!inThreads && !unlikelyBox(box, true)) conversations.push_back(box);
        });
  };
  scorePage(false);
  thread = false;
  if (const int64_t outside = pageProse; outside < kThreadOutsideBelow && !conversations.empty()) {
    int64_t all = outside;
    for (const Node* box : conversations) all += proseBelow(box, lengths, true);
    thread = all >= kArticleMin && all >= kThreadShare * outside &&
             all * kThreadTextShare >= lengths.text(root);
    if (thread) scorePage(true);
  }
  if (score.empty()) return {};

  // An element's points, less the share of its text that is links: a box
  // of link lists around a few paragraphs is not the article.
  auto scoreOf = [&](const Node* n) {
    auto it = score.find(n);
    if (it == score.end()) return 0;
    const int64_t text = lengths.text(n), links = std::min<int64_t>(lengths.links(n), text);
    return text == 0 ? it->second : int(int64_t(it->second) * (text - links) / text);
  };
  // Candidates in document order, the first of equal scores winning: the
  // ancestors of the root (which may hold points too), then its subtree.
  const Node* best = nullptr;
  int bestScore = 0;
  auto consider = [&](const Node* n) {
    if (int s = scoreOf(n); IsElement(n) && s > bestScore) {
      best = n;
      bestScore = s;
    }
  };
  std::vector<const Node*> above;
  for (const Node* up = root->parent; up != nullptr; up = up->parent) above.push_back(up);
  for (auto it = above.rbegin(); it != above.rend(); ++it) consider(*it);
  const Node* article = nullptr;
  int articleScore = 0;
  // Article elements by the first word of their class: a thread's posts.
  std::unordered_map<std::string_view, int> articleClasses;
  Visit(root, [&](const Node* n) {
    consider(n);
    if (Tag(n) == GUMBO_TAG_ARTICLE) {
      ++articleClasses[firstWord(Attr(n, "class"))];
      if (int s = scoreOf(n); s > articleScore) {
        article = n;
        articleScore = s;
      }
    }
    return Step::Enter;
  });
  auto mostArticles = [](const std::unordered_map<std::string_view, int>& classes) {
    const auto most = std::ranges::max_element(
        classes, [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == classes.end() ? std::pair<std::string_view, int>{}
                                 : std::pair<std::string_view, int>{most->first, most->second};
  };
  if (article != nullptr && articleScore >= kArticlePreferred && bestScore <= 2 * articleScore) {
    best = article;
    bestScore = articleScore;
  }
  if (best == nullptr) return {};
  if (thread) {
    // A thread is all its posts: the nearest element around the best one
    // that holds two thirds of the thread's prose.
    // The prose below each of the best one's near ancestors, in one walk.
    std::vector<const Node*> chain{best};
    while (chain.size() <= size_t(kThreadLevels) && chain.back()->parent != nullptr &&
           IsElement(chain.back()->parent) && Tag(chain.back()) != GUMBO_TAG_BODY)
      chain.push_back(chain.back()->parent);
    std::vector<int64_t> held(chain.size(), 0);
    forEachParagraph(root, lengths, true, [&](const Node* p) {
      if (!prose(p, lengths)) return;
      for (const Node* up = p->parent; up != nullptr; up = up->parent) {
        if (const auto at = std::ranges::find(chain, up); at != chain.end()) {
          for (auto k = size_t(at - chain.begin()); k < chain.size(); ++k)
            held[k] += lengths.text(p);
          return;
        }
      }
    });
    size_t level = 0;
    while (level + 1 < chain.size() && held[level] * 3 < pageProse * 2) ++level;
    const Node* all = chain[level];
    weights.emplace(all->parent != nullptr ? all->parent : all, lengths);
    // Posts marked as article elements of one class are read one by one.
    std::unordered_map<std::string_view, int> classes;
    Visit(all, [&](const Node* n) {
      if (!IsElement(n) || isSkipElement(Tag(n))) return Step::Skip;
      if (Tag(n) != GUMBO_TAG_ARTICLE) return Step::Enter;
      ++classes[firstWord(Attr(n, "class"))];
      return Step::Skip;
    });
    if (const auto [word, count] = mostArticles(classes); size_t(count) >= kThreadPosts) {
      std::vector<const Node*> each = postsOf(all, word, lengths, true);
      if (each.size() >= kThreadPosts) {
        posts = true;
        return each;
      }
    }
    return {all};
  }
  // The figures the choice and the article walk weigh, measured only where
  // they may look: from the parent of the highest ancestor widen may take.
  const Node* top = best;
  for (int i = 0; i <= kWidenLevels && top->parent != nullptr; ++i) top = top->parent;
  weights.emplace(top, lengths);
  std::vector<const Node*> roots =
      withSiblings(widen(best, lengths, *weights), bestScore, scoreOf, lengths);
  // The posts of a thread, each its own article element of one class (as
  // forums mark them): they are read one by one when they hold the share
  // of the prose an article holds, of the page when the elements chosen do
  // not hold it, or of the element chosen around the best one of them.
  const auto [word, count] = mostArticles(articleClasses);
  if (size_t(count) < kThreadPosts) return roots;
  int64_t chosen = 0;
  for (const Node* r : roots) chosen += proseBelow(r, lengths, false);
  const bool small = chosen * kArticleShareOf < pageProse * kArticleShare;
  const bool among = Tag(best) == GUMBO_TAG_ARTICLE && roots.size() == 1;
  if (!small && !among) return roots;
  const Node* scope = small ? root : roots.front();
  std::vector<const Node*> each =
      postsOf(scope, small ? word : firstWord(Attr(best, "class")), lengths, false);
  if (each.size() < kThreadPosts) return roots;
  if (scope == root) weights.emplace(root, lengths);
  posts = true;
  return each;
}

// The line that heads a post: its author's name (the first element named
// as an author or user with a short text) and its date (the first time
// element's words), from the box that holds the post and no other, outside
// the post's text. Empty when the page gives neither.
std::string postHead(const Node* post, const Node* box) {
  static const RE2 authorWords(R"((author|username|user-name|poster))");
  constexpr size_t kNameMax = 40;
  auto shortText = [&](std::string s) { return s.size() <= kNameMax ? s : std::string(); };
  // The author the page names in data around the post (data-author), else
  // in the first element whose words name an author: the name its data
  // gives (schema.org's author and its name), or the shortest text of the
  // elements so named inside it.
  std::string author, date;
  for (const Node* up = post; author.empty(); up = up->parent) {
    author = shortText(Collapse(Attr(up, "data-author")));
    if (up == box || up->parent == nullptr) break;
  }
  const bool given = !author.empty();
  const Node* named = nullptr;
  bool fromData = false;
  auto inside = [](const Node* n, const Node* outer) {
    for (; n != nullptr; n = n->parent)
      if (n == outer) return true;
    return false;
  };
  Visit(box, [&](const Node* n) {
    if ((n == post && n != box) || !IsElement(n) || isSkipElement(Tag(n))) return Step::Skip;
    if (date.empty() && Tag(n) == GUMBO_TAG_TIME) {
      date = Collapse(plainText(n));
      return Step::Skip;
    }
    if (given || fromData || (named != nullptr && !inside(n, named))) return Step::Enter;
    if (named != nullptr && Lower(Attr(n, "itemprop")) == "name") {
      std::string name =
          shortText(Collapse(Tag(n) == GUMBO_TAG_META ? Attr(n, "content") : plainText(n)));
      if (!name.empty()) {
        author = std::move(name);
        fromData = true;
        return Step::Skip;
      }
    }
    if (Attr(n, "class").empty() && Attr(n, "id").empty() && Attr(n, "itemprop").empty())
      return Step::Enter;
    if (RE2::PartialMatch(classAndId(n) + " " + Lower(Attr(n, "itemprop")), authorWords)) {
      if (named == nullptr) named = n;
      std::string name = shortText(Collapse(plainText(n)));
      if (!name.empty() && (author.empty() || name.size() < author.size())) author = name;
    }
    return Step::Enter;
  });
  if (author.empty() || date.empty()) return author + date;
  return author + " \u00B7 " + date;
}

// For each post, the highest element around it that holds no other post
// (the box of its author's line and its date), the post itself at least.
std::vector<const Node*> postBoxes(const std::vector<const Node*>& posts) {
  std::unordered_map<const Node*, int> held;  // posts below each element
  for (const Node* post : posts)
    for (const Node* up = post->parent; up != nullptr; up = up->parent) ++held[up];
  std::vector<const Node*> boxes;
  for (const Node* post : posts) {
    const Node* box = post;
    while (box->parent != nullptr && IsElement(box->parent) && held[box->parent] == 1)
      box = box->parent;
    boxes.push_back(box);
  }
  return boxes;
}

// The outermost menu elements below n, in document order.
std::vector<const Node*> collectMenus(const Node* n, bool insideArticle,
                                      const TextLengths& lengths) {
  std::vector<const Node*> menus;
  std::vector<std::pair<const Node*, bool>> stack;  // a child and the flag it is tested with
  auto pushChildren = [&](const Node* parent, bool flag) {
    auto kids = Children(parent);
    for (size_t i = kids.size(); i-- > 0;) stack.emplace_back(kids[i], flag);
  };
  pushChildren(n, insideArticle);
  while (!stack.empty()) {
    auto [child, flag] = stack.back();
    stack.pop_back();
    if (!IsElement(child) || isSkipElement(Tag(child))) continue;
    if (isMenu(child, flag, lengths)) {
      menus.push_back(child);
    } else {
      pushChildren(child, flag || Tag(child) == GUMBO_TAG_ARTICLE);
    }
  }
  return menus;
}

// The page's main element (main, or role=main) when it holds half the
// text of root; root when there is none.
const Node* mainOf(const Node* root, const TextLengths& lengths) {
  const Node* found = nullptr;
  Visit(root, [&](const Node* n) {
    if (!IsElement(n)) return Step::Enter;
    if (Tag(n) == GUMBO_TAG_MAIN || Lower(Attr(n, "role")) == "main") {
      found = n;
      return Step::Stop;
    }
    return isSkipElement(Tag(n)) ? Step::Skip : Step::Enter;
  });
  return found != nullptr && lengths.text(found) * 2 >= lengths.text(root) ? found : root;
}

// The absolute address a meta refresh in the document's head points to, or empty.
std::string metaRefresh(const Node* document, std::string_view address) {
  auto base = Url::Parse(address);
  std::string found;
  Visit(document, [&](const Node* n) {
    GumboTag tag = Tag(n);
    if (tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_NOSCRIPT) return Step::Skip;
    if (tag != GUMBO_TAG_META || Lower(Attr(n, "http-equiv")) != "refresh") {
      return Step::Enter;
    }
    // Compiled by the first page that has a refresh, not by every page.
    static const RE2 pattern(R"re((?i)^\s*\d+\s*;\s*url\s*=\s*['"]?([^'"]+))re");
    std::string target;
    if (base && RE2::PartialMatch(Attr(n, "content"), pattern, &target)) {
      if (auto u = base->Resolve(Trim(target))) {
        found = u->Text();
        return Step::Stop;
      }
    }
    return Step::Enter;
  });
  return found;
}

// The language tag of the root element: letters, digits and hyphens, as
// a tag is written; anything else is not a tag.
std::string languageOf(const Node* doc) {
  const Node* html = FindFirst(doc, GUMBO_TAG_HTML);
  if (html == nullptr) return {};
  std::string_view tag = Trim(Attr(html, "lang"));
  if (tag.empty()) tag = Trim(Attr(html, "xml:lang"));
  constexpr size_t kLongestTag = 35;
  const bool wellFormed =
      !tag.empty() && tag.size() <= kLongestTag && std::ranges::all_of(tag, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
      });
  return wellFormed ? std::string(tag) : std::string();
}

}  // namespace

namespace {

// The order of a reduction's walks. Whole: the whole page first, as its
// figures decide whether an article is read at all; ArticleFirst: where the
// article holds most of the page's prose, the article first, and nothing
// more when it is found (deferred says so); ArticleThenWhole: the same
// walks as ArticleFirst, then the whole page, so that a page completed
// later is the page a whole reduction makes, to the numbers of its links
// (the article is walked first by a builder fresh for it either way).
enum class Order { Whole, ArticleFirst, ArticleThenWhole };

Page reduce(const Node* doc, std::string_view address, Order order, bool& deferred) {
  Page p;
  std::optional<Url> addr = Url::Parse(address);
  std::optional<Url> base = addr;
  if (const Node* b = FindFirst(doc, GUMBO_TAG_BASE); b && addr) {
    if (std::string_view href = Attr(b, "href"); !href.empty()) {
      if (auto resolved = addr->Resolve(href)) base = std::move(resolved);
    }
  }
  p.URL = addr ? addr->Text() : std::string(address);
  if (const Node* t = FindFirst(doc, GUMBO_TAG_TITLE)) p.Title = Collapse(plainText(t));
  Meta meta(doc);
  // The site's name is on the home screen already, beside the address.
  if (base) p.Title = titleWithoutSite(p.Title, siteName(doc), base->Host());
  if (p.Title.empty() && base) p.Title = base->Host();
  p.Lang = languageOf(doc);
  p.amp = ampLink(doc, base);
  p.Feeds = feedLinks(doc, base);
  p.refresh = metaRefresh(doc, p.URL);

  const Node* root = FindFirst(doc, GUMBO_TAG_BODY);
  if (root == nullptr) root = doc;
  builder b(base);
  const TextLengths lengths(doc);
  b.lengths = &lengths;
  b.findAnchors(root, p.URL);
  std::vector<Landing> fullAt, articleAt;  // where the anchors landed in each view

  // The article's elements, and the prose they and the page hold.
  std::optional<Weights> weights;
  int64_t pageProse = 0, articleProse = 0;
  bool thread = false, posts = false;
  const std::vector<const Node*> roots =
      pickArticle(root, lengths, weights, pageProse, thread, posts);
  // Each post of a thread headed by its author and date.
  std::vector<std::string> heads;
  if (posts) {
    const std::vector<const Node*> boxes = postBoxes(roots);
    for (size_t i = 0; i < roots.size(); ++i) heads.push_back(postHead(roots[i], boxes[i]));
  }
  for (const Node* a : roots) articleProse += proseBelow(a, lengths, thread);
  b.thread = thread;

  // The article's walk; its blocks become the reading view when `taken`
  // says so of their text's length.
  const bool marked = std::ranges::any_of(
      roots, [](const Node* a) { return Attr(a, "itemprop") == "articleBody"; });
  auto walkArticle = [&](const auto& taken) {
    b.articleMode = true;
    // The walk leaves out what is not the article; when that leaves too
    // little, the elements are walked whole.
    const std::unordered_set<const Node*> cut = notArticle(roots, lengths, *weights, thread);
    b.leaveOut = &cut;
    auto walkRoots = [&] {
      for (size_t i = 0; i < roots.size(); ++i) {
        if (i < heads.size() && !heads[i].empty())
          b.blocks.push_back(TextBlock(KindPara, 0, heads[i]));
        b.walk(roots[i]);
        b.flush();
      }
    };
    b.resetPictures();
    walkRoots();
    b.leaveOut = nullptr;
    if (!cut.empty() && TextLength(b.blocks) < kArticleMin) {
      b.blocks.clear();
      b.resetPictures();
      walkRoots();
    }
    if (taken(TextLength(b.blocks))) {
      p.Article = std::exchange(b.blocks, {});
      articleAt = b.takePlaces();
      auto& art = p.Article;
      bool leadingPicture = false;
      for (size_t i = 0; i < art.size() && i < kLeadingPictures; ++i) {
        leadingPicture = leadingPicture || art[i].Kind == KindImage;
      }
      std::string og = meta.get({"og:image", "og:image:url", "twitter:image"});
      if (!og.empty() && !leadingPicture && base) {
        if (auto u = base->Resolve(og); u && u->IsHttp()) {
          Block img;
          img.Kind = KindImage;
          img.Image = u->Text();
          const size_t at = art[0].Kind == KindHeading ? 1 : 0;
          art.insert(art.begin() + static_cast<std::ptrdiff_t>(at), std::move(img));
          shiftPlaces(articleAt, at);
        }
      }
      // The places of the blocks that stay, once a repeated headline went.
      if (const std::vector<bool> kept = headlineOnce(art); !kept.empty()) {
        articleAt = placesAmong(articleAt, kept);
      }
      bool headed = art[0].Kind == KindHeading, named = false;
      for (size_t i = 0; i < art.size() && i < kTitleWindow; ++i) {
        if (art[i].Kind != KindHeading || art[i].Level != 1) continue;
        // The article's own heading names the page when the title holds it.
        if (!named && titleHolds(p.Title, art[i].Text)) {
          p.Title = Collapse(art[i].Text);
          named = true;
        }
        headed = true;
      }
      // The headline the page gives its article (og:title, without the
      // site's name) else its title; a page without title or host has no
      // words for the heading.
      if (!headed) {
        std::string headline = meta.get({"og:title"});
        if (!headline.empty() && base)
          headline = titleWithoutSite(headline, siteName(doc), base->Host());
        if (headline.empty()) headline = p.Title;
        if (!headline.empty()) {
          art.insert(art.begin(), TextBlock(KindHeading, 1, std::move(headline)));
          shiftPlaces(articleAt, 0);
        }
      }
    }
    b.blocks.clear();
    b.articleMode = false;
  };

  // Where the article holds most of the page's prose, it is read whatever
  // the whole page's figures say, once its text is long enough: walked
  // first, the whole page's view can wait until it is asked for.
  const bool articleFirst = order != Order::Whole && !roots.empty() &&
                            articleProse * kArticleShareOf >= pageProse * kArticleShare;
  if (articleFirst) {
    walkArticle([](int text) { return text >= kArticleMin; });
    if (p.Article.empty()) return reduce(doc, address, Order::Whole, deferred);
    if (order == Order::ArticleFirst) {
      p.Links = b.links;
      p.Anchors = b.anchors(articleAt, p.Article.size(), {}, 0);
      deferred = true;
      return p;
    }
    b.resetPictures();
  }

  // The whole page, with its menus moved to the end when there is text enough
  // without them. When the page may be read whole (no article, or one with
  // a small share of the page's prose), its blocks are marked as they come
  // from the page's chrome or not.
  b.markChrome = roots.empty() || articleProse * kArticleShareOf < pageProse * kArticleShare;
  if (b.markChrome) b.pageMain = mainOf(root, lengths);
  b.skipMenus = true;
  b.walk(root);
  b.flush();
  b.skipMenus = false;
  std::vector<const Node*> menus = collectMenus(root, false, lengths);
  size_t menusAt = 0;  // where the menus start in the whole-page view
  if (TextLength(b.blocks) >= kMenusMovedFrom && !menus.empty()) {
    size_t split = b.blocks.size();
    menusAt = split;
    for (const Node* m : menus) {
      b.walk(m);
      b.flush();
    }
    if (b.blocks.size() > split) {
      b.blocks.insert(b.blocks.begin() + static_cast<std::ptrdiff_t>(split),
                      TextBlock(KindHeading, 2, std::string(kSiteMenus)));
      b.inserted(split);
    }
  } else {
    b.blocks.clear();
    b.chromeMarks.clear();
    b.resetPictures();
    b.walk(root);
    b.flush();
  }
  b.markChrome = false;
  std::vector<bool> chrome = std::exchange(b.chromeMarks, {});  // of the blocks before the menus
  p.Full = std::exchange(b.blocks, {});
  if (menusAt == 0) menusAt = p.Full.size();
  fullAt = b.takePlaces();

  // Pages that hide their text until a script shows it.
  if (TextLength(p.Full) < kHiddenRetryBelow) {
    b.showHidden = true;
    b.resetPictures();
    b.walk(root);
    b.flush();
    if (TextLength(b.blocks) > TextLength(p.Full)) {
      p.Full = std::move(b.blocks);
      menusAt = p.Full.size();
      chrome.clear();
      fullAt = b.takePlaces();
    }
    b.blocks.clear();
  }

  // A page that is not one article (a landing page of sections, a thread,
  // a list of stories, a shop's page) reads as the whole page without its
  // menus: so does a page whose article holds only a small share of the
  // page's prose, counted in the page's elements outside boxes of other
  // text (comments, related stories) and counted in the whole page's view.
  // Thin pages (under 300 words with their menus) keep no reading view:
  // the reader offers the full browser for them. Nor do pages under 1,500
  // bytes, for which the fetcher may try the page's AMP version.
  const bool thinPage = WordCount(p.Full) < kThinPageWords;
  const std::span<const Block> page(p.Full.data(), menusAt);
  const bool readWhole = menusAt > 0 && TextLength(page) >= kArticleMin &&
                         TextLength(p.Full) >= kStructuredBelow && !thinPage;
  const bool smallShare = articleProse * kArticleShareOf < pageProse * kArticleShare &&
                          articleProse * kArticleShareOf < proseOf(page) * kArticleShare;
  // A short article is one when the choice is plain: its element names
  // itself the article's body, or its text is most of the page's. Not on a
  // thin page, whose few words may be all a script left (the reader offers
  // the full browser for it).
  if (!articleFirst && !roots.empty() && !(readWhole && smallShare)) {
    walkArticle([&](int text) {
      return text >= kArticleMin || (text >= kShortArticleMin && !thinPage &&
                                     (marked || int64_t(text) * 2 >= TextLength(page)));
    });
  }

  // The page read whole: its main element when it marks one, with the
  // page's chrome left out as the article walk leaves it out (walked again
  // when its blocks were not marked: an article that held the page's prose
  // walked to less than the floor); all of it when that leaves too little.
  if (readWhole && p.Article.empty()) {
    if (chrome.size() >= menusAt) {
      std::vector<bool> kept(p.Full.size(), false);
      for (size_t i = 0; i < menusAt; ++i) {
        if (!chrome[i]) p.Article.push_back(p.Full[i]);
        kept[i] = !chrome[i];
      }
      articleAt = placesAmong(fullAt, kept);
    } else {
      b.articleMode = true;
      b.skipMenus = true;
      b.resetPictures();
      b.walk(mainOf(root, lengths));
      b.flush();
      b.skipMenus = false;
      p.Article = std::exchange(b.blocks, {});
      articleAt = b.takePlaces();
    }
    if (TextLength(p.Article) < kArticleMin) {
      p.Article.assign(page.begin(), page.end());
      std::vector<bool> kept(p.Full.size(), false);
      std::fill_n(kept.begin(), menusAt, true);
      articleAt = placesAmong(fullAt, kept);
    }
  }
  p.Links = std::move(b.links);
  p.Anchors = b.anchors(articleAt, p.Article.size(), fullAt, p.Full.size());

  // Pages whose markup holds little text may carry the article as data.
  if (p.Article.empty() && TextLength(p.Full) < kStructuredBelow) {
    Structured s = structured(doc);
    if (s.body.size() >= static_cast<size_t>(kStructuredBodyMin)) {
      std::string headline = Collapse(s.headline);
      if (headline.empty()) headline = p.Title;
      if (!headline.empty()) p.Article.push_back(TextBlock(KindHeading, 1, std::move(headline)));
      std::string_view body = s.body;
      for (size_t pos = 0; pos <= body.size();) {
        size_t nl = body.find('\n', pos);
        if (nl == std::string_view::npos) nl = body.size();
        if (std::string line = Collapse(body.substr(pos, nl - pos)); !line.empty()) {
          p.Article.push_back(TextBlock(KindPara, 0, std::move(line)));
        }
        pos = nl + 1;
      }
    }
  }

  if (p.Full.empty() && p.Article.empty()) {
    if (std::string d = meta.get({"og:description", "description", "twitter:description"});
        !d.empty()) {
      if (!p.Title.empty()) p.Full.push_back(TextBlock(KindHeading, 1, p.Title));
      p.Full.push_back(TextBlock(KindPara, 0, std::move(d)));
    }
  }
  return p;
}

}  // namespace

Page Reduce(const Node* doc, std::string_view address) {
  bool deferred = false;
  return reduce(doc, address, Order::ArticleThenWhole, deferred);
}

Page FromHtml(std::string bytes, std::string_view contentType, std::string_view address,
              bool whole) {
  std::string text = Decode(bytes, Sniff(bytes, contentType));
  std::string().swap(bytes);
  Html doc = Html::Parse(std::move(text));
  bool deferred = false;
  Page p = reduce(doc.Document(), address, whole ? Order::ArticleThenWhole : Order::ArticleFirst,
                  deferred);
  if (deferred)
    p.fullSource =
        std::make_shared<const FullSource>(FullSource{doc.Markup(), std::string(address)});
  return p;
}

void Complete(Page& p) {
  if (!p.fullSource) return;
  const std::shared_ptr<const FullSource> source = std::exchange(p.fullSource, nullptr);
  const Html doc = Html::ParseMarkup(source->markup);
  bool deferred = false;
  Page whole = reduce(doc.Document(), source->address, Order::ArticleThenWhole, deferred);
  p.Full = std::move(whole.Full);
  p.Links = std::move(whole.Links);
  p.Anchors = std::move(whole.Anchors);
}

std::shared_ptr<const Page> Completed(std::shared_ptr<const Page> p) {
  if (!p || !p->fullSource) return p;
  auto whole = std::make_shared<Page>(*p);
  Complete(*whole);
  return whole;
}

}  // namespace page
