// Dictionaries as a damaged card or a bad download may leave them: dictd's
// index and data (plain or dictzip), StarDict's .ifo, .idx, .syn and data.
// The input's first byte says which and whether the data is dictzip; the
// files follow, parted by "\n==\n". Each word a lookup is asked comes from
// the files themselves, so that the searches reach their entries.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dict/dict.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "dict-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

void put(const std::string& name, const std::vector<std::string_view>& parts, size_t i) {
  const std::filesystem::path p = folder() / name;
  if (i >= parts.size()) {
    std::error_code err;
    std::filesystem::remove(p, err);
    return;
  }
  std::ofstream(p, std::ios::binary | std::ios::trunc)
      .write(parts[i].data(), std::streamsize(parts[i].size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t kind = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t sep = rest.find("\n==\n", at);
    parts.push_back(rest.substr(at, sep == std::string_view::npos ? sep : sep - at));
    if (sep == std::string_view::npos || parts.size() == 4) break;
    at = sep + 4;
  }
  std::error_code err;
  for (const auto& entry : std::filesystem::directory_iterator(folder(), err)) {
    std::filesystem::remove(entry.path(), err);
  }
  const bool star = (kind & 1) != 0, zipped = (kind & 2) != 0;
  const std::string dataFile = zipped ? "fuzz.dict.dz" : "fuzz.dict";
  std::vector<std::string> words = {"a", std::string(300, 'x')};
  if (star) {
    put("fuzz.ifo", parts, 0);
    put("fuzz.idx", parts, 1);
    put("fuzz.syn", parts, 2);
    put(dataFile, parts, 3);
    for (size_t i : {size_t(1), size_t(2)}) {
      if (i < parts.size()) words.emplace_back(parts[i].substr(0, parts[i].find('\0')));
    }
  } else {
    put("fuzz.index", parts, 0);
    put(dataFile, parts, 1);
    words.emplace_back(parts[0].substr(0, parts[0].find('\t')));
    if (const size_t nl = parts[0].find('\n'); nl != std::string_view::npos) {
      const std::string_view second = parts[0].substr(nl + 1);
      words.emplace_back(second.substr(0, second.find('\t')));
    }
  }
  dict::Places places;
  places.dictionaries = {folder()};
  const dict::Library library = dict::Library::Open(places);
  for (const std::string& w : words) {
    const dict::Found found = library.Lookup(w, "en");
    if (found.entries.size() > 64) __builtin_trap();  // a bounded answer
    (void)dict::Describe(w, found);
  }
  return 0;
}
