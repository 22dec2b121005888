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
#include "page/text.h"

namespace page {
namespace {

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':' || c == '_';
}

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
  Capper(std::string_view html, size_t limit) : in_(html), limit_(limit) {}

  // The capped markup; empty when no element nests past the limit.
  std::string run() {
    size_t copied = 0;  // in_[0, copied) is in out_ already
    size_t i = 0;
    while ((i = in_.find('<', i)) != std::string_view::npos) {
      size_t end = tagEnd(i);
      if (end == std::string_view::npos) break;  // the rest is text
      bool drop = false;
      if (in_.compare(i, 4, "<!--") == 0 || in_[i + 1] == '!' || in_[i + 1] == '?') {
        // a comment, doctype or processing instruction
      } else if (in_[i + 1] == '/') {
        drop = endTag(name(i + 2));
      } else {
        std::string n = name(i + 1);
        bool selfClosing = end >= 2 && in_[end - 2] == '/';
        drop = startTag(n, selfClosing);
        if (!drop && isRawText(n)) end = rawTextEnd(n, end);
      }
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
  // The element name after "<" or "</", lower-cased; empty for none.
  std::string name(size_t at) const {
    size_t e = at;
    while (e < in_.size() && isNameChar(in_[e])) ++e;
    return Lower(in_.substr(at, e - at));
  }

  // One past the ">" that ends the tag or comment at i, or npos.
  size_t tagEnd(size_t i) const {
    if (in_.compare(i, 4, "<!--") == 0) {
      size_t e = in_.find("-->", i + 4);
      return e == std::string_view::npos ? e : e + 3;
    }
    char quote = 0;
    for (size_t k = i + 1; k < in_.size(); ++k) {
      char c = in_[k];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        // Quotes count only as an attribute value's, after "=".
        size_t b = k;
        while (b > i && (in_[b - 1] == ' ' || in_[b - 1] == '\t' || in_[b - 1] == '\n')) --b;
        if (b > i && in_[b - 1] == '=') quote = c;
      } else if (c == '>') {
        return k + 1;
      }
    }
    return std::string_view::npos;
  }

  // Past the end tag of a raw-text element whose start tag ends at from.
  size_t rawTextEnd(const std::string& n, size_t from) const {
    if (n == "plaintext") return in_.size();
    for (size_t k = from; (k = in_.find("</", k)) != std::string_view::npos; k += 2) {
      if (name(k + 2) == n) return k;  // the end tag itself is read as a tag next
    }
    return in_.size();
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
