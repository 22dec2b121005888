/*
 * Checks the way from a page's raw bytes to UTF-8 text. EncodingForLabel turns a label into an
 * encoding name, Sniff chooses that name from the bytes and the Content-Type value, and Decode
 * converts the bytes with it; MediaType and CharsetParam take the header apart. The tests share no
 * state and are mostly tables of input and expected result, apart from one that reads its rows
 * from a file under DATA_DIR.
 */
#include "page/charset.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "page/text.h"

namespace page {
namespace {

using namespace std::string_literals;

TEST(Charset, Labels) {
  struct Row {
    const char* label;
    const char* encoding;
  };
  // Labels are matched without regard to case or surrounding white space. Several map to a wider
  // encoding than they name, such as iso-8859-9 to windows-1254, and an unknown or empty label
  // gives an empty string.
  const Row rows[] = {
      {" Latin1\t", "windows-1252"},
      {"US-ASCII", "windows-1252"},
      {"utf8", "UTF-8"},
      {"x-sjis", "Shift_JIS"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"gb2312", "GBK"},
      {"iso-2022-kr", "replacement"},
      {"utf-16", "UTF-16LE"},
      {"koi8-ru", "KOI8-U"},
      {"iso-8859-9", "windows-1254"},
      {"bogus", ""},
      {"", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(EncodingForLabel(r.label), r.encoding) << r.label;
}

// The rows follow an order of precedence: byte order mark, then a known charset in the header,
// then a meta declaration, then the bytes themselves. Undeclared bytes are UTF-8 if they hold
// valid non-ASCII sequences and windows-1252 otherwise. An unknown name in the header is passed
// over, not taken as an answer.
TEST(Charset, Sniff) {
  struct Row {
    // A std::string, because the UTF-16 rows contain zero bytes at which a C string would end.
    // Those rows need the s suffix for the same reason.
    std::string head;
    const char* contentType;
    const char* want;
  };
  const std::string ascii = "<html><p>plain</p>";
  // 28 bytes of markup and 1100 spaces put what follows at offset 1128, beyond the 1024 bytes that
  // the HTML standard suggests scanning. Rows built on it test what is found later in the page.
  const std::string pad = "<html><head><title>t</title>" + std::string(1100, ' ');
  // In the "caf\xE9 x" rows, E9 would open a three-byte UTF-8 sequence that a space cannot
  // continue, so the text is not UTF-8.
  const Row rows[] = {
      {"\xEF\xBB\xBF<p>x", "text/html; charset=shift_jis", "UTF-8"},  // a BOM wins
      {"\xFF\xFEh\0i\0"s, "text/html; charset=utf-8", "UTF-16LE"},
      {"\xFE\xFF\0h"s, "", "UTF-16BE"},
      {ascii, "text/html; charset=\"EUC-KR\"", "EUC-KR"},
      {"<meta charset=koi8-r>" + ascii, "text/html; charset=nonsense", "KOI8-R"},
      {"<!-- <meta charset=koi8-r> --><META CHARSET='Shift_JIS'>", "", "Shift_JIS"},
      {"<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">", "",
       "windows-1251"},
      {"<meta content=\"text/html; charset=windows-1251\">", "", "windows-1252"},  // no pragma
      // a charset attribute after content wins, whether content named one or not
      {"<meta content=\"text/html\" charset=\"iso-8859-2\">", "", "ISO-8859-2"},
      {"<meta content=\"text/html; charset=koi8-r\" charset=\"iso-8859-2\">", "", "ISO-8859-2"},
      {"<meta charset=utf-16le>", "", "UTF-8"},
      // a declaration the bytes belie: the body is UTF-8 throughout
      {"<meta charset=gb2312><p>\xE8\xB0\xB7\xE6\xAD\x8C", "", "UTF-8"},
      {pad + "<meta charset=windows-1251><p>\xD0\x9C\xD0\xB8\xD1\x80", "", "UTF-8"},
      {"<meta charset=gb2312><p>\xB9\xC8\xB8\xE8", "", "GBK"},           // GBK bytes are not UTF-8
      {"<p>\xE8\xB0\xB7\xE6\xAD\x8C", "text/html; charset=gbk", "GBK"},  // the server's word
      {"<meta charset=x-user-defined>", "", "windows-1252"},
      {"<script>x=\"<meta charset=koi8-r>\"</script>", "", "KOI8-R"},
      {ascii, "", "windows-1252"},
      {ascii + "caf\xC3\xA9", "", "UTF-8"},
      {ascii + "caf\xE9 x", "", "windows-1252"},
      {std::string(1021, 'a') + "\xE6\x97", "", "UTF-8"},  // a character cut at the end
      // nothing declared in the first bytes, which are ASCII
      {pad + "<p>Gleick\xE2\x80\x99s", "text/html", "UTF-8"},
      {pad + "<p>Gleick\xE2\x80\x99s caf\xE9 x", "", "windows-1252"},  // not UTF-8 throughout
      {pad + "<p>caf\xE9 x", "", "windows-1252"},
      {pad + "<meta charset=utf-8></head><p>caf\xE9", "", "UTF-8"},  // a late meta decides
      {pad + "<meta http-equiv=content-type content='text/html; charset=koi8-r'><p>\xC1", "",
       "KOI8-R"},
      {pad + "</head><body><meta charset=koi8-r><p>\xC1", "", "windows-1252"},  // not in the head
      {pad + "<body><p>x</p><meta charset=koi8-r>", "", "windows-1252"},
      // a "meta" in the text of a script, style, title, textarea or template is none
      {pad +
           "<script>var t='<meta charset=\"windows-1251\">';</script></head><p>Gleick\xE2\x80\x99s",
       "", "UTF-8"},
      {pad + "<STYLE>/* <meta charset=koi8-r> */</style><p>\xC1", "", "windows-1252"},
      {pad + "<template><meta charset=koi8-r></template><p>\xC1", "", "windows-1252"},
      {pad + "<textarea><meta charset=koi8-r></textarea><p>\xC1", "", "windows-1252"},
      // ... and one after such an element still decides
      {pad + "<script>if (a<b) x='</scripts>';</script><meta charset=koi8-r><p>\xC1", "", "KOI8-R"},
      {pad + "<script>never closed <meta charset=koi8-r><p>\xC1", "", "windows-1252"},
  };
  for (const auto& r : rows) {
    // Prints the bytes escaped, since many heads hold zero bytes or are not valid text.
    EXPECT_EQ(Sniff(r.head, r.contentType), r.want) << ::testing::PrintToString(r.head);
  }
}

TEST(Charset, Decode) {
  struct Row {
    std::string bytes;
    const char* encoding;
    std::string want;
  };
  // Some literals are split after an escape because a hex escape takes every hex digit that
  // follows: \xFF and b written together would be one number. The two long rows put the odd byte
  // at index 7 and at index 8, the last of one group of eight and the first of the next. The
  // replacement encoding gives a single U+FFFD for input of whatever length, but nothing for empty
  // input.
  const Row rows[] = {
      {"\x93\xFA\x96\x7B\x8C\xEA", "Shift_JIS", "日本語"},
      {"\xC7\xD1\xB1\xB9\xBE\xEE", "EUC-KR", "한국어"},
      {"\x8C\x63\xB9\xE6\xB0\xA2\xC7\xCF", "EUC-KR", "똠방각하"},  // windows-949 extension
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251", "Привет"},
      {"\xA4\xA4\xA4\xE5", "Big5", "中文"},
      {"\xD6\xD0\xCE\xC4\x80", "gb18030", "中文€"},
      {"\xD6\xD0\x80", "GBK", "中€"},
      {"\xC6\xFC\xCB\xDC", "EUC-JP", "日本"},
      {"\x1B\x24\x42\x46\x7C\x4B\x5C\x1B\x28\x42", "ISO-2022-JP", "日本"},
      {"\xFF\xFEh\0i\0"s, "UTF-16LE", "hi"},
      {"\0h\0i"s, "UTF-16BE", "hi"},
      {"\xEF\xBB\xBFok", "UTF-8", "ok"},
      {"a\xFF"
       "b",
       "UTF-8", "a\uFFFDb"},
      {"\x80\x81\x9F\xE9", "windows-1252", "€\u0081Ÿé"},
      // ASCII runs on both sides of eight-byte boundaries
      {"0123456\xE9"
       "89abcdefgh\x80tail",
       "windows-1252", "0123456é89abcdefgh€tail"},
      {"01234567\xFF"
       "9abcdefgh",
       "UTF-8", "01234567\uFFFD9abcdefgh"},
      {"\xA4\xAA", "ISO-8859-16", "€Ș"},
      {"\xAE\xBE\xC1", "KOI8-U", "ўЎа"},
      {"a\x80\xFF", "x-user-defined", "a\uF780\uF7FF"},
      {"anything", "replacement", "\uFFFD"},
      {"", "replacement", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(Decode(r.bytes, r.encoding), r.want) << r.encoding;
}

// Every sequence that ICU's decoders once read differently from the
// standard's indexes (the committed list of tools/encoding-diff) now
// decodes as the standard says.
TEST(Charset, StandardIndexDifferences) {
  std::ifstream in(DATA_DIR "/whatwg-differences.tsv");
  // Without this a missing file would fail only at the row count, with no hint of the cause.
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string encoding, hex, want;
    std::getline(fields, encoding, '\t');
    std::getline(fields, hex, '\t');
    std::getline(fields, want, '\t');
    std::string bytes;
    // Two hex digits make a byte. The bound i + 1 keeps substr from taking half a pair at the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    std::string got;
    for (char32_t c : Runes(Decode(bytes, encoding))) {
      // Holds the longest result: a space, "U+", eight hex digits and the closing zero make 12.
      char buf[12];
      std::snprintf(buf, sizeof buf, "%sU+%04X", got.empty() ? "" : " ", static_cast<unsigned>(c));
      got += buf;
    }
    EXPECT_EQ(got, want) << encoding << " " << hex;
    ++rows;
  }
  // A file with nothing but comments would otherwise pass without a single comparison.
  EXPECT_GT(rows, 0);
}

// The walk of the double-byte decoders: a lead before ASCII, at the end,
// or before a byte that cannot trail.
TEST(Charset, DoubleByteErrors) {
  struct Row {
    std::string bytes;
    const char* encoding;
    std::string want;
  };
  // A byte that cannot complete the character is read again if it is ASCII: 81 40 in Big5 gives
  // U+FFFD and then "@", and in gb18030 81 30 before "z" gives U+FFFD and then "0z". A trail byte
  // above ASCII is used up with its lead, so C9 A1 in EUC-KR leaves one U+FFFD, not two.
  const Row rows[] = {
      {"\xA4", "Big5", "\uFFFD"},
      {"\x81\x40x", "Big5", "\uFFFD@x"},
      {"\x88\x62\x88\x64", "Big5", "\u00CA\u0304\u00CA\u030C"},
      {"\x81\x30\x81\x30", "gb18030", "\u0080"},
      {"\x81\x30z", "gb18030", "\uFFFD0z"},
      {"\x84\x31\xA4\x39", "gb18030", "\uFFFF"},
      {"\x82", "Shift_JIS", "\uFFFD"},
      {"\x82\x20\xA0\xFD", "Shift_JIS", "\uFFFD \uFFFD\uFFFD"},
      {"\xC9\xA1", "EUC-KR", "\uFFFD"},  // a user-defined row
      {"\x8F\xB0\xA1\x8E\xB1\xA4z", "EUC-JP", "\u4E02\uFF71\uFFFDz"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Decode(r.bytes, r.encoding), r.want)
        << r.encoding << " " << ::testing::PrintToString(r.bytes);
  }
}

TEST(Charset, MediaType) {
  struct Row {
    const char* header;
    const char* type;
    const char* charset;
  };
  // The type is trimmed and put in lower case, and needs exactly one slash, so "html" and
  // "text/html/x" give an empty string. The charset loses its quotes but keeps its case, and ends
  // at the next semicolon.
  const Row rows[] = {
      {"text/html; charset=UTF-8", "text/html", "UTF-8"},
      {" Text/HTML ", "text/html", ""},
      {"image/png", "image/png", ""},
      {"text/plain;charset=\"koi8-r\";format=flowed", "text/plain", "koi8-r"},
      {"", "", ""},
      {"html", "", ""},
      {"text/html/x", "", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(MediaType(r.header), r.type) << r.header;
    EXPECT_EQ(CharsetParam(r.header), r.charset) << r.header;
  }
}

}  // namespace
}  // namespace page
