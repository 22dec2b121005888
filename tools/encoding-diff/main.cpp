// encoding-diff: checks the legacy decoders against the WHATWG Encoding
// Standard's index files, byte sequence by byte sequence, and prints every
// difference as a line of test data:
//
//   encoding <TAB> bytes in hex <TAB> wanted code points <TAB> decoded code points
//
//   encoding-diff DIR [ENCODING...]   (DIR holds the index-*.txt files)
//
// Every pointer of each index is tried, and every pointer of the lead and
// trail ranges that the index leaves empty (those must decode as errors).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "page/charset.h"
#include "page/text.h"

namespace {

using Index = std::map<uint32_t, uint32_t>;  // pointer -> code point

std::optional<Index> readIndex(const std::string& dir, const std::string& name) {
  std::ifstream in(dir + "/index-" + name + ".txt");
  if (!in) return std::nullopt;
  Index index;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    uint32_t pointer = 0;
    std::string cp;
    if (fields >> pointer >> cp && cp.starts_with("0x")) {
      index[pointer] = static_cast<uint32_t>(std::stoul(cp.substr(2), nullptr, 16));
    }
  }
  return index;
}

// One sequence to try and the code points the standard's decoder gives.
struct Case {
  std::string bytes;
  std::vector<uint32_t> want;
};

constexpr uint32_t kError = 0xFFFD;

std::string hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

std::string points(const std::vector<uint32_t>& cps) {
  std::string out;
  char buf[12];
  for (uint32_t c : cps) {
    std::snprintf(buf, sizeof buf, "%sU+%04X", out.empty() ? "" : " ", c);
    out += buf;
  }
  return out;
}

// Decodes the cases in one go, each after a line feed that ends whatever
// the one before left open, and prints those that differ.
int compare(const std::string& encoding, const std::vector<Case>& cases) {
  std::string all;
  for (const auto& c : cases) all += c.bytes + "\n";
  std::vector<char32_t> got = page::Runes(page::Decode(all, encoding));
  int differences = 0;
  size_t at = 0;
  for (const auto& c : cases) {
    std::vector<uint32_t> one;  // the code points of this case
    while (at < got.size() && got[at] != '\n') one.push_back(got[at++]);
    ++at;
    if (one != c.want) {
      std::printf("%s\t%s\t%s\t%s\n", encoding.c_str(), hex(c.bytes).c_str(),
                  points(c.want).c_str(), points(one).c_str());
      ++differences;
    }
  }
  return differences;
}

std::string bytes(std::initializer_list<uint32_t> list) {
  std::string s;
  for (uint32_t b : list) s += static_cast<char>(b);
  return s;
}

// A lead and trail that name no character: an error, and an ASCII trail is
// read again on its own.
std::vector<uint32_t> errorPair(uint32_t trail) {
  if (trail < 0x80) return {kError, trail};
  return {kError};
}

std::vector<Case> singleByte(const Index& index) {
  std::vector<Case> cases;
  for (uint32_t b = 0x80; b <= 0xFF; ++b) {
    auto it = index.find(b - 0x80);
    cases.push_back({bytes({b}), {it == index.end() ? kError : it->second}});
  }
  return cases;
}

std::vector<Case> big5(const Index& index) {
  std::vector<Case> cases;
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail > 0x7E && trail < 0xA1) continue;
      uint32_t pointer = (lead - 0x81) * 157 + (trail - (trail < 0x7F ? 0x40 : 0x62));
      std::vector<uint32_t> want;
      switch (pointer) {
        case 1133:
          want = {0x00CA, 0x0304};
          break;
        case 1135:
          want = {0x00CA, 0x030C};
          break;
        case 1164:
          want = {0x00EA, 0x0304};
          break;
        case 1166:
          want = {0x00EA, 0x030C};
          break;
        default:
          if (auto it = index.find(pointer); it != index.end()) {
            want = {it->second};
          } else {
            want = errorPair(trail);
          }
      }
      cases.push_back({bytes({lead, trail}), want});
    }
  }
  return cases;
}

// The two-byte part of gb18030 (GBK decodes the same way) and the four-byte
// sequences of the Basic Multilingual Plane.
std::vector<Case> gb18030(const Index& index, const Index& ranges) {
  std::vector<Case> cases;
  cases.push_back({bytes({0x80}), {0x20AC}});
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      uint32_t pointer = (lead - 0x81) * 190 + (trail - (trail < 0x7F ? 0x40 : 0x41));
      auto it = index.find(pointer);
      cases.push_back({bytes({lead, trail}),
                       it != index.end() ? std::vector<uint32_t>{it->second} : errorPair(trail)});
    }
  }
  for (uint32_t pointer = 0; pointer <= 39419; ++pointer) {
    uint32_t cp = 0xE7C7;
    if (pointer != 7457) {
      auto it = ranges.upper_bound(pointer);
      --it;
      cp = it->second + pointer - it->first;
    }
    uint32_t b4 = pointer % 10, b3 = pointer / 10 % 126, b2 = pointer / 1260 % 10,
             b1 = pointer / 12600;
    cases.push_back({bytes({b1 + 0x81, b2 + 0x30, b3 + 0x81, b4 + 0x30}), {cp}});
  }
  return cases;
}

