/*
 * Finds where tags, comments and raw text end in one fixed view of the markup, by scanning forward
 * from an offset the caller gives. Nothing is copied or remembered between calls, so the viewed
 * text must outlive the reader. The methods that read a whole construct answer one past its end,
 * or npos when the input stops first. The two that look for the end of an element's text answer
 * the position of the end tag's "<", or the input's size, and both rely on the same end tag test.
 */
#include "page/internal/markup.h"

namespace page::markup {

size_t Reader::declaration(size_t i, bool cdata) const {
  if (in_.compare(i, 4, "<!--") == 0) {
    size_t k = i + 4;
    if (in_.compare(k, 1, ">") == 0) return k + 1;   // "<!-->"
    if (in_.compare(k, 2, "->") == 0) return k + 2;  // "<!--->"
    // Steps one byte at a time because dashes can overlap: in "--->" the first "--" is followed by
    // "-", and only the second pair meets the ">".
    for (; (k = in_.find("--", k)) != std::string_view::npos; ++k) {
      if (in_.compare(k + 2, 1, ">") == 0) return k + 3;
      if (in_.compare(k + 2, 2, "!>") == 0) return k + 4;
    }
    return std::string_view::npos;
  }
  if (cdata && in_.compare(i, 9, "<![CDATA[") == 0) {
    size_t e = in_.find("]]>", i + 9);
    return e == std::string_view::npos ? e : e + 3;
  }
  return past('>', i + 2);
}

size_t Reader::past(char c, size_t from) const {
  size_t e = in_.find(c, from);
  return e == std::string_view::npos ? e : e + 1;
}

// Appends to name and only ever sets selfClosing to true, so the caller passes in an empty name
// and false.
size_t Reader::tag(size_t at, std::string& name, bool& selfClosing) const {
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
          // Without its closing quote the value swallows the rest of the input, so the tag has no
          // end.
          if (close == std::string_view::npos) return close;
          k = close;
          state = AfterQuoted;
        } else if (c == '>') {
          return k + 1;
        } else {
          state = Unquoted;
        }
        break;
      // A "/" belongs to an unquoted value: "<a href=x/>" ends here without being self-closing.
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
        // The loop's ++k cancels this step back, so in "<a/b>" the "b" is seen a second time and
        // starts a name.
        --k;  // read again before an attribute name
        state = BeforeName;
        break;
    }
  }
  return std::string_view::npos;
}

bool Reader::endsAt(size_t k, std::string_view name) const {
  // Uses >= because a delimiter must follow the name; a name that runs up to the end of the input
  // is no end tag.
  if (k + name.size() >= in_.size()) return false;
  for (size_t j = 0; j < name.size(); ++j) {
    if (lower(in_[k + j]) != name[j]) return false;
  }
  const char after = in_[k + name.size()];
  return isSpace(after) || after == '/' || after == '>';
}

size_t Reader::rawTextEnd(std::string_view name, size_t from) const {
  for (size_t k = from; (k = in_.find("</", k)) != std::string_view::npos; k += 2) {
    if (endsAt(k + 2, name)) return k;
  }
  return in_.size();
}

size_t Reader::scriptEnd(size_t from) const {
  enum { Data, Esc, EscDash, EscDashDash, Dbl, DblDash, DblDashDash } s = Data;
  auto endTagAt = [&](size_t k) { return in_.compare(k, 2, "</") == 0 && endsAt(k + 2, "script"); };
  for (size_t k = from; k < in_.size(); ++k) {
    const char c = in_[k];
    switch (s) {
      case Data:
        if (c != '<') break;
        if (endTagAt(k)) return k;
        if (in_.compare(k, 4, "<!--") == 0) {
          // The dashes of "<!--" count towards a closing "-->", so "<!-->" goes straight back to
          // Data.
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
          // In "<!-- <script></script></script>" the first end tag only leads back to Esc, and the
          // second is the one returned.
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

}  // namespace page::markup
