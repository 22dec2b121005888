// Script and style bodies dropped from the markup before the tree builder
// sees it. They make up over half of a real page's bytes, nothing here reads
// them (scripts do not run; JSON-LD scripts, which the reduction reads, are
// kept), and the tree builder would otherwise copy every byte of them into
// text nodes.
//
// The bodies are found as the HTML tokenizer finds them: comments, bogus
// comments, tags with quoted attribute values, the raw-text and RCDATA
// elements, and the script data states, in which "</script" inside a
// "<!-- <script>" run does not end the script. Inside svg and math, script
// and style are ordinary elements whose content is markup, so nothing is
// dropped there; where the markup could leave foreign content in a way this
// scanner does not follow (an HTML element that breaks out of it, an
// integration point) or changes the tokenizer for good (plaintext, a
// frameset, which ignores script tags), the rest is copied as it stands.
// In a select, where the tree builder ignores the start tags that would
// switch the tokenizer, only scripts are read as such, up to what ends it.
//
// The bodies of svg elements and of selects go too: the reduction passes
// over both whole. An svg's is dropped once its end tag is met with
// nothing on the way that leaves foreign content, no end tag of an
// element svg does not have (which may close the HTML around it), no
// link (whose text counts as the page's link text), and, on a page whose
// head has no title, no title of its own; a select's, once its end tag
// ends it, nothing in it dropped already.
//
// Runs of white space in the text between tags (the indentation of the
// markup) are set as one character, a newline when the run holds one:
// the tokenizer makes a token of every character of text and the tree
// builder takes each on its own, and nothing outside preformatted text
// reads more than that there was white space. Inside pre and listing
// elements, and wherever the scanner is not sure of where it stands, the
// text stays as written.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "page/html.h"
#include "page/internal/markup.h"
#include "page/text.h"