std::vector<Case> eucKr(const Index& index) {
  std::vector<Case> cases;
  for (uint32_t lead = 0x81; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0x41; trail <= 0xFE; ++trail) {
      uint32_t pointer = (lead - 0x81) * 190 + (trail - 0x41);
      auto it = index.find(pointer);
      cases.push_back({bytes({lead, trail}),
                       it != index.end() ? std::vector<uint32_t>{it->second} : errorPair(trail)});
    }
  }
  return cases;
}

std::vector<Case> shiftJis(const Index& jis0208) {
  std::vector<Case> cases;
  cases.push_back({bytes({0x80}), {0x80}});
  for (uint32_t b = 0xA1; b <= 0xDF; ++b) cases.push_back({bytes({b}), {0xFF61 + b - 0xA1}});
  for (uint32_t b : {0xA0u, 0xFDu, 0xFEu, 0xFFu}) cases.push_back({bytes({b}), {kError}});
  for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      uint32_t pointer =
          (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
      std::vector<uint32_t> want;
      if (pointer >= 8836 && pointer <= 10715) {
        want = {0xE000 + pointer - 8836};
      } else if (auto it = jis0208.find(pointer); it != jis0208.end()) {
        want = {it->second};
      } else {
        want = errorPair(trail);
      }
      cases.push_back({bytes({lead, trail}), want});
    }
  }
  return cases;
}

std::vector<Case> eucJp(const Index& jis0208, const Index& jis0212) {
  std::vector<Case> cases;
  for (uint32_t b = 0xA1; b <= 0xDF; ++b) cases.push_back({bytes({0x8E, b}), {0xFF61 + b - 0xA1}});
  for (uint32_t lead = 0xA1; lead <= 0xFE; ++lead) {
    for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail) {
      uint32_t pointer = (lead - 0xA1) * 94 + trail - 0xA1;
      auto it = jis0208.find(pointer);
      cases.push_back({bytes({lead, trail}), {it != jis0208.end() ? it->second : kError}});
      auto it12 = jis0212.find(pointer);
      cases.push_back(
          {bytes({0x8F, lead, trail}), {it12 != jis0212.end() ? it12->second : kError}});
    }
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: encoding-diff DIR [ENCODING...]\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::string> only(argv + 2, argv + argc);
  auto wanted = [&](const std::string& e) {
    if (only.empty()) return true;
    for (const auto& o : only) {
      if (o == e) return true;
    }
    return false;
  };
  auto index = [&](const std::string& name) {
    auto i = readIndex(dir, name);
    if (!i) {
      std::fprintf(stderr, "encoding-diff: no index-%s.txt in %s\n", name.c_str(), dir.c_str());
      std::exit(1);
    }
    return *i;
  };

  int differences = 0;
  // The single-byte encodings; each index file is named by the encoding in
  // lower case (ISO-8859-8-I reads the index of ISO-8859-8).
  const std::string singles[] = {"IBM866",       "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",
                                 "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",
                                 "ISO-8859-8-I", "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",
                                 "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",       "KOI8-U",
                                 "macintosh",    "windows-874",  "windows-1250", "windows-1251",
                                 "windows-1252", "windows-1253", "windows-1254", "windows-1255",
                                 "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic"};
  for (const std::string& encoding : singles) {
    std::string file = page::Lower(encoding);
    if (file.ends_with("-i")) file.resize(file.size() - 2);
    if (wanted(encoding)) differences += compare(encoding, singleByte(index(file)));
  }
  if (wanted("Big5")) differences += compare("Big5", big5(index("big5")));
  if (wanted("gb18030") || wanted("GBK")) {
    auto cases = gb18030(index("gb18030"), index("gb18030-ranges"));
    if (wanted("gb18030")) differences += compare("gb18030", cases);
    if (wanted("GBK")) differences += compare("GBK", cases);
  }
  if (wanted("EUC-KR")) differences += compare("EUC-KR", eucKr(index("euc-kr")));
  if (wanted("Shift_JIS")) differences += compare("Shift_JIS", shiftJis(index("jis0208")));
  if (wanted("EUC-JP")) differences += compare("EUC-JP", eucJp(index("jis0208"), index("jis0212")));
  std::fprintf(stderr, "encoding-diff: %d differences\n", differences);
  return differences == 0 ? 0 : 1;
}
