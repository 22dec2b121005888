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
#include <string>
#include <string_view>
#include <vector>

#include "page/html.h"
#include "page/text.h"

namespace page {
namespace {

bool isSpace(char c) {
  // A carriage return reaches the tokenizer as a line feed.
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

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

bool integrationPoint(std::string_view name) {
  return oneOf(
      name, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

class Scanner {
 public:
  explicit Scanner(std::string_view in) : in_(in) {}

  // The markup without the unread bodies; empty when nothing was dropped.
  std::string run() {
    size_t i = 0;
    while ((i = in_.find('<', i)) != std::string_view::npos) {
      const size_t next = step(i);
      if (next == std::string_view::npos) break;  // the rest stands as it is
      i = next;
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
    if (c == '!') return declaration(i);
    if (c == '?') return past('>', i + 2);  // a bogus comment
    if (c == '/') {
      if (i + 2 >= in_.size()) return std::string_view::npos;
      if (!isAlpha(in_[i + 2])) return past('>', i + 2);  // "</>" or a bogus comment
      std::string name;
      bool selfClosing = false;
      const size_t end = tag(i + 2, name, selfClosing);
      if (end != std::string_view::npos) endTag(name);
      return stop_ ? std::string_view::npos : end;
    }
    if (!isAlpha(c)) return i + 1;  // a "<" in the text
    std::string name;
    bool selfClosing = false;
    const size_t end = tag(i + 1, name, selfClosing);
    if (end == std::string_view::npos) return end;
    return startTag(name, selfClosing, i, end);
  }

  // "<!": a comment, a CDATA section in foreign content, or anything else up
  // to ">" (a doctype, a bogus comment).
  size_t declaration(size_t i) {
    if (in_.compare(i, 4, "<!--") == 0) {
      size_t k = i + 4;
      if (in_.compare(k, 1, ">") == 0) return k + 1;   // "<!-->"
      if (in_.compare(k, 2, "->") == 0) return k + 2;  // "<!--->"
      for (; (k = in_.find("--", k)) != std::string_view::npos; ++k) {
        if (in_.compare(k + 2, 1, ">") == 0) return k + 3;
        if (in_.compare(k + 2, 2, "!>") == 0) return k + 4;
      }
      return std::string_view::npos;
    }
    if (!foreign_.empty() && in_.compare(i, 9, "<![CDATA[") == 0) {
      size_t e = in_.find("]]>", i + 9);
      return e == std::string_view::npos ? e : e + 3;
    }
    return past('>', i + 2);
  }

  size_t past(char c, size_t from) const {
    size_t e = in_.find(c, from);
    return e == std::string_view::npos ? e : e + 1;
  }

  // Reads a tag from its name at `at` to one past its ">", as the tokenizer
  // does: the name runs to white space, "/" or ">", and a ">" inside a quoted
  // attribute value does not end the tag. npos when the input ends first.
  size_t tag(size_t at, std::string& name, bool& selfClosing) const {
    size_t k = at;
    while (k < in_.size() && !isSpace(in_[k]) && in_[k] != '/' && in_[k] != '>') {
      name += lower(in_[k]);
      ++k;
    }
    enum {
      BeforeName,
      Name,
      AfterName,
      BeforeValue,
      Unquoted,
      AfterQuoted,
      SelfClosing
    } state = BeforeName;
    for (; k < in_.size(); ++k) {
      const char c = in_[k];
      switch (state) {
        case BeforeName:
          if (isSpace(c)) break;
          if (c == '/') {
            state = SelfClosing;
          } else if (c == '>') {
            return k + 1;
          } else {
            state = Name;  // "=" here starts a name too
          }
          break;
        case Name:
          if (isSpace(c)) {
            state = AfterName;
          } else if (c == '/') {
            state = SelfClosing;
          } else if (c == '=') {
            state = BeforeValue;
          } else if (c == '>') {
            return k + 1;
          }
          break;
        case AfterName:
          if (isSpace(c)) break;
          if (c == '/') {
            state = SelfClosing;
          } else if (c == '=') {
            state = BeforeValue;
          } else if (c == '>') {
            return k + 1;
          } else {
            state = Name;
          }
          break;
        case BeforeValue:
          if (isSpace(c)) break;
          if (c == '"' || c == '\'') {
            const size_t close = in_.find(c, k + 1);
            if (close == std::string_view::npos) return close;
            k = close;
            state = AfterQuoted;
          } else if (c == '>') {
            return k + 1;
          } else {
            state = Unquoted;
          }
          break;
        case Unquoted:
          if (isSpace(c)) {
            state = BeforeName;
          } else if (c == '>') {
            return k + 1;
          }
          break;
        case AfterQuoted:
          if (isSpace(c)) {
            state = BeforeName;
          } else if (c == '/') {
            state = SelfClosing;
          } else if (c == '>') {
            return k + 1;
          } else {
            state = Name;
          }
          break;
        case SelfClosing:
          if (c == '>') {
            selfClosing = true;
            return k + 1;
          }
          --k;  // read again before an attribute name
          state = BeforeName;
          break;
      }
    }
    return std::string_view::npos;
  }

  // After a start tag from `open` to `end`; where to go on.
  size_t startTag(const std::string& name, bool selfClosing, size_t open, size_t end) {
    const bool root = name == "svg" || name == "math";
    if (!foreign_.empty()) {
      if (leavesForeign(name)) return std::string_view::npos;
      if (root && !selfClosing) foreign_.push_back(name);
      if (integrationPoint(name) && !selfClosing) {
        // Its content is read as HTML: passed over when it is plain text
        // up to its end tag (an icon's title), else the rest stands.
        const size_t close = rawTextEnd(name, end);
        if (close == in_.size() || in_.find('<', end) != close) return std::string_view::npos;
        return close;
      }
      return end;
    }
    if (root) {
      if (!selfClosing) foreign_.push_back(name);
      return end;
    }
    if (name == "plaintext" || name == "frameset") return std::string_view::npos;
    if (name == "script") {
      const size_t body = scriptEnd(end);
      // JSON-LD is read by the reduction: kept, whatever else the tag says.
      const std::string tagText = Lower(in_.substr(open, end - open));
      if (tagText.find("ld+json") == std::string::npos) drop(end, body);
      return body;
    }
    if (name == "style") {
      const size_t body = rawTextEnd(name, end);
      drop(end, body);
      return body;
    }
    if (oneOf(name, {"xmp", "iframe", "noembed", "noframes", "title", "textarea"})) {
      return rawTextEnd(name, end);
    }
    return end;
  }

  void endTag(const std::string& name) {
    if (foreign_.empty()) return;
    if (name == "br" || name == "p") {
      stop_ = true;  // leaves foreign content
      return;
    }
    for (size_t k = foreign_.size(); k-- > 0;) {
      if (foreign_[k] == name) {
        foreign_.resize(k);
        return;
      }
    }
  }

  // Whether an end tag of name, with the letters compared without case,
  // stands at k (just after "</") and is ended by white space, "/" or ">".
  bool endsAt(size_t k, std::string_view name) const {
    if (k + name.size() >= in_.size()) return false;
    for (size_t j = 0; j < name.size(); ++j) {
      if (lower(in_[k + j]) != name[j]) return false;
    }
    const char after = in_[k + name.size()];
    return isSpace(after) || after == '/' || after == '>';
  }

  // Where the end tag of a raw-text or RCDATA element begins, or the end.
  size_t rawTextEnd(std::string_view name, size_t from) const {
    for (size_t k = from; (k = in_.find("</", k)) != std::string_view::npos; k += 2) {
      if (endsAt(k + 2, name)) return k;
    }
    return in_.size();
  }

  // Where a script's end tag begins, or the end: the tokenizer's script data
  // states, escaped after "<!--" and double escaped after "<!-- <script>",
  // where "</script>" only returns to escaped.
  size_t scriptEnd(size_t from) const {
    enum { Data, Esc, EscDash, EscDashDash, Dbl, DblDash, DblDashDash } s = Data;
    auto endTagAt = [&](size_t k) {
      return in_.compare(k, 2, "</") == 0 && endsAt(k + 2, "script");
    };
    for (size_t k = from; k < in_.size(); ++k) {
      const char c = in_[k];
      switch (s) {
        case Data:
          if (c != '<') break;
          if (endTagAt(k)) return k;
          if (in_.compare(k, 4, "<!--") == 0) {
            s = EscDashDash;
            k += 3;
          }
          break;
        case Esc:
        case EscDash:
        case EscDashDash:
          if (c == '-') {
            s = s == Esc ? EscDash : EscDashDash;
          } else if (c == '<') {
            if (endTagAt(k)) return k;
            // "<script" and a delimiter: double escaped; the letters read
            // after it change nothing in either state.
            s = endsAt(k + 1, "script") ? Dbl : Esc;
          } else if (c == '>' && s == EscDashDash) {
            s = Data;
          } else {
            s = Esc;
          }
          break;
        case Dbl:
        case DblDash:
        case DblDashDash:
          if (c == '-') {
            s = s == Dbl ? DblDash : DblDashDash;
          } else if (c == '<') {
            s = endTagAt(k) ? Esc : Dbl;
          } else if (c == '>' && s == DblDashDash) {
            s = Data;
          } else {
            s = Dbl;
          }
          break;
      }
    }
    return in_.size();
  }

  void drop(size_t from, size_t to) {
    if (to <= from) return;
    out_.append(in_.substr(copied_, from - copied_));
    copied_ = to;
  }

  std::string_view in_;
  std::vector<std::string> foreign_;  // the svg and math elements open, innermost last
  bool stop_ = false;
  size_t copied_ = 0;  // in_[0, copied_) is in out_ already, or dropped
  std::string out_;
};

}  // namespace

std::string DropUnread(std::string html) {
  std::string kept = Scanner(html).run();
  return kept.empty() ? html : kept;
}

}  // namespace page