namespace page {
namespace {

using markup::isAlpha;

bool oneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// Start tags that leave foreign content for HTML, and the elements inside
// svg and math whose content is HTML again.
bool leavesForeign(std::string_view name) {
  return oneOf(
      name, {"b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
             "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
             "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
             "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
             "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var",  "font"});
}

// The elements of svg (lower case, as the scanner reads names).
bool svgElement(std::string_view name) {
  return name.starts_with("fe") || oneOf(name, {"svg",
                                                "g",
                                                "path",
                                                "rect",
                                                "circle",
                                                "ellipse",
                                                "line",
                                                "polyline",
                                                "polygon",
                                                "defs",
                                                "clippath",
                                                "mask",
                                                "lineargradient",
                                                "radialgradient",
                                                "stop",
                                                "symbol",
                                                "use",
                                                "title",
                                                "desc",
                                                "text",
                                                "tspan",
                                                "textpath",
                                                "pattern",
                                                "filter",
                                                "marker",
                                                "metadata",
                                                "image",
                                                "switch",
                                                "foreignobject",
                                                "view",
                                                "animate",
                                                "animatetransform",
                                                "animatemotion",
                                                "set",
                                                "mpath",
                                                "math",
                                                "mi",
                                                "mo",
                                                "mn",
                                                "ms",
                                                "mtext",
                                                "mrow",
                                                "annotation-xml",
                                                "style",
                                                "script"});
}

bool integrationPoint(std::string_view name) {
  return oneOf(
      name, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

class Scanner {
 public:
  explicit Scanner(std::string_view in) : in_(in), read_(in) {}

  // The markup without the unread bodies and with its white space
  // collapsed; empty when nothing changed.
  std::string run() {
    for (size_t i = 0;;) {
      i = in_.find('<', i);
      collapse(i == std::string_view::npos ? in_.size() : i);
      if (i == std::string_view::npos) break;
      const size_t next = step(i);
      if (next == std::string_view::npos) break;  // the rest stands as it is
      i = next;
      text_ = next;
    }
    if (copied_ == 0) return {};
    out_.append(in_.substr(copied_));
    return std::move(out_);
  }

 private:
  // Reads the markup at "<" (position i); where to go on, or npos to stop.
  size_t step(size_t i) {
    if (i + 1 >= in_.size()) return std::string_view::npos;
    const char c = in_[i + 1];
    if (c == '!') return read_.declaration(i, !foreign_.empty());
    if (c == '?') return read_.past('>', i + 2);  // a bogus comment
    if (c == '/') {
      if (i + 2 >= in_.size()) return std::string_view::npos;
      if (!isAlpha(in_[i + 2])) return read_.past('>', i + 2);  // "</>" or a bogus comment
      std::string name;
      bool selfClosing = false;
      const size_t end = read_.tag(i + 2, name, selfClosing);
      if (end != std::string_view::npos) endTag(name, i);
      return stop_ ? std::string_view::npos : end;
    }
    if (!isAlpha(c)) return i + 1;  // a "<" in the text
    std::string name;
    bool selfClosing = false;
    const size_t end = read_.tag(i + 1, name, selfClosing);
    if (end == std::string_view::npos) return end;
    return startTag(name, selfClosing, i, end);
  }

  // After a start tag from `open` to `end`; where to go on.
  size_t startTag(const std::string& name, bool selfClosing, size_t open, size_t end) {
    const bool root = name == "svg" || name == "math";
    if (!foreign_.empty()) {
      if (leavesForeign(name)) return std::string_view::npos;
      if (root && !selfClosing) foreign_.push_back(name);
      // The text of links in an svg counts as the page's link text.
      if (name == "a") body_ = std::string_view::npos;
      if (integrationPoint(name) && !selfClosing) {
        // An svg with a title may name a page that has no title of its own.
        if (!titled_) body_ = std::string_view::npos;
        // Its content is read as HTML: passed over when it is plain text
        // up to its end tag (an icon's title), else the rest stands.
        const size_t close = read_.rawTextEnd(name, end);
        if (close == in_.size() || in_.find('<', end) != close) return std::string_view::npos;
        return close;
      }
      return end;
    }
    if (select_) return inSelect(name, open, end);
    if (root) {
      if (!selfClosing) {
        foreign_.push_back(name);
        if (name == "svg") body_ = end;
      }
      return end;
    }
    if (name == "plaintext" || name == "frameset") return std::string_view::npos;
    if (name == "select") {
      select_ = true;
      body_ = end;
      return end;
    }
    if ((name == "pre" || name == "listing") && !selfClosing) ++pre_;
    if (name == "script") return script(open, end);
    if (name == "style") {
      const size_t body = read_.rawTextEnd(name, end);
      drop(end, body);
      return body;
    }
    if (oneOf(name, {"xmp", "iframe", "noembed", "noframes", "title", "textarea"})) {
      // A title before the body and any table is the page's.
      if (name == "title" && !bodied_) titled_ = true;
      return read_.rawTextEnd(name, end);
    }
    if (name == "body" || name == "table") bodied_ = true;
    return end;
  }

  // After a script's start tag from `open` to `end`: its body dropped but
  // for JSON-LD, which the reduction reads, and which it reads with the
  // type decoded: kept, whatever else the tag says, and so is a script
  // whose tag holds a character reference ("ld&#43;json").
  size_t script(size_t open, size_t end) {
    const size_t body = read_.scriptEnd(end);
    const std::string tagText = Lower(in_.substr(open, end - open));
    if (tagText.find("ld+json") == std::string::npos && tagText.find('&') == std::string::npos) {
      drop(end, body);
    }
    return body;
  }

  // A start tag in a select. The tree builder ignores most start tags
  // there, which then leave the tokenizer as it was (a style, a title or an
  // svg there is no raw text, no foreign content); a script is a script; a
  // select, an input, a keygen or a textarea ends the select (the
  // textarea's text then RCDATA). Where the select may end in ways not
  // followed here (table tags, a template), the rest stands.
  size_t inSelect(const std::string& name, size_t open, size_t end) {
    if (name == "script") return script(open, end);
    if (name == "select" || name == "input" || name == "keygen") {
      select_ = false;
      body_ = std::string_view::npos;
      return end;
    }
    if (name == "textarea") {
      select_ = false;
      body_ = std::string_view::npos;
      return read_.rawTextEnd(name, end);
    }
    if (oneOf(name, {"template", "caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th",
                     "plaintext", "frameset"})) {
      return std::string_view::npos;
    }
    return end;
  }

  // An end tag at `at`.
  void endTag(const std::string& name, size_t at) {
    if (select_) {
      // Only an end tag that leaves the select, or may, matters there.
      if (name == "select") {
        select_ = false;
        dropBody(at);
      }
      if (oneOf(name,
                {"template", "caption", "table", "tbody", "tfoot", "thead", "tr", "td", "th"}))
        stop_ = true;
      return;
    }
    if (foreign_.empty()) {
      if ((name == "pre" || name == "listing") && pre_ > 0) --pre_;
      return;
    }
    if (name == "br" || name == "p") {
      stop_ = true;  // leaves foreign content
      return;
    }
    // An end tag that names no element of svg's own may close the HTML
    // element around the svg, and the svg with it: what follows it is then
    // no part of the svg's body.
    if (!svgElement(name)) body_ = std::string_view::npos;
    for (size_t k = foreign_.size(); k-- > 0;) {
      if (foreign_[k] == name) {
        foreign_.resize(k);
        if (k == 0) dropBody(at);
        return;
      }
    }
  }

  static bool space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f'; }

  // The text from text_ to the tag at `to` with its runs of white space
  // set as one character each; outside HTML content and preformatted
  // text only.
  void collapse(size_t to) {
    if (pre_ > 0 || !foreign_.empty() || text_ >= to) return;
    for (size_t k = text_; k < to;) {
      if (!space(in_[k])) {
        ++k;
        continue;
      }
      size_t end = k + 1;
      bool newline = in_[k] == '\n' || in_[k] == '\r';
      for (; end < to && space(in_[end]); ++end)
        newline = newline || in_[end] == '\n' || in_[end] == '\r';
      if (end - k >= 2) {
        out_.append(in_.substr(copied_, k - copied_));
        out_ += newline ? '\n' : ' ';
        copied_ = end;
      }
      k = end;
    }
  }

  // The body of the svg or select element that ends at `at`, which nothing
  // reads either: the reduction passes over both elements whole.
  void dropBody(size_t at) {
    // Not where a script in it was dropped already.
    if (body_ != std::string_view::npos && copied_ <= body_) drop(body_, at);
    body_ = std::string_view::npos;
  }

  void drop(size_t from, size_t to) {
    from = std::max(from, copied_);
    if (to <= from) return;
    out_.append(in_.substr(copied_, from - copied_));
    copied_ = to;
  }

  std::string_view in_;
  markup::Reader read_;
  std::vector<std::string> foreign_;  // the svg and math elements open, innermost last
  bool stop_ = false;
  bool select_ = false;  // in a select (never inside svg or math)
  int pre_ = 0;          // pre and listing elements open
  // Where the body of the svg (outside any other foreign element) or of
  // the select being read starts; npos when there is none.
  size_t body_ = std::string_view::npos;
  bool titled_ = false;  // the page's title was met
  bool bodied_ = false;  // the body or a table started
  size_t text_ = 0;      // where the text before the next tag starts
  size_t copied_ = 0;    // in_[0, copied_) is in out_ already, or dropped
  std::string out_;
};

}  // namespace

std::string DropUnread(std::string html) {
  std::string kept = Scanner(html).run();
  return kept.empty() ? html : kept;
}

}  // namespace page
