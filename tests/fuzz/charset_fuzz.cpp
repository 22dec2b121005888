// The character-set sniffing and every decoder. The first byte picks the
// encoding; whatever the bytes, the result must be well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "page/charset.h"
#include "page/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr std::string_view kEncodings[] = {
      "UTF-8",        "IBM866",       "ISO-8859-2",   "ISO-8859-8-I",   "ISO-8859-16",
      "KOI8-R",       "KOI8-U",       "macintosh",    "windows-874",    "windows-1250",
      "windows-1252", "windows-1253", "windows-1255", "x-mac-cyrillic", "GBK",
      "gb18030",      "Big5",         "EUC-JP",       "ISO-2022-JP",    "Shift_JIS",
      "EUC-KR",       "UTF-16BE",     "UTF-16LE",     "x-user-defined", "replacement"};
  if (size == 0) return 0;
  std::string_view encoding = kEncodings[data[0] % std::size(kEncodings)];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text = page::Decode(bytes, encoding);
  for (size_t i = 0; i < text.size();) {
    size_t n = page::Utf8Length(text, i);
    if (n == 0) __builtin_trap();  // a decoder wrote something that is not UTF-8
    i += n;
  }
  (void)page::PrescanEncoding(bytes);
  (void)page::Sniff(bytes, bytes.substr(0, std::min<size_t>(bytes.size(), 40)));
  (void)page::EncodingForLabel(bytes.substr(0, std::min<size_t>(bytes.size(), 30)));
  return 0;
}
