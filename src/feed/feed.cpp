#include "feed/feed.h"

#include <algorithm>
#include <cstdio>

#include "feed/formats.h"
#include "feed/xml.h"
#include "page/charset.h"
#include "page/html.h"
#include "page/text.h"
#include "page/url.h"

namespace feed {
namespace {

// The encoding named by an XML declaration at the start of the bytes, by
// its standard name; empty when there is none or it names nothing known.
std::string_view declaredEncoding(std::string_view bytes) {
  std::string_view head = bytes.substr(0, page::kSniffBytes);
  const size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || !head.substr(start).starts_with("<?xml")) return {};
  head = head.substr(start, head.find("?>", start) - start);
  const size_t at = head.find("encoding");
  if (at == std::string_view::npos) return {};
  std::string_view rest = head.substr(at + 8);
  rest = page::Trim(rest);
  if (!rest.starts_with('=')) return {};
  rest = page::Trim(rest.substr(1));
  if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return {};
  const size_t end = rest.find(rest[0], 1);
  if (end == std::string_view::npos) return {};
  return page::EncodingForLabel(rest.substr(1, end - 1));
}

// How the bytes read as UTF-8: characters beyond ASCII, and bytes that
// are not UTF-8.
struct Utf8Count {
  size_t multibyte = 0, invalid = 0;
};
Utf8Count countUtf8(std::string_view s) {
  Utf8Count c;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = page::Utf8Length(s, i);
    if (n == 0) {
      ++c.invalid;
      ++i;
    } else {
      c.multibyte += n > 1 ? 1 : 0;
      i += n;
    }
  }
  return c;
}

std::string_view encodingOf(std::string_view bytes, std::string_view contentType) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return "UTF-8";
  if (bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string_view("\0<\0?", 4))) {
    return "UTF-16BE";
  }
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with(std::string_view("<\0?\0", 4))) {
    return "UTF-16LE";
  }
  const Utf8Count utf8 = countUtf8(bytes);
  std::string_view header = page::EncodingForLabel(page::CharsetParam(contentType));
  // Servers label all sorts of things Latin-1 by default; text that is
  // UTF-8 (and not plain ASCII) was not written in it.
  if (header == "windows-1252" && utf8.invalid == 0 && utf8.multibyte > 0) return "UTF-8";
  // UTF-16 labels are for bytes that begin as UTF-16 does, checked above.
  std::string_view chosen = header;
  if (chosen.empty() || chosen.starts_with("UTF-16")) chosen = declaredEncoding(bytes);
  if (chosen.empty() || chosen.starts_with("UTF-16")) chosen = "UTF-8";
  // Feeds said to be UTF-8 (or saying nothing) that hold Latin-1 bytes and
  // not one UTF-8 character were written in windows-1252, as the tools
  // that made them assumed; a few stray bytes among UTF-8 stay stray.
  if (chosen == "UTF-8" && utf8.invalid > 0 && utf8.multibyte == 0) return "windows-1252";
  return chosen;
}

// Control characters other than tab and line breaks are not allowed in XML,
// and end expat's reading; feeds carry them from pasted text now and then.
void dropControls(std::string& s) {
  std::erase_if(s, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 && u != '\t' && u != '\n' && u != '\r';
  });
}

// A 64-bit FNV-1a digest in hexadecimal: a stable name for an entry that
// has neither id nor link.
std::string digest(std::string_view a, std::string_view b) {
  uint64_t h = 14695981039346656037ull;
  auto add = [&](std::string_view s) {
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
  };
  add(a);
  add("\n");
  add(b);
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

}  // namespace

std::expected<Feed, Error> Parse(std::string_view bytes, std::string_view contentType,
                                 std::string_view address) {
  if (bytes.size() > kMaxFeedBytes) {
    return std::unexpected(Error{Error::Kind::TooBig, std::to_string(bytes.size()) + " bytes"});
  }
  std::string text = detail::DecodeText(bytes, contentType);
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::unexpected(Error{Error::Kind::NotAFeed, "empty"});
  std::string_view body = std::string_view(text).substr(start);
  if (body[0] == '{') return detail::FromJson(body, address);
  if (body[0] == '<') return detail::FromXml(body, address);
  return std::unexpected(Error{Error::Kind::NotAFeed, "neither XML nor JSON"});
}

namespace detail {

std::string DecodeText(std::string_view bytes, std::string_view contentType) {
  std::string text = page::Decode(bytes, encodingOf(bytes, contentType));
  dropControls(text);
  return text;
}

std::string PlainText(std::string_view s) {
  const bool markup = std::ranges::any_of(s, [](char c) { return c == '<' || c == '&'; });
  if (!markup) return page::Collapse(s);
  page::Html html = page::Html::Parse(std::string(s));
  std::string out;
  page::Visit(html.Document(), [&](const page::Node* n) {
    if (page::IsText(n)) out += page::TextOf(n);
    if (page::Tag(n) == GUMBO_TAG_BR) out += ' ';
    return page::Step::Enter;
  });
  // Gumbo turns a hexadecimal reference too large for any character
  // ("&#xeeeeeeee;") into a lone byte, which is not UTF-8; decoding
  // makes it U+FFFD.
  return page::Collapse(page::Decode(out, "UTF-8"));
}

std::string TextToHtml(std::string_view text) {
  std::string out;
  for (const std::string& para : page::Paragraphs(text)) {
    out += "<p>";
    xml::Escape(out, para, false);
    out += "</p>";
  }
  return out;
}

std::string Resolve(std::string_view base, std::string_view ref) {
  ref = page::Trim(ref);
  if (ref.empty()) return {};
  std::optional<page::Url> u;
  if (auto b = page::Url::Parse(base)) u = b->Resolve(ref);
  if (!u) u = page::Url::Parse(ref);
  // "https:/x" parses, but names no site.
  if (!u || !u->IsHttp() || u->Host().empty()) return {};
  return u->Text();
}

void Finish(Feed& f) {
  if (f.Entries.size() > kMaxEntries) {
    f.Entries.resize(kMaxEntries);
    f.Cut = true;
  }
  for (Entry& e : f.Entries) {
    e.ID = std::string(page::Trim(e.ID));
    if (e.ID.empty()) e.ID = e.Link;
    if (e.ID.empty()) e.ID = "digest:" + digest(e.Title, e.Content.empty() ? e.Summary : e.Content);
  }
}

}  // namespace detail
}  // namespace feed
