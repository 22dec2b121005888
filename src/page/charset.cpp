/*
 * Turns the bytes of a fetched page into UTF-8 text in two stages. Sniff picks an encoding name
 * from a byte-order mark, the Content-Type header, a declaration in the markup or the shape of the
 * bytes, and Decode converts the bytes by that name. Names are the canonical spellings
 * EncodingForLabel returns, and Decode compares them exactly. Single-byte encodings go through
 * 128-entry tables and the double-byte ones through pointer tables built from ICU at first use and
 * then kept for the life of the process; the rest go to an ICU converter directly. Undecodable
 * input becomes U+FFFD instead of stopping the conversion.
 */
#include "page/charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "page/text.h"
#include "page/whatwg_fixes.h"

namespace page {
namespace {

// Both views point at string literals, so an encoding name handed out from the table stays valid
// for the whole run. Labels must be entered in lower case, because the lookup lowers its input and
// then compares exactly.
struct Label {
  std::string_view label;
  std::string_view encoding;
};

// Every label of the WHATWG Encoding standard and the encoding it names.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"866", "IBM866"},
    {"cp866", "IBM866"},
    {"csibm866", "IBM866"},
    {"ibm866", "IBM866"},
    {"csisolatin2", "ISO-8859-2"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso88592", "ISO-8859-2"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"l2", "ISO-8859-2"},
    {"latin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso88593", "ISO-8859-3"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"l3", "ISO-8859-3"},
    {"latin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso88594", "ISO-8859-4"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"l4", "ISO-8859-4"},
    {"latin4", "ISO-8859-4"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"cyrillic", "ISO-8859-5"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso88595", "ISO-8859-5"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"arabic", "ISO-8859-6"},
    {"asmo-708", "ISO-8859-6"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"ecma-114", "ISO-8859-6"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso88596", "ISO-8859-6"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"csisolatingreek", "ISO-8859-7"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso88597", "ISO-8859-7"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"csiso88598e", "ISO-8859-8"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"hebrew", "ISO-8859-8"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso88598", "ISO-8859-8"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"visual", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"logical", "ISO-8859-8-I"},
    {"csisolatin6", "ISO-8859-10"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso885910", "ISO-8859-10"},
    {"l6", "ISO-8859-10"},
    {"latin6", "ISO-8859-10"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso885913", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso885914", "ISO-8859-14"},
    {"csisolatin9", "ISO-8859-15"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"},
    {"iso_8859-15", "ISO-8859-15"},
    {"l9", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"cskoi8r", "KOI8-R"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8_r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"csmacintosh", "macintosh"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"x-mac-roman", "macintosh"},
    {"dos-874", "windows-874"},
    {"iso-8859-11", "windows-874"},
    {"iso8859-11", "windows-874"},
    {"iso885911", "windows-874"},
    {"tis-620", "windows-874"},
    {"windows-874", "windows-874"},
    {"cp1250", "windows-1250"},
    {"windows-1250", "windows-1250"},
    {"x-cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"windows-1251", "windows-1251"},
    {"x-cp1251", "windows-1251"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"ascii", "windows-1252"},
    {"cp1252", "windows-1252"},
    {"cp819", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso88591", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"l1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"windows-1252", "windows-1252"},
    {"x-cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"windows-1253", "windows-1253"},
    {"x-cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"csisolatin5", "windows-1254"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-148", "windows-1254"},
    {"iso8859-9", "windows-1254"},
    {"iso88599", "windows-1254"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"l5", "windows-1254"},
    {"latin5", "windows-1254"},
    {"windows-1254", "windows-1254"},
    {"x-cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"windows-1255", "windows-1255"},
    {"x-cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"windows-1256", "windows-1256"},
    {"x-cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"windows-1257", "windows-1257"},
    {"x-cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"windows-1258", "windows-1258"},
    {"x-cp1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"chinese", "GBK"},
    {"csgb2312", "GBK"},
    {"csiso58gb231280", "GBK"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"iso-ir-58", "GBK"},
    {"x-gbk", "GBK"},
    {"gb18030", "gb18030"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"cn-big5", "Big5"},
    {"csbig5", "Big5"},
    {"x-x-big5", "Big5"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"csshiftjis", "Shift_JIS"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"windows-31j", "Shift_JIS"},
    {"x-sjis", "Shift_JIS"},
    {"cseuckr", "EUC-KR"},
    {"csksc56011987", "EUC-KR"},
    {"euc-kr", "EUC-KR"},
    {"iso-ir-149", "EUC-KR"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"windows-949", "EUC-KR"},
    {"csiso2022kr", "replacement"},
    {"hz-gb-2312", "replacement"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-kr", "replacement"},
    {"replacement", "replacement"},
    {"unicodefffe", "UTF-16BE"},
    {"utf-16be", "UTF-16BE"},
    {"csunicode", "UTF-16LE"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"x-user-defined", "x-user-defined"},
};

// ICU's converter for each encoding, with the corrections the standard
// needs: Big5 is Big5-HKSCS, EUC-KR is windows-949, GBK decodes as gb18030.
struct IcuName {
  std::string_view encoding;
  const char* converter;
};
// Encodings with a hand-written table, such as windows-1252 and KOI8-U, have no row here.
// ISO-8859-8-I shares a converter with ISO-8859-8, since the two differ in text direction and not
// in their characters.
constexpr IcuName kIcuNames[] = {
    {"UTF-8", "UTF-8"},
    {"IBM866", "ibm-866"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"ISO-8859-3", "ISO-8859-3"},
    {"ISO-8859-4", "ISO-8859-4"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"ISO-8859-6", "ISO-8859-6"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"ISO-8859-8", "ISO-8859-8"},
    {"ISO-8859-8-I", "ISO-8859-8"},
    {"ISO-8859-10", "ISO-8859-10"},
    {"ISO-8859-13", "ISO-8859-13"},
    {"ISO-8859-14", "ISO-8859-14"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"KOI8-R", "KOI8-R"},
    {"macintosh", "macintosh"},
    {"windows-874", "windows-874"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"GBK", "GB18030"},
    {"gb18030", "GB18030"},
    {"Big5", "Big5-HKSCS"},
    {"EUC-JP", "EUC-JP"},
    {"ISO-2022-JP", "ISO-2022-JP"},
    {"Shift_JIS", "windows-31j"},
    {"EUC-KR", "windows-949"},
    {"UTF-16BE", "UTF-16BE"},
    {"UTF-16LE", "UTF-16LE"},
};

// Upper halves of the single-byte encodings decoded here rather than by ICU.
constexpr std::array<uint16_t, 128> kWindows1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
    0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB,
    0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// Indexed by byte minus 0x80, like its neighbours: byte 0xA4 is entry 36, which is U+20AC.
constexpr std::array<uint16_t, 128> kIso8859_16 = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B,
    0x008C, 0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097,
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0104, 0x0105, 0x0141,
    0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B,
    0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB,
    0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x015B,
    0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};
// KOI8-U as the standard defines it (KOI8-RU: with U+045E and U+040E at 0xAE and 0xBE).
constexpr std::array<uint16_t, 128> kKoi8U = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524, 0x252C, 0x2534, 0x253C, 0x2580,
    0x2584, 0x2588, 0x258C, 0x2590, 0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7, 0x2550, 0x2551, 0x2552, 0x0451,
    0x0454, 0x2554, 0x0456, 0x0457, 0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x0491, 0x045E, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x0404, 0x2563, 0x0406, 0x0407, 0x2566, 0x2567, 0x2568, 0x2569,
    0x256A, 0x0490, 0x040E, 0x00A9, 0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441,
    0x0442, 0x0443, 0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413, 0x0425, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A};

// The first byte at or after i above 127, or the end: most of a page is
// ASCII, looked at eight bytes at a time.
size_t asciiEnd(std::string_view s, size_t i) {
  // The test is written as i + 8 <= size so that it can't wrap on input shorter than eight bytes,
  // as size - 8 would.
  for (; i + 8 <= s.size(); i += 8) {
    // memcpy reads the word at any alignment, which a cast pointer would not be allowed to do.
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // The mask keeps the top bit of each byte, so the test works in either byte order. It tells
    // that the block holds a high byte but not where: for "abc" followed by 0xE9 it stops with i
    // still at the block's start, and the loop below walks on to index 3.
    if (w & 0x8080808080808080ULL) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  // Equals s.size() when the rest is ASCII, so callers must check for that before they read the
  // byte there.
  return i;
}

// Copies runs of ASCII whole and maps the high bytes one at a time. A null table selects
// x-user-defined, where bytes 0x80 to 0xFF become U+F780 to U+F7FF; 0xFF, for instance, is 0xF780
// + 0x7F.
std::string decodeSingleByte(std::string_view bytes, const std::array<uint16_t, 128>* upper) {
  std::string out;
  // A guess for mostly ASCII text. The string still grows if many bytes need two or three bytes of
  // UTF-8.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (size_t i = 0; i < bytes.size();) {
    const size_t ascii = asciiEnd(bytes, i);
    out.append(bytes.substr(i, ascii - i));  // ASCII is itself
    if (ascii == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[ascii]);
    // b is at least 0x80 here because asciiEnd stopped on it, so the index lies between 0 and 127.
    AppendRune(out, upper != nullptr ? (*upper)[b - 0x80] : 0xF780 + (b - 0x80));
    i = ascii + 1;
  }
  return out;
}

// Each byte sequence a converter cannot decode becomes one U+FFFD, except
// gb18030's lone 0x80, which the standard reads as the euro sign.
void substitute(const void* context, UConverterToUnicodeArgs* args, const char* units,
                int32_t length, UConverterCallbackReason reason, UErrorCode* err) {
  // The reasons above this one tell the callback of a reset, close or clone of the converter. No
  // input is attached to them, so writing a character would add text that the page does not have.
  if (reason > UCNV_IRREGULAR) return;
  // The context is a flag and is not dereferenced: any non-null pointer means gb18030.
  bool gb18030 = context != nullptr;
  UChar c =
      (gb18030 && length == 1 && static_cast<unsigned char>(units[0]) == 0x80) ? 0x20AC : 0xFFFD;
  *err = U_ZERO_ERROR;
  // The error has to be cleared first. ICU functions return at once when handed a failure code,
  // and a code left set would also end the conversion at this sequence.
  ucnv_cbToUWriteUChars(args, &c, 1, 0, err);
}

// Lets unique_ptr close the converter on each way out of decodeIcu.
struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

// Opens a converter for the call, so it carries no shift state from one text to the next. The
// result is empty if the conversion itself fails; bad sequences don't count as failure, as
// substitute handles them.
std::string decodeIcu(std::string_view bytes, const char* name, bool gb18030) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterClose> cnv(ucnv_open(name, &err));
  if (U_FAILURE(err))
    return decodeSingleByte(bytes, &kWindows1252);  // cannot happen with full ICU data
  // The address of kIcuNames serves only as a non-null marker for substitute.
  ucnv_setToUCallBack(cnv.get(), substitute, gb18030 ? &kIcuNames : nullptr, nullptr, nullptr,
                      &err);
  // At most four bytes of UTF-8 for each input byte, plus room for a
  // substitution at the end.
  std::string out(bytes.size() * 4 + 16, '\0');
  err = U_ZERO_ERROR;
  // n is the number of bytes written. The buffer is sized for the worst case, so ten input bytes
  // get 56, and is cut down to n afterwards.
  int32_t n = ucnv_toAlgorithmic(UCNV_UTF8, cnv.get(), out.data(), static_cast<int32_t>(out.size()),
                                 bytes.data(), static_cast<int32_t>(bytes.size()), &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

constexpr uint32_t kReplacement = 0xFFFD;

// The private use area of the basic plane, where converters put characters that Unicode has no
// code point for.
bool privateUse(uint32_t c) {
  return c >= 0xE000 && c <= 0xF8FF;
}

// What ICU's converter makes of each sequence, one code point per sequence,
// 0 where it makes an error or more than one character. Decoded in one go,
// each sequence followed by a line feed.
std::vector<uint32_t> icuCodePoints(const char* converter, const std::vector<std::string>& seqs) {
  // One conversion of the joined text saves opening a converter for each sequence, of which a
  // table can have more than twenty thousand.
  std::string all;
  for (const auto& q : seqs) all += q + "\n";
  std::string utf8 = decodeIcu(all, converter, false);
  std::vector<uint32_t> out;
  out.reserve(seqs.size());
  // The character last seen and the number seen since the previous line feed; together they tell
  // whether a sequence made exactly one character.
  uint32_t only = 0;
  int count = 0;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = NextRune(utf8, i);
    if (c == '\n') {
      // Pushing at each line feed keeps out[k] in step with seqs[k]. A sequence that gave two
      // characters has count 2 and is stored as 0, as is one that gave U+FFFD.
      out.push_back(count == 1 && only != kReplacement ? only : 0);
      count = 0;
      continue;
    }
    only = c;
    ++count;
  }
  // Fixes the length whatever the converter did. If decodeIcu returned nothing, each entry is 0
  // and reads as undecodable.
  out.resize(seqs.size());
  return out;
}

// A double-byte decoding table: the code point of each pointer, 0 for none,
// made from ICU's converter at first use and corrected where the standard's
// index differs.
struct PairTable {
  std::vector<uint32_t> at;
  // A pointer past the end gives 0, the same answer as an unassigned one, so callers need a single
  // test.
  uint32_t operator[](uint32_t pointer) const { return pointer < at.size() ? at[pointer] : 0; }
};

// bytesOf is the inverse of the pointer formula in the matching decoder: it gives the bytes whose
// pointer is p. The two must be changed together, or characters land at the wrong index.
PairTable buildTable(const char* converter, uint32_t count,
                     const std::function<std::string(uint32_t)>& bytesOf, bool dropPrivateUse,
                     std::span<const whatwg::Fix> fixes) {
  std::vector<std::string> seqs;
  seqs.reserve(count);
  for (uint32_t p = 0; p < count; ++p) seqs.push_back(bytesOf(p));
  PairTable t{icuCodePoints(converter, seqs)};
  // This comes before the fixes so that a private use character which a fix puts in place is kept.
  if (dropPrivateUse) {
    for (auto& c : t.at) {
      if (privateUse(c)) c = 0;
    }
  }
  for (const auto& f : fixes) {
    // A fix to U+FFFD takes the character away, stored as 0 like the other gaps. A fix beyond the
    // table is passed over.
    if (f.pointer < t.at.size()) t.at[f.pointer] = f.codePoint == kReplacement ? 0 : f.codePoint;
  }
  return t;
}

// The braces make a string of exactly these two characters, so a zero byte would not end it.
std::string twoBytes(uint32_t lead, uint32_t trail) {
  return {static_cast<char>(lead), static_cast<char>(trail)};
}

// The standard's decoders for the double-byte encodings. Each walks the
// bytes as the standard does (which byte leads, which trails, an ASCII byte
// after a lead read again on its own) and looks characters up in a table.

constexpr uint32_t kLead = 0xFFFFFFFF;

// The walk most of them share: single(b) gives the character of a byte that
// stands alone, or kLead for one that leads a pair; pair(lead, trail, out)
// writes what the two name and tells whether they name anything. A lead at
// the end, or a pair that names nothing, is an error, and an ASCII byte
// after the lead is then read again.
template <typename Single, typename Pair>
std::string walkPairs(std::string_view bytes, Single single, Pair pair) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // An error byte comes back from single as U+FFFD and is written like any other character,
    // using up one byte.
    if (uint32_t c = single(b); c != kLead) {
      AppendRune(out, c);
      continue;
    }
    // Checked before the trail is read. The lead was the last byte, so the loop ends after this.
    if (i + 1 >= bytes.size()) {
      AppendRune(out, kReplacement);
      continue;
    }
    auto t = static_cast<unsigned char>(bytes[i + 1]);
    if (!pair(b, t, out)) {
      AppendRune(out, kReplacement);
      // In EUC-KR, 0x81 0x20 gives U+FFFD and then a space, while 0x81 0xFF gives a single U+FFFD
      // for both bytes. Swallowing the ASCII byte could hide a quote or a '<' and change how the
      // markup reads.
      if (t < 0x80) continue;  // the ASCII byte is read again
    }
    // Steps over the trail; the loop's own increment steps over the lead.
    ++i;
  }
  return out;
}

// The bytes that stand alone in Big5 and EUC-KR: ASCII, and 0x80 and 0xFF
// as errors; every other byte leads.
uint32_t asciiOrLead(unsigned char b) {
  if (b < 0x80) return b;
  // With these two ruled out, a lead is 0x81 to 0xFE, which makes 126 rows and keeps b - 0x81 from
  // going below zero.
  return b == 0x80 || b == 0xFF ? kReplacement : kLead;
}

// Writes c unless it is 0 (no character); whether it wrote.
bool put(std::string& out, uint32_t c) {
  // The result lets a pair function return the lookup's outcome directly to walkPairs.
  if (c != 0) AppendRune(out, c);
  return c != 0;
}

// A trail is 0x40 to 0x7E or 0xA1 to 0xFE, 63 + 94 = 157 values, so the pointer is the row of the
// lead times 157 plus the trail's place.
std::string decodeBig5(std::string_view bytes) {
  // A function-local static is built once, on the first call, even if several threads arrive
  // together.
  static const PairTable table = buildTable(
      "Big5-HKSCS", 126 * 157,
      [](uint32_t p) {
        // Places 0 to 62 are trails 0x40 to 0x7E. Place 63 jumps the gap: 0x3F + 0x62 = 0xA1.
        uint32_t t = p % 157;
        return twoBytes(p / 157 + 0x81, t + (t < 0x3F ? 0x40 : 0x62));
      },
      true, whatwg::kBig5);
  return walkPairs(bytes, asciiOrLead, [](unsigned char b, unsigned char t, std::string& out) {
    // Rejected before the arithmetic, since a trail outside the two ranges would yield a pointer
    // that belongs to another pair.
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE))) return false;
    // For 0x88 0x62 this is 7 * 157 + 34 = 1133.
    uint32_t pointer = (b - 0x81) * 157 + (t - (t < 0x7F ? 0x40 : 0x62));
    // Four pointers stand for a letter with a combining mark.
    if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) {
      // A table entry holds one code point, so these pairs are written by hand: 1133 gives U+00CA
      // U+0304 and 1166 gives U+00EA U+030C.
      AppendRune(out, pointer < 1150 ? 0x00CA : 0x00EA);
      AppendRune(out, pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C);
      return true;
    }
    return put(out, table[pointer]);
  });
}

// Has its own walk because a sequence may be one, two or four bytes long. Four-byte sequences are
// gathered and given to ICU in runs, while pairs are looked up in the table. GBK is decoded here
// too.
std::string decodeGb18030(std::string_view bytes) {
  static const PairTable table = buildTable(
      "GB18030", 126 * 190,
      [](uint32_t p) {
        // Trails are 0x40 to 0x7E and 0x80 to 0xFE, 190 in all. Only 0x7F is skipped, so place 63
        // becomes 0x3F + 0x41 = 0x80.
        uint32_t t = p % 190;
        return twoBytes(p / 190 + 0x81, t + (t < 0x3F ? 0x40 : 0x41));
      },
      false, whatwg::kGb18030);
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  std::string fourByte;  // a run of four-byte sequences, which ICU decodes as the standard does
  // Must run before anything else is written to out; otherwise a pending run would appear after
  // text that follows it in the page.
  auto flush = [&] {
    if (fourByte.empty()) return;
    out += decodeIcu(fourByte, "GB18030", true);
    fourByte.clear();
  };
  // The bounds test is part of the range test, so looking ahead past the end is simply false.
  auto in = [&](size_t k, unsigned lo, unsigned hi) {
    return k < bytes.size() && static_cast<unsigned char>(bytes[k]) >= lo &&
           static_cast<unsigned char>(bytes[k]) <= hi;
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // A digit in second place can't be a trail of a pair, so this is either the start of a
    // four-byte sequence or an error.
    if (in(i, 0x81, 0xFE) && in(i + 1, 0x30, 0x39)) {
      if (in(i + 2, 0x81, 0xFE) && in(i + 3, 0x30, 0x39)) {
        fourByte.append(bytes.substr(i, 4));
        // Three here and one from the loop pass over the four bytes.
        i += 3;
        continue;
      }
      flush();
      // For 0x81 0x30 0x41 the output is U+FFFD and then "0A": nothing after the lead is lost.
      AppendRune(out, kReplacement);  // the bytes after the lead are read again
      continue;
    }
    flush();
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (b == 0x80) {
      AppendRune(out, 0x20AC);
    } else if (b == 0xFF || i + 1 >= bytes.size()) {
      AppendRune(out, kReplacement);
    } else {
      auto t = static_cast<unsigned char>(bytes[i + 1]);
      // Stays 0 for a trail out of range as well as for an unassigned pair, so both take the same
      // error path below.
      uint32_t c = 0;
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
        // For 0x81 0x80 this is 0 * 190 + 63, the inverse of the lambda above.
        c = table[(b - 0x81) * 190 + (t - (t < 0x7F ? 0x40 : 0x41))];
      }
      AppendRune(out, c == 0 ? kReplacement : c);
      // A good pair uses both bytes, and so does a bad one with a high trail. With 0x81 0x7F the
      // 0x7F stays and is written next.
      if (c != 0 || t >= 0x80) ++i;  // else the ASCII byte is read again
    }
  }
  // A text that ends in four-byte sequences still has its last run waiting here.
  flush();
  return out;
}

// Leads fall in two blocks with the single-byte katakana between them: 0x81 to 0x9F and 0xE0 to
// 0xFC, 31 + 29 = 60 rows of 188 trails each.
std::string decodeShiftJis(std::string_view bytes) {
  static const PairTable table =
      buildTable("windows-31j", 60 * 188,
                 [](uint32_t p) {
                   // Row 30 is lead 0x9F and row 31 is 0x1F + 0xC1 = 0xE0, which jumps the
                   // katakana block.
                   uint32_t l = p / 188, t = p % 188;
                   return twoBytes(l + (l < 0x1F ? 0x81 : 0xC1), t + (t < 0x3F ? 0x40 : 0x41));
                 },
                 false, {});
  auto single = [](unsigned char b) -> uint32_t {
    // 0x80 is let through as U+0080 here, where asciiOrLead treats it as an error.
    if (b <= 0x80) return b;
    // 0xA1 becomes U+FF61 and 0xDF becomes U+FF9F.
    if (b >= 0xA1 && b <= 0xDF) return 0xFF61 + b - 0xA1;  // half-width katakana
    bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    // What is left for the error case is 0xA0 and 0xFD to 0xFF.
    return lead ? kLead : kReplacement;
  };
  return walkPairs(bytes, single, [](unsigned char b, unsigned char t, std::string& out) {
    if (!((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC))) return false;
    // For 0x82 0xA0 this is 1 * 188 + 95 = 283, the hiragana U+3042.
    uint32_t pointer = (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
    // Pointers 8836 to 10715 are the user-defined rows, computed rather than looked up: 0xF0 0x40
    // is 8836 and gives U+E000, and 0xF9 0xFC is 10715 and gives U+E757.
    return put(out, pointer >= 8836 && pointer <= 10715 ? 0xE000 + pointer - 8836 : table[pointer]);
  });
}

std::string decodeEucKr(std::string_view bytes) {
  // The trails 0x41 to 0xFE are treated as one unbroken range of 190, so no gap has to be jumped;
  // pairs that ICU doesn't know simply hold 0.
  static const PairTable table =
      buildTable("windows-949", 126 * 190,
                 [](uint32_t p) { return twoBytes(p / 190 + 0x81, p % 190 + 0x41); }, true, {});
  return walkPairs(bytes, asciiOrLead, [](unsigned char b, unsigned char t, std::string& out) {
    // The range test must come first, because the index is computed only once it has passed. 0xB0
    // 0xA1 is 47 * 190 + 96 = 9026, the syllable U+AC00.
    return t >= 0x41 && t <= 0xFE && put(out, table[(b - 0x81) * 190 + (t - 0x41)]);
  });
}

// Doesn't use walkPairs, because a 0x8F prefix makes a three-byte sequence. Two tables of 94 by 94
// are kept, one for plain pairs and one for those behind the prefix.
std::string decodeEucJp(std::string_view bytes) {
  auto pair = [](uint32_t p) { return twoBytes(p / 94 + 0xA1, p % 94 + 0xA1); };
  static const PairTable jis0208 = buildTable("EUC-JP", 94 * 94, pair, true, {});
  static const PairTable jis0212 = buildTable(
      "EUC-JP", 94 * 94,
      [](uint32_t p) {
        // The prefix is part of the sequence given to ICU, which is how the same converter yields
        // the second character set.
        return std::string{'\x8F', static_cast<char>(p / 94 + 0xA1),
                           static_cast<char>(p % 94 + 0xA1)};
      },
      true, whatwg::kJis0212);
  // Used for the row byte after 0x8F as well as for the last byte, since both lie in the same
  // range. It is false past the end.
  auto trailAt = [&](size_t k) {
    return k < bytes.size() && static_cast<unsigned char>(bytes[k]) >= 0xA1 &&
           static_cast<unsigned char>(bytes[k]) <= 0xFE;
  };
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    // 0x8E and one more byte stand for a half-width katakana: 0x8E 0xB1 gives 0xFF61 + 0x10 =
    // U+FF71.
    if (b == 0x8E && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) >= 0xA1 &&
        static_cast<unsigned char>(bytes[i + 1]) <= 0xDF) {
      AppendRune(out, 0xFF61 + static_cast<unsigned char>(bytes[i + 1]) - 0xA1);
      ++i;
      continue;
    }
    bool second = b == 0x8F;  // JIS X 0212 follows
    // The index of the byte that gives the row, so the code below serves both the two-byte and the
    // three-byte form.
    size_t lead = second ? i + 1 : i;
    if ((b >= 0xA1 && b <= 0xFE) || (second && trailAt(lead))) {
      if (trailAt(lead + 1)) {
        auto l = static_cast<unsigned char>(bytes[lead]);
        auto t = static_cast<unsigned char>(bytes[lead + 1]);
        // 0xA4 0xA2 is 3 * 94 + 1 = 283. Both bytes have been checked to be 0xA1 or more, so
        // neither difference is negative.
        uint32_t pointer = (l - 0xA1) * 94 + t - 0xA1;
        uint32_t c = second ? jis0212[pointer] : jis0208[pointer];
        // A well-formed sequence that names nothing is one error, and its bytes are used up with
        // it.
        AppendRune(out, c == 0 ? kReplacement : c);
        i = lead + 1;
        continue;
      }
      AppendRune(out, kReplacement);
      i = lead;  // an ASCII byte after the lead is read again; others go with it
      // 0xA4 0x41 gives U+FFFD and then "A", while 0xA4 0x80 gives one U+FFFD for both.
      if (lead + 1 < bytes.size() && static_cast<unsigned char>(bytes[lead + 1]) >= 0x80) ++i;
      continue;
    }
    // Reached by high bytes that begin no sequence, such as 0x80 and 0xFF, and by 0x8E or 0x8F
    // without a fitting byte after it. One byte is used up.
    AppendRune(out, kReplacement);
  }
  return out;
}

// Upper halves of the single-byte encodings that ICU decodes, taken from ICU
// at first use and corrected where the standard differs.
const std::array<uint16_t, 128>& singleByteTable(std::string_view encoding, const char* converter) {
  static std::mutex mu;
  // Each array sits behind its own pointer, so the references handed out stay good when the vector
  // grows and moves its elements. Entries are not removed or changed once added.
  static std::vector<std::pair<std::string, std::unique_ptr<std::array<uint16_t, 128>>>> made;
  // Held while a table is made too, so two threads that want the same encoding don't both build
  // it.
  std::lock_guard lock(mu);
  for (const auto& [name, table] : made) {
    // The key is the encoding and not the converter, because corrections go by encoding: two
    // encodings that share a converter can have different tables.
    if (name == encoding) return *table;
  }
  std::vector<std::string> seqs;
  // One sequence per high byte, in order, so entry k belongs to byte 0x80 + k.
  for (int b = 0x80; b <= 0xFF; ++b) seqs.emplace_back(1, static_cast<char>(b));
  std::vector<uint32_t> cps = icuCodePoints(converter, seqs);
  auto table = std::make_unique<std::array<uint16_t, 128>>();
  // Entries are 16 bits wide, so a gap, marked 0 by icuCodePoints, is stored as U+FFFD and
  // decodeSingleByte needs no separate error case.
  for (size_t k = 0; k < 128; ++k) {
    (*table)[k] = static_cast<uint16_t>(cps[k] == 0 || cps[k] > 0xFFFF ? kReplacement : cps[k]);
  }
  // Runs after the copy from ICU, so that a correction overrides what the converter said.
  for (const auto& f : whatwg::kSingleBytes) {
    if (encoding == f.encoding) (*table)[f.byte - 0x80] = static_cast<uint16_t>(f.codePoint);
  }
  made.emplace_back(std::string(encoding), std::move(table));
  return *made.back().second;
}

// Whether s is valid UTF-8; a character cut off at the very end is allowed
// when allowCut is set. Reports whether any byte was above 127.
bool validUtf8(std::string_view s, bool allowCut, bool* nonAscii) {
  *nonAscii = false;
  // Goes from one non-ASCII character to the next, so only those are measured.
  for (size_t i = asciiEnd(s, 0); i < s.size(); i = asciiEnd(s, i)) {
    bool cut = false;
    size_t n = Utf8Length(s, i, &cut);
    *nonAscii = true;
    // Only the first bad spot is looked at. nonAscii may be set although the result is false, so
    // callers test the result before they rely on it.
    if (n == 0) return cut && allowCut;
    i += n;
  }
  return true;
}

// Unlike isspace, this leaves out the vertical tab (0x0B) and doesn't depend on the locale.
bool isAsciiSpace(unsigned char c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// s without ASCII white space at both ends (labels and header values).
std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Only s is folded, so word must be given in lower case. A word that would run past the end is no
// match.
bool startsWithFold(std::string_view s, size_t pos, std::string_view word) {
  if (pos + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = s[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Whether a tag named by `open` ("<body", "</head") starts at pos.
bool startsWithTag(std::string_view s, size_t pos, std::string_view open) {
  if (!startsWithFold(s, pos, open)) return false;
  size_t after = pos + open.size();
  // The character after the name must end it, so "<bodyguard" is not "<body". A name that runs up
  // to the end of the input counts as a match.
  return after >= s.size() || isAsciiSpace(s[after]) || s[after] == '>' || s[after] == '/';
}

// The prescan's "get an attribute": false when there is none (or the input
// ends, which ends the prescan as well).
bool getAttribute(std::string_view s, size_t& pos, std::string& name, std::string& value) {
  // Names and values are both lowered, which lets the prescan compare them with lower-case words
  // directly.
  auto lower = [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  };
  while (pos < s.size() && (isAsciiSpace(s[pos]) || s[pos] == '/')) ++pos;
  // On '>' pos is left there, while at the end of input it equals s.size(). Callers look at pos to
  // tell the two apart, since both return false.
  if (pos >= s.size() || s[pos] == '>') return false;
  name.clear();
  value.clear();
  for (;;) {  // the name
    if (pos >= s.size()) return false;
    unsigned char c = s[pos];
    // An '=' in first place is taken as part of the name, so the loop still moves on.
    if (c == '=' && !name.empty()) {
      ++pos;
      break;
    }
    if (isAsciiSpace(c)) {
      while (pos < s.size() && isAsciiSpace(s[pos])) ++pos;
      if (pos >= s.size()) return false;
      // White space and then something else: the attribute has no value, and pos already stands at
      // the next one.
      if (s[pos] != '=') return true;
      ++pos;
      break;
    }
    // pos stays on the '/' or '>', so that the next call sees it and ends the element if it is
    // '>'.
    if (c == '/' || c == '>') return true;
    name += lower(c);
    ++pos;
  }
  while (pos < s.size() && isAsciiSpace(s[pos])) ++pos;  // the value
  if (pos >= s.size()) return false;
  unsigned char c = s[pos];
  // Inside quotes a '>' or a space belongs to the value. A quote that isn't closed runs to the end
  // and counts as input that ended.
  if (c == '"' || c == '\'') {
    for (++pos; pos < s.size(); ++pos) {
      if (s[pos] == static_cast<char>(c)) {
        ++pos;
        return true;
      }
      value += lower(s[pos]);
    }
    return false;
  }
  // As in "charset=>": the value is empty, and the '>' is left for the next call.
  if (c == '>') return true;
  for (; pos < s.size(); ++pos) {
    if (isAsciiSpace(s[pos]) || s[pos] == '>') return true;
    value += lower(s[pos]);
  }
  return false;
}

// The encoding named by a meta element's content attribute ("...;charset=x").
std::string_view encodingFromContent(std::string_view s) {
  size_t pos = 0;
  for (;;) {
    size_t at = std::string_view::npos;
    // Finds the word anywhere, even inside a longer one; the '=' check below decides whether it
    // counts.
    for (size_t i = pos; i + 7 <= s.size(); ++i) {
      if (startsWithFold(s, i, "charset")) {
        at = i;
        break;
      }
    }
    if (at == std::string_view::npos) return {};
    pos = at + 7;
    while (pos < s.size() && isAsciiSpace(s[pos])) ++pos;
    // The search goes on behind this occurrence: in "charset charset=utf-8" the first has no '='
    // after it and the second is used.
    if (pos >= s.size() || s[pos] != '=') continue;
    ++pos;
    while (pos < s.size() && isAsciiSpace(s[pos])) ++pos;
    if (pos >= s.size()) return {};
    char c = s[pos];
    if (c == '"' || c == '\'') {
      size_t close = s.find(c, pos + 1);
      // An opening quote without its partner names no encoding, rather than taking the rest of the
      // string.
      if (close == std::string_view::npos) return {};
      return EncodingForLabel(s.substr(pos + 1, close - pos - 1));
    }
    // Unquoted, the label ends at white space or ';', so "charset=utf-8;x=1" gives "utf-8".
    size_t end = pos;
    while (end < s.size() && !isAsciiSpace(s[end]) && s[end] != ';') ++end;
    return EncodingForLabel(s.substr(pos, end - pos));
  }
}

}  // namespace

// " UTF8 " is trimmed and lowered to "utf8" and gives "UTF-8". An empty result means the label is
// unknown, and callers go on to their next source.
std::string_view EncodingForLabel(std::string_view label) {
  std::string lower = Lower(trimAscii(label));
  for (const auto& l : kLabels) {
    if (l.label == lower) return l.encoding;
  }
  return {};
}

// Reads markup just closely enough to find a meta declaration, and returns an empty view if there
// is none or the input ends inside a construct. With headOnly it also stops where the head ends
// and steps over the text of scripts and the like; Sniff uses that mode on the whole body.
std::string_view PrescanEncoding(std::string_view s, bool headOnly) {
  std::string name, value;
  for (size_t pos = 0; pos < s.size();) {
    // Only a '<' can begin anything the scan looks at.
    pos = s.find('<', pos);
    if (pos == std::string_view::npos) break;
    if (s.substr(pos, 4) == "<!--") {
      // The search starts at the comment's own dashes, so "<!-->" is complete in itself.
      size_t end = s.find("-->", pos + 2);
      if (end == std::string_view::npos) return {};
      pos = end + 3;
      continue;
    }
    // The character after the name is checked so that "<metadata>" is not taken for a meta
    // element.
    if (startsWithFold(s, pos, "<meta") && pos + 5 < s.size() &&
        (isAsciiSpace(s[pos + 5]) || s[pos + 5] == '/')) {
      pos += 5;
      std::vector<std::string> seen;
      bool gotPragma = false;
      int needPragma = -1;  // unknown, false, true
      std::string_view charset;
      while (getAttribute(s, pos, name, value)) {
        // The first of two attributes with the same name counts, so a second charset attribute is
        // ignored.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        if (name == "http-equiv") {
          gotPragma = gotPragma || value == "content-type";
        } else if (name == "content" && charset.empty()) {
          if (auto e = encodingFromContent(value); !e.empty()) {
            // A content attribute is weaker evidence: it needs an http-equiv beside it, which may
            // come before or after it, so the check waits until the element has been read.
            charset = e;
            needPragma = 1;
          }
        } else if (name == "charset") {
          // A charset attribute decides even after a content attribute that named one.
          charset = EncodingForLabel(value);
          // With an unknown label charset is now empty, and the element is dropped below even if
          // its content attribute named a known encoding.
          needPragma = 0;
        }
      }
      if (pos >= s.size()) return {};  // the input ended inside the element
      // pos is on the element's '>' here. A meta with content="text/html; charset=koi8-r" but no
      // http-equiv="content-type" ends up here, and the scan goes on to the next tag.
      if (needPragma == -1 || (needPragma == 1 && !gotPragma) || charset.empty()) {
        ++pos;
        continue;
      }
      // The declaration was found by reading the bytes as ASCII, which text in UTF-16 would not
      // have allowed, so the claim can't be true.
      if (charset == "UTF-16BE" || charset == "UTF-16LE") return "UTF-8";
      if (charset == "x-user-defined") return "windows-1252";
      return charset;
    }
    bool letterAfter = pos + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[pos + 1]));
    bool endTag = s.substr(pos, 2) == "</" && pos + 2 < s.size() &&
                  std::isalpha(static_cast<unsigned char>(s[pos + 2]));
    if (s[pos] == '<' && (letterAfter || endTag)) {
      // A declaration after this point doesn't count for the late scan.
      if (headOnly && (startsWithTag(s, pos, "<body") || startsWithTag(s, pos, "</head"))) {
        return {};
      }
      // Remembers the tag name's start, since pos moves on before the raw-text test needs it.
      const size_t nameAt = pos + 1;
      while (pos < s.size() && !isAsciiSpace(s[pos]) && s[pos] != '>') ++pos;
      // The body of an element whose text is not markup: a "<meta" written
      // in a script's string is no declaration. Only the late scan meets
      // them; the first bytes' scan follows the standard's prescan, which
      // does not skip them.
      std::string_view raw;
      if (headOnly && !endTag) {
        for (std::string_view tag : {"script", "style", "title", "textarea", "template"}) {
          if (startsWithTag(s, nameAt - 1, std::string("<").append(tag))) raw = tag;
        }
      }
      // The attributes are read and thrown away so that a '>' inside a quoted value doesn't end
      // the tag early.
      while (getAttribute(s, pos, name, value)) {
      }
      if (pos >= s.size()) return {};
      ++pos;
      if (!raw.empty()) {
        const std::string close = "</" + std::string(raw);
        for (;; ++pos) {
          pos = s.find("</", pos);
          if (pos == std::string_view::npos) return {};
          // pos stays on the closing tag, which the outer loop then reads as an ordinary end tag.
          // For a script, "</b>" in a string is passed over because its name doesn't match.
          if (startsWithTag(s, pos, close)) break;
        }
      }
      continue;
    }
    // Doctypes, processing instructions and malformed end tags run to the first '>', with no
    // regard to quotes.
    if (s.substr(pos, 2) == "<!" || s.substr(pos, 2) == "</" || s.substr(pos, 2) == "<?") {
      size_t close = s.find('>', pos + 2);
      if (close == std::string_view::npos) return {};
      pos = close + 1;
      continue;
    }
    // A '<' that begins nothing, as in "a < b". Without this step the search would find the same
    // one again and never end.
    ++pos;
  }
  return {};
}

// "Text/HTML; charset=x" gives "text/html". The result is empty unless both halves are there and
// made of permitted characters.
std::string MediaType(std::string_view contentType) {
  std::string_view type = trimAscii(contentType.substr(0, contentType.find(';')));
  size_t slash = type.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == type.size()) return {};
  for (size_t i = 0; i < type.size(); ++i) {
    auto c = static_cast<unsigned char>(type[i]);
    bool token = c > 0x20 && c < 0x7F &&
                 std::string_view("()<>@,;:\\\"[]?=").find(c) == std::string_view::npos;
    if (!token && i != slash) return {};
  }
  // The character test lets a '/' through, so a second one, as in "a/b/c", is refused here.
  if (type.find('/', slash + 1) != std::string_view::npos) return {};
  return Lower(type);
}

// Returns a view into contentType, so it is good only as long as that text is. The first charset
// parameter decides, whatever its value.
std::string_view CharsetParam(std::string_view contentType) {
  size_t pos = contentType.find(';');
  while (pos != std::string_view::npos) {
    std::string_view param = contentType.substr(pos + 1);
    size_t next = param.find(';');
    std::string_view one = param.substr(0, next);
    size_t eq = one.find('=');
    if (eq != std::string_view::npos) {
      if (Lower(trimAscii(one.substr(0, eq))) == "charset") {
        std::string_view v = trimAscii(one.substr(eq + 1));
        // Quotes are taken off only as a pair; a lone one stays in the value.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
      }
    }
    // next counts from the start of param, which is pos + 1. In "a;b;c" pos is 1 and next is 1, so
    // the new pos is 3, the second ';'.
    pos = next == std::string_view::npos ? next : pos + 1 + next;
  }
  return {};
}

// The sources are tried from strongest to weakest, and the first that gives a known encoding
// decides. Some answer always comes back, windows-1252 at the last.
std::string_view Sniff(std::string_view body, std::string_view contentType) {
  std::string_view head = body.substr(0, kSniffBytes);
  if (head.starts_with("\xEF\xBB\xBF")) return "UTF-8";
  if (head.starts_with("\xFE\xFF")) return "UTF-16BE";
  if (head.starts_with("\xFF\xFE")) return "UTF-16LE";
  // A header without a charset, or with an unknown one, gives an empty name and leaves the
  // decision to the page itself.
  if (auto e = EncodingForLabel(CharsetParam(contentType)); !e.empty()) return e;
  bool nonAscii = false;
  // A page re-encoded as UTF-8 by its server or its editor often keeps the
  // old declaration in its markup. Text in another encoding is almost never
  // valid UTF-8 throughout, so such a body is read as what it is rather than
  // as mojibake. (A Content-Type header is the server's word and stays.)
  auto declared = [&](std::string_view e) -> std::string_view {
    // nonAscii is required because a pure ASCII body is valid UTF-8 as well and proves nothing
    // against the declaration.
    if (e != "UTF-8" && validUtf8(body, /*allowCut=*/true, &nonAscii) && nonAscii) return "UTF-8";
    return e;
  };
  if (auto e = PrescanEncoding(head); !e.empty()) return declared(e);
  // The first bytes may end in the middle of a character, which must not count against UTF-8.
  if (validUtf8(head, /*allowCut=*/true, &nonAscii) && nonAscii) return "UTF-8";
  // The first bytes were the whole body, so the longer scans below would see nothing new.
  if (body.size() <= head.size()) return "windows-1252";
  // Nothing in the first bytes decided: a declaration further down the head
  // decides as it would have there, and a body that is UTF-8 throughout is
  // read as UTF-8, as browsers' detectors do.
  if (auto e = PrescanEncoding(body, /*headOnly=*/true); !e.empty()) return declared(e);
  if (validUtf8(body, /*allowCut=*/true, &nonAscii) && nonAscii) return "UTF-8";
  return "windows-1252";
}

// Expects a name from EncodingForLabel or Sniff, spelt exactly so. Any other name, including an
// empty one, is read as windows-1252.
std::string Decode(std::string_view bytes, std::string_view encoding) {
  // A byte-order mark that names the encoding is not text.
  if ((encoding == "UTF-8" && bytes.starts_with("\xEF\xBB\xBF"))) bytes.remove_prefix(3);
  if ((encoding == "UTF-16BE" && bytes.starts_with("\xFE\xFF")) ||
      (encoding == "UTF-16LE" && bytes.starts_with("\xFF\xFE"))) {
    bytes.remove_prefix(2);
  }
  if (encoding == "UTF-8") {
    bool nonAscii = false;
    // Valid text is copied as it stands. Otherwise control falls through to the UTF-8 row of
    // kIcuNames, whose converter replaces the bad sequences.
    if (validUtf8(bytes, false, &nonAscii)) return std::string(bytes);
  }
  if (encoding == "windows-1252") return decodeSingleByte(bytes, &kWindows1252);
  if (encoding == "ISO-8859-16") return decodeSingleByte(bytes, &kIso8859_16);
  if (encoding == "KOI8-U") return decodeSingleByte(bytes, &kKoi8U);
  if (encoding == "x-user-defined") return decodeSingleByte(bytes, nullptr);
  // The replacement encoding stands for ones the standard refuses to decode: the whole body
  // becomes one U+FFFD, and an empty body stays empty.
  if (encoding == "replacement") return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
  if (encoding == "Big5") return decodeBig5(bytes);
  if (encoding == "GBK" || encoding == "gb18030") return decodeGb18030(bytes);
  if (encoding == "Shift_JIS") return decodeShiftJis(bytes);
  if (encoding == "EUC-KR") return decodeEucKr(bytes);
  if (encoding == "EUC-JP") return decodeEucJp(bytes);
  for (const auto& n : kIcuNames) {
    if (n.encoding != encoding) continue;
    // These have a fixed character for each byte, so a cached table serves them. The others that
    // get this far, such as UTF-16 and ISO-2022-JP, use several bytes or shift states and need the
    // converter itself.
    bool singleByte = encoding.starts_with("ISO-8859-") || encoding.starts_with("windows-") ||
                      encoding == "IBM866" || encoding == "KOI8-R" || encoding == "macintosh" ||
                      encoding == "x-mac-cyrillic";
    if (singleByte) return decodeSingleByte(bytes, &singleByteTable(encoding, n.converter));
    return decodeIcu(bytes, n.converter, false);
  }
  return decodeSingleByte(bytes, &kWindows1252);
}

}  // namespace page
