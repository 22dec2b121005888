// Damaged dictionaries: each says it could not be read, or the word is not
// found, and the other dictionaries still answer; nothing is read out of
// bounds (the tests run under the address sanitizer) and nothing takes
// long or much memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "dict/dict.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;

// Reads bytes as they stand, since the callers cut and patch binary tables. A file that can't be
// opened gives an empty string rather than an error.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the size of a file without writing it: a sparse file of gigabytes.
void truncateTo(const fs::path& p, off_t size) {
  // O_TRUNC is left out on purpose to the effect that bytes already written stay at the front, and
  // the rest up to the new size reads as zeros without taking disk space.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  // gtest's ASSERT macros return from the function they stand in, so this one has to be void. A
  // failure here fails the test but does not stop the caller.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// Shared by the dictd and StarDict cases, so that a case differs from a sound dictionary just by
// the damage it does. The bodies are 17, 22 and 22 bytes, which is enough to fill several chunks
// of 16.
const std::vector<dicttest::Word> kWords = {
    {"apple", "apple\n  A fruit.\n"},
    {"pear", "pear\n  Another fruit.\n"},
    {"plum", "plum\n  A stone fruit.\n"},
};

// Returns a fresh value each time, so a case may change its copy, as the one with the 10 MB entry
// does. The synonym gives the case about a bad .syn file a word to look up.
dicttest::StarDictWords starWords() {
  dicttest::StarDictWords d;
  d.bookname = "Broken";
  for (const auto& w : kWords) d.words.push_back({w.headword, w.body});
  d.synonyms = {{"apples", "apple"}};
  return d;
}

// How a damaged dictionary answers.
enum class Answer { CouldNotRead, NotFound };

// One row of the table. The folder given to make already holds the dictionary "sound", so make
// must keep to files named "broken". The word decides what is expected of "sound" too: it answers
// "apple" and "pear" and nothing else.
struct Damage {
  std::string what;
  std::function<void(const fs::path& dir)> make;  // writes the dictionary "broken"
  std::string word;
  Answer answer;
};

// One sound dictionary beside the damaged one, which must still answer.
void writeSound(const fs::path& dir) {
  // Just these two words are in it. The test's own list of words the sound dictionary answers has
  // to change together with this line.
  dicttest::writeDictd(dir, "sound", {{"apple", "apple\n  Sound.\n"}, {"pear", "pear\n  Sound.\n"}},
                       0, "Sound");
}

// The sound dictionary "broken" with another index.
std::function<void(const fs::path&)> withIndex(std::string index) {
  // The index is captured by copy, because the function is kept in the table and runs long after
  // this call has returned. The whole dictionary is written first and its index then replaced,
  // which leaves the data file sound.
  return [index](const fs::path& d) {
    dicttest::writeDictd(d, "broken", kWords);
    dicttest::writeFile(d / "broken.index", index);
  };
}

// The dictionary "broken" in dictzip's form (chunks of 16 bytes), changed.
std::function<void(const fs::path&)> withDictzip(std::function<void(std::string&)> change) {
  // Patches the finished file in place, so the cases count on dictzip's layout: the flags at byte
  // 3, the extra field's length at 10, the chunk length at 18, the number of chunks at 20, and
  // from 22 on two bytes for each chunk's compressed size. These numbers are little-endian.
  return [change](const fs::path& d) {
    dicttest::writeDictd(d, "broken", kWords, 16);
    std::string dz = readFile(d / "broken.dict.dz");
    change(dz);
    dicttest::writeFile(d / "broken.dict.dz", dz);
  };
}

// Each row gets its own scratch folder with a sound and a damaged dictionary, and one lookup is
// checked from both sides: what the sound one answers and what is reported of the other. In
// dictd's base 64, A is 0 and B is 1, so BAAAAA is an offset of 2^30 and BAA a size of 4096, both
// far past these few bytes of data.
TEST(Damage, ClearErrorsOrNotFound) {
  const Damage cases[] = {
      {"an offset past the end of the data", withIndex("apple\tBAAAAA\tB\npear\tA\tB\n"), "apple",
       Answer::CouldNotRead},
      {"a size past the end of the data", withIndex("apple\tA\tBAA\n"), "apple",
       Answer::CouldNotRead},
      {"a line without its numbers", withIndex("apple\nbanana\tA\tB\n"), "apple",
       Answer::CouldNotRead},
      {"numbers that are not base 64", withIndex("apple\t*A\tB\n"), "apple", Answer::CouldNotRead},
      {"an index of one line of a megabyte", withIndex(std::string(1 << 20, 'a')), "apple",
       Answer::CouldNotRead},
      {"an index of 2 GB",
       [](const fs::path& d) {
         // The size is shifted as off_t, since 2 << 30 does not fit in an int. The file is sparse,
         // so the case itself costs next to nothing.
         dicttest::writeDictd(d, "broken", kWords);
         truncateTo(d / "broken.index", off_t(2) << 30);
       },
       "apple", Answer::CouldNotRead},
      {"an empty index", withIndex(""), "apple", Answer::CouldNotRead},
      {"an unsorted index",
       [](const fs::path& d) {
         // Its word last, after lines that sort after it.
         dicttest::writeDictd(d, "broken", kWords);
         // A search that trusts the order turns to the front at every "zz" line and never meets
         // "pear". Wrong order is not reported as damage: the word just counts as missing here,
         // while the sound dictionary still gives its own "pear".
         std::string index;
         for (int i = 0; i < 200; ++i) index += "zz" + std::to_string(i) + "\tA\tB\n";
         dicttest::writeFile(d / "broken.index", index + "pear\tA\tB\n");
       },
       "pear", Answer::NotFound},
      {"an entry of 10 MB",
       [](const fs::path& d) {
         // The data file is stretched to 11 MB so that the entry's 10 MB lie within it. What is
         // refused is then the size of the entry, not a range past the end.
         dicttest::writeDictd(d, "broken", kWords);
         truncateTo(d / "broken.dict", 11 << 20);
         dicttest::writeFile(d / "broken.index", "apple\tA\t" + dicttest::base64(10 << 20) + "\n");
       },
       "apple", Answer::CouldNotRead},
      {"no data file",
       [](const fs::path& d) { dicttest::writeFile(d / "broken.index", "apple\tA\tB\n"); }, "apple",
       Answer::CouldNotRead},
      {"a word of 4,000 letters",
       [](const fs::path& d) { dicttest::writeDictd(d, "broken", kWords); }, std::string(4000, 'p'),
       Answer::NotFound},
      // dictzip's chunk tables.
      {"a plain gzip file", withDictzip([](std::string& dz) {
         // Clears the flag that announces the extra field. Its bytes are still there, but a reader
         // that goes by the flags has no chunk table.
         dz[3] = 0;  // no extra field
       }),
       "apple", Answer::CouldNotRead},
      {"chunks that run past the end of the file", withDictzip([](std::string& dz) {
         // Little-endian 0x7FFF, so the first chunk claims 32767 bytes, more than the file has.
         dz[22] = char(0xFF);  // the first chunk's size
         dz[23] = char(0x7F);
       }),
       "apple", Answer::CouldNotRead},
      {"a chunk length of 0", withDictzip([](std::string& dz) { dz[18] = dz[19] = 0; }), "apple",
       Answer::CouldNotRead},
      {"more chunks than the field holds", withDictzip([](std::string& dz) {
         // Claims 32767 chunks, whose sizes would need 65534 bytes of table.
         dz[20] = char(0xFF);
         dz[21] = char(0x7F);
       }),
       "apple", Answer::CouldNotRead},
      {"chunk sizes shifted by one byte", withDictzip([](std::string& dz) {
         // One byte less for the first chunk and one more for the second leaves their sum the
         // same. A check of the total against the file's length passes, and the fault shows only
         // when a chunk is unpacked.
         dz[22] = char(uint8_t(dz[22]) - 1);
         dz[24] = char(uint8_t(dz[24]) + 1);
       }),
       "apple", Answer::CouldNotRead},
      {"chunks of garbage", withDictzip([](std::string& dz) {
         // The first 12 bytes are gzip's fixed header and the length of the extra field; the field
         // follows. The loop stops 8 bytes before the end to keep gzip's trailer, so just the
         // compressed data is spoiled.
         const size_t header = 12 + (uint8_t(dz[10]) | uint8_t(dz[11]) << 8);
         for (size_t i = header; i + 8 < dz.size(); ++i) dz[i] = char(i * 37);
       }),
       "apple", Answer::CouldNotRead},
      {"a header cut off",
       [](const fs::path& d) {
         dicttest::writeDictd(d, "broken", kWords, 16);
         // Twenty bytes end right after the chunk length, before the number of chunks.
         dicttest::writeFile(d / "broken.dict.dz", readFile(d / "broken.dict.dz").substr(0, 20));
       },
       "apple", Answer::CouldNotRead},
      // StarDict's tables.
      {"an .idx cut off inside an entry",
       [](const fs::path& d) {
         dicttest::writeStarDict(d, "broken", starWords());
         const std::string idx = readFile(d / "broken.idx");
         // An entry ends in a four-byte offset and a four-byte size, so this leaves the last one
         // with a single byte of its size.
         dicttest::writeFile(d / "broken.idx", idx.substr(0, idx.size() - 3));
         // The new .ifo states no index size. Otherwise the wrong length would give the damage
         // away before the entries were looked at; other .idx cases below do the same.
         dicttest::writeFile(d / "broken.ifo", "StarDict's dict ifo file\nbookname=Broken\n");
       },
       "apple", Answer::CouldNotRead},
      {"an .idx word without its end",
       [](const fs::path& d) {
         dicttest::writeStarDict(d, "broken", starWords());
         dicttest::writeFile(d / "broken.idx", std::string(5000, 'x'));
         dicttest::writeFile(d / "broken.ifo", "StarDict's dict ifo file\nbookname=Broken\n");
       },
       "apple", Answer::CouldNotRead},
      {"an .idx of another size than the .ifo says",
       [](const fs::path& d) {
         dicttest::writeStarDict(d, "broken", starWords());
         // Nine zero bytes form an entry that is valid in itself: an empty word with its
         // terminator, offset 0 and size 0. Only the size in the .ifo shows that something is
         // wrong.
         dicttest::writeFile(d / "broken.idx", readFile(d / "broken.idx") + std::string(9, '\0'));
       },
       "apple", Answer::CouldNotRead},
      {"an entry past the end of the .dict",
       [](const fs::path& d) {
         dicttest::writeStarDict(d, "broken", starWords());
         dicttest::writeFile(d / "broken.dict", "x");
       },
       "apple", Answer::CouldNotRead},
      {"a synonym of no word",
       [](const fs::path& d) {
         dicttest::writeStarDict(d, "broken", starWords());
         std::string syn = "apples";
         // The terminator is added by itself, as a zero byte inside a plain literal would end the
         // string there.
         syn += '\0';
         // StarDict's numbers are big-endian, so this points at word 2147483647 of a dictionary
         // with three.
         syn += std::string("\x7f\xff\xff\xff", 4);
         dicttest::writeFile(d / "broken.syn", syn);
       },
       "apples", Answer::CouldNotRead},
      {"an unsorted .idx",
       [](const fs::path& d) {
         dicttest::writeStarDict(d, "broken", starWords());
         std::string idx;
         // Runs to 200 inclusive: zebra0 to zebra199, then "apple" as the last entry. Each has
         // offset 0 and size 0, so the entries are well formed and only their order is wrong.
         for (int i = 0; i <= 200; ++i) {
           idx += i < 200 ? "zebra" + std::to_string(i) : std::string("apple");
           idx += '\0';
           idx += std::string(8, '\0');
         }
         dicttest::writeFile(d / "broken.idx", idx);
         dicttest::writeFile(d / "broken.ifo", "StarDict's dict ifo file\nbookname=Broken\n");
       },
       "apple", Answer::NotFound},
      {"an .idx of 2 GB",
       [](const fs::path& d) {
         dicttest::writeStarDict(d, "broken", starWords());
         truncateTo(d / "broken.idx", off_t(2) << 30);
         dicttest::writeFile(d / "broken.ifo", "StarDict's dict ifo file\nbookname=Broken\n");
       },
       "apple", Answer::CouldNotRead},
      {"an entry of 10 MB in a StarDict",
       [](const fs::path& d) {
         auto words = starWords();
         // Index, .ifo and data agree with each other here, which leaves the entry's size as the
         // reason to refuse it.
         words.words = {{"apple", std::string(10 << 20, 'a')}};
         words.synonyms.clear();
         dicttest::writeStarDict(d, "broken", words);
       },
       "apple", Answer::CouldNotRead},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    const dicttest::Scratch scratch("damage");
    writeSound(scratch.dir());
    c.make(scratch.dir());
    dict::Places places;
    places.dictionaries = {scratch.dir()};
    const dict::Library library = dict::Library::Open(places);
    const dict::Found found = library.Lookup(c.word, "en");
    // Must match the words in writeSound. "apples", "plum" or a very long word would expect no
    // entry at all.
    const bool sound = c.word == "apple" || c.word == "pear";
    std::vector<std::string> from;
    for (const dict::Entry& e : found.entries) from.push_back(e.dictionary);
    // Compares the whole list, so it also fails if the damaged dictionary contributes an entry of
    // its own.
    EXPECT_EQ(from, sound ? std::vector<std::string>{"Sound"} : std::vector<std::string>{});
    if (c.answer == Answer::CouldNotRead) {
      // Fatal, because the next line indexes the first failure. It ends the whole test, so later
      // rows do not run.
      ASSERT_EQ(found.failures.size(), 1u);
      EXPECT_FALSE(found.failures[0].detail.empty());
      EXPECT_NE(dict::Describe(c.word, found).find(": could not read this dictionary\n"),
                std::string::npos);
    } else {
      // The message after << is evaluated only when the expectation fails, that is when there is a
      // first failure to index.
      EXPECT_TRUE(found.failures.empty()) << found.failures[0].detail;
    }
    // A dictionary that failed once fails again the same way, without
    // reading its files again.
    EXPECT_EQ(library.Lookup(c.word, "en").failures.size(), found.failures.size());
  }
}

}  // namespace
