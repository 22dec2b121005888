// The depth cap applied to markup before the tree builder sees it. The tree
// builder's cost grows with the square of the nesting (each start tag looks
// through the stack of open elements), so a page of a few hundred kilobytes
// of nested elements could hold the reader for minutes. Browsers cap the
// tree's depth; here the cap is applied to the markup with a light tag
// scanner that follows the nesting the way the tree builder will, closely
// enough for the cap: elements that end implicitly (p, li, td and the like)
// are closed as the tree builder closes them.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "page/html.h"
#include "page/internal/markup.h"
#include "page/text.h"

namespace page {
namespace {

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

bool isVoid(std::string_view name) {
  return oneOf(name,
               {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
}

// Elements whose content is text up to their own end tag.
bool isRawText(std::string_view name) {
  return oneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                      "noframes", "plaintext"});
}

// Start tags that close an open p first.
bool closesParagraph(std::string_view name) {
  return oneOf(
      name,
      {"address", "article", "aside",    "blockquote", "center", "details", "dialog",    "dir",
       "div",     "dl",      "fieldset", "figcaption", "figure", "footer",  "form",      "h1",
       "h2",      "h3",      "h4",       "h5",         "h6",     "header",  "hgroup",    "hr",
       "li",      "main",    "menu",     "nav",        "ol",     "p",       "pre",       "section",
       "summary", "table",   "ul",       "dd",         "dt",     "listing", "plaintext", "xmp"});
}

// The open element that a start tag of this name closes first, and the
// elements that stop the search for it.
struct ImpliedEnd {
  std::string_view name;
  std::initializer_list<std::string_view> closes;
  std::initializer_list<std::string_view> stops;
};
const std::array<ImpliedEnd, 9> kImpliedEnds = {{
    {"li", {"li"}, {"ul", "ol", "menu", "table", "div"}},
    {"dt", {"dt", "dd"}, {"dl", "table", "div"}},
    {"dd", {"dt", "dd"}, {"dl", "table", "div"}},
    {"option", {"option"}, {"select", "datalist", "table"}},
    {"optgroup", {"option", "optgroup"}, {"select", "table"}},
    {"tr", {"tr", "td", "th"}, {"table", "tbody", "thead", "tfoot"}},
    {"td", {"td", "th"}, {"tr", "table"}},
    {"th", {"td", "th"}, {"tr", "table"}},
    {"tbody", {"tbody", "thead", "tfoot", "tr", "td", "th"}, {"table"}},
}};

class Capper {
 public:
  Capper(std::string_view html, size_t limit) : in_(html), read_(html), limit_(limit) {}

  // The capped markup; empty when no element nests past the limit.
  std::string run() {
    size_t copied = 0;  // in_[0, copied) is in out_ already
    size_t i = 0;
    std::string n;
    while ((i = in_.find('<', i)) != std::string_view::npos) {
      // Read as the tokenizer reads it (the same reading as the drop of
      // unread bodies): comments, bogus comments, tags, raw text and the
      // script data states.
      if (i + 1 >= in_.size()) break;
      const char c = in_[i + 1];
      size_t end = std::string_view::npos;
      bool drop = false, selfClosing = false;
      n.clear();
      if (c == '!') {
        end = read_.declaration(i, inForeign());
      } else if (c == '?') {
        end = read_.past('>', i + 2);
      } else if (c == '/') {
        if (i + 2 >= in_.size()) break;
        if (!markup::isAlpha(in_[i + 2])) {
          end = read_.past('>', i + 2);
        } else if ((end = read_.tag(i + 2, n, selfClosing)) != std::string_view::npos) {
          drop = endTag(n);
        }
      } else if (!markup::isAlpha(c)) {
        ++i;  // a "<" in the text
        continue;
      } else if ((end = read_.tag(i + 1, n, selfClosing)) != std::string_view::npos) {
        drop = startTag(n, selfClosing);
        if (!drop && isRawText(n) && !inForeign()) {
          end = n == "plaintext" ? in_.size()
                : n == "script"  ? read_.scriptEnd(end)
                                 : read_.rawTextEnd(n, end);
        }
      }
      if (end == std::string_view::npos) break;  // the rest is text
      if (drop) {
        out_.append(in_.substr(copied, i - copied));
        copied = end;
      }
      i = end;
    }
    if (!capped_) return {};
    out_.append(in_.substr(copied));
    return std::move(out_);
  }

 private:
  // Whether an svg or math element is open: its script and style hold
  // markup, and CDATA sections are read as such.
  bool inForeign() const {
    for (const std::string& e : open_) {
      if (e == "svg" || e == "math") return true;
    }
    return false;
  }

  // Whether the start tag is dropped.
  bool startTag(const std::string& n, bool selfClosing) {
    if (n.empty() || isVoid(n)) return false;
    if (closesParagraph(n)) closeParagraph();
    for (const auto& rule : kImpliedEnds) {
      if (rule.name != n) continue;
      size_t outermost = open_.size();
      for (size_t k = open_.size(); k-- > 0;) {
        if (oneOf(open_[k], rule.stops)) break;
        if (oneOf(open_[k], rule.closes)) outermost = k;
      }
      open_.resize(outermost);
    }
    if (selfClosing) return false;
    // Raw-text elements are never dropped: their content would show as text.
    if (open_.size() >= limit_ && !isRawText(n)) {
      capped_ = true;
      ++dropped_[n];
      return true;
    }
    open_.push_back(n);
    return false;
  }

  void closeParagraph() {
    for (size_t k = open_.size(); k-- > 0;) {
      if (open_[k] == "p") {
        open_.resize(k);
        return;
      }
      if (oneOf(open_[k], {"button", "table", "td", "th", "html", "body"})) return;
    }
  }

  // Whether the end tag is dropped: the end of a start tag that was.
  bool endTag(const std::string& n) {
    if (auto it = dropped_.find(n); it != dropped_.end() && it->second > 0) {
      --it->second;
      return true;
    }
    for (size_t k = open_.size(); k-- > 0;) {
      if (open_[k] == n) {
        open_.resize(k);
        break;
      }
    }
    return false;
  }

  std::string_view in_;
  markup::Reader read_;
  size_t limit_;
  std::vector<std::string> open_;
  std::unordered_map<std::string, int> dropped_;
  bool capped_ = false;
  std::string out_;
};

}  // namespace

std::string CapDepth(std::string html, size_t limit) {
  std::string capped = Capper(html, limit).run();
  return capped.empty() ? html : capped;
}

}  // namespace page
