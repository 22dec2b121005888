// Small dictionaries written by the tests: dictd (plain or dictzip, with
// chunks as short as asked) and StarDict (with synonyms, any type
// sequence).
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace dicttest {

// The body is stored exactly as given. The headword is not put in front of it, so a dictd body has
// to begin with its own headword line.
struct Word {
  std::string headword, body;
};

// The stream is a temporary, closed at the end of the statement, so the bytes are on file before a
// test reads them. A file already there is replaced.
inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Writes a number, not bytes, in dictd's base-64 digits, highest digit first and without padding:
// 53 gives "1" and 64 gives "BA".
inline std::string base64(uint64_t n) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The body runs once even for 0, which must give "A" and not an empty field.
  do {
    out.insert(out.begin(), digits[n % 64]);
    n /= 64;
  } while (n > 0);
  return out;
}

// Only A to Z change, whatever the locale; the bytes of UTF-8 letters beyond ASCII stay as they
// are.
inline std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// A gzip file in dictzip's form: the data deflated in chunks of
// chunkLength bytes, each ended by a full flush, their compressed sizes in
// the "RA" extra field.
inline std::string dictzip(const std::string& data, size_t chunkLength) {
  std::vector<std::string> chunks;
  z_stream z{};
  // Negative window bits ask zlib for raw deflate data, because the gzip header and trailer are
  // written by hand below.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  for (size_t at = 0; at < data.size(); at += chunkLength) {
    const std::string piece = data.substr(at, chunkLength);
    std::string out(deflateBound(&z, piece.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = uInt(piece.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // A full flush ends on a byte boundary and forgets earlier data, so a reader can inflate any
    // chunk alone. The last chunk finishes the stream instead: 137 bytes in chunks of 32 start at
    // 0, 32, 64, 96 and 128, and the one at 128 holds the last 9.
    deflate(&z, at + chunkLength >= data.size() ? Z_FINISH : Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    chunks.push_back(out);
  }
  deflateEnd(&z);
  // Low byte first, as gzip has its numbers. Higher bits are dropped, so the chunk length, the
  // number of chunks and each compressed size must stay below 65536.
  auto le16 = [](std::string& s, size_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
  };
  std::string ra;
  le16(ra, 1);
  le16(ra, chunkLength);
  le16(ra, chunks.size());
  for (const std::string& c : chunks) le16(ra, c.size());
  // The gzip magic, method 8 for deflate, flag 4 for an extra field, no time, then 2 for best
  // compression and 3 for Unix.
  std::string out = {char(0x1f), char(0x8b), 8, 4, 0, 0, 0, 0, 2, 3};
  // The 4 more bytes are the "RA" mark and its own length. Five chunks make ra 6 + 5 * 2 = 16
  // bytes and this field 20.
  le16(out, ra.size() + 4);
  out += "RA";
  le16(out, ra.size());
  out += ra;
  for (const std::string& c : chunks) out += c;
  // The gzip trailer holds the checksum and length of the data before compression.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
  for (int i = 0; i < 4; ++i) out += char(crc >> (8 * i) & 0xFF);
  for (int i = 0; i < 4; ++i) out += char(data.size() >> (8 * i) & 0xFF);
  return out;
}

// A dictd dictionary NAME.index with NAME.dict, or NAME.dict.dz when
// chunkLength is not 0. The index is sorted as dictfmt sorts with
// --allchars (lower case, byte for byte) and says so.
inline void writeDictd(const std::filesystem::path& dir, const std::string& name,
                       std::vector<Word> words, size_t chunkLength = 0,
                       const std::string& shortName = "") {
  // The header entries go after the caller's words, so the first word keeps offset 0 in the data.
  words.push_back({"00-database-allchars", "00-database-allchars\n"});
  words.push_back({"00-database-utf8", "00-database-utf8\n"});
  if (!shortName.empty())
    words.push_back({"00-database-short", "00-database-short\n     " + shortName + "\n"});
  std::string data;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const Word& w : words) {
    // The offset is taken before the body is appended. Only these lines are sorted later; the
    // bodies stay in the order given, which the offsets allow.
    lines.push_back({lowerAscii(w.headword), w.headword + "\t" + base64(data.size()) + "\t" +
                                                 base64(w.body.size()) + "\n"});
    data += w.body;
  }
  std::sort(lines.begin(), lines.end());
  std::string index;
  for (const auto& l : lines) index += l.second;
  writeFile(dir / (name + ".index"), index);
  if (chunkLength == 0) {
    writeFile(dir / (name + ".dict"), data);
  } else {
    writeFile(dir / (name + ".dict.dz"), dictzip(data, chunkLength));
  }
}

inline void bigEndian32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char(v >> (8 * i) & 0xFF);
}

// g_ascii_strcasecmp, then byte for byte: StarDict's order.
inline bool starDictLess(const std::string& a, const std::string& b) {
  // "Apple" and "apple" are equal in lower case, so the plain comparison decides and puts "Apple"
  // first.
  const std::string la = lowerAscii(a), lb = lowerAscii(b);
  return la != lb ? la < lb : a < b;
}

struct StarDictWords {
  std::vector<Word> words;
  std::vector<std::pair<std::string, std::string>> synonyms;  // form, headword
  // Left empty, the line is omitted from the .ifo, and each body must then carry its own type
  // marks.
  std::string sametypesequence = "m";
  std::string bookname = "Test Dictionary";
  std::string extraIfo;  // more lines of the .ifo
};

// A StarDict dictionary NAME.ifo, .idx, .dict (or .dict.dz) and .syn.
inline void writeStarDict(const std::filesystem::path& dir, const std::string& name,
                          StarDictWords d, size_t chunkLength = 0) {
  // Sorting comes first because a synonym refers to its word by position in the .idx, which is the
  // position in this sorted list.
  std::sort(d.words.begin(), d.words.end(),
            [](const Word& a, const Word& b) { return starDictLess(a.headword, b.headword); });
  std::string idx, data;
  for (const Word& w : d.words) {
    // One .idx record is the headword, a zero byte, then offset and size as 32-bit numbers, high
    // byte first.
    idx += w.headword;
    idx += '\0';
    bigEndian32(idx, uint32_t(data.size()));
    bigEndian32(idx, uint32_t(w.body.size()));
    data += w.body;
  }
  std::sort(d.synonyms.begin(), d.synonyms.end(),
            [](const auto& a, const auto& b) { return starDictLess(a.first, b.first); });
  std::string syn;
  for (const auto& [form, headword] : d.synonyms) {
    // The headword must match a word exactly, case included; without a match the number written
    // would be the count of words, one past the last.
    const auto it = std::find_if(d.words.begin(), d.words.end(),
                                 [&](const Word& w) { return w.headword == headword; });
    syn += form;
    syn += '\0';
    bigEndian32(syn, uint32_t(it - d.words.begin()));
  }
  std::string ifo = "StarDict's dict ifo file\nversion=2.4.2\nbookname=" + d.bookname +
                    "\nwordcount=" + std::to_string(d.words.size()) +
                    "\nidxfilesize=" + std::to_string(idx.size()) + "\n";
  if (!d.sametypesequence.empty()) ifo += "sametypesequence=" + d.sametypesequence + "\n";
  if (!d.synonyms.empty()) ifo += "synwordcount=" + std::to_string(d.synonyms.size()) + "\n";
  // Appended as it stands, so each extra line has to bring its own line end.
  ifo += d.extraIfo;
  writeFile(dir / (name + ".ifo"), ifo);
  writeFile(dir / (name + ".idx"), idx);
  if (!d.synonyms.empty()) writeFile(dir / (name + ".syn"), syn);
  if (chunkLength == 0) {
    writeFile(dir / (name + ".dict"), data);
  } else {
    writeFile(dir / (name + ".dict.dz"), dictzip(data, chunkLength));
  }
}

// A scratch folder of its own for each test, removed after.
class Scratch {
 public:
  // The process id keeps test programs running side by side apart; within one process, the test
  // names must differ.
  explicit Scratch(const std::string& test)
      : dir_(std::filesystem::temp_directory_path() /
             ("dict-test-" + std::to_string(::getpid()) + "-" + test)) {
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  [[nodiscard]] const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace dicttest
