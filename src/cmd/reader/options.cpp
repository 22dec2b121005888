/*
 * Turns the command line into an Options value and works out from the device what the options
 * leave open. One table of flags drives both the parser and the usage text, so a row added there
 * is accepted and documented at once. Parsing starts from the defaults and overwrites only what
 * the arguments name, so the last of several repeats wins. The helpers for panel, browser and data
 * directory take their candidate paths as parameters and keep no state between calls.
 */
#include "cmd/reader/options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "app/defaults.h"
#include "app/files.h"
#include "page/text.h"

namespace reader {
namespace {

// Each row sets exactly one of the two member pointers. ParseOptions tests boolean and otherwise
// writes through text unchecked, so a row with neither would dereference null.
struct Flag {
  const char* name;
  const char* help;
  bool Options::*boolean = nullptr;
  std::string Options::*text = nullptr;
};

const Flag kFlags[] = {
    {"chromium",
     "Chromium on the tablet for OPEN IN FULL BROWSER: a path, auto (look for it) or off", nullptr,
     &Options::chromium},
    {"data", "directory for bookmarks, history and pictures (default: next to the binary)", nullptr,
     &Options::data},
    {"device", "panel to draw for: pro, move, or auto (detect)", nullptr, &Options::device},
    {"export-highlights",
     "write the highlights of the data directory as Markdown to this file, and end", nullptr,
     &Options::exportHighlights},
    {"fastkeys", "use the fast e-ink waveform while the keyboard is open", &Options::fastkeys,
     nullptr},
    {"flip-rotation", "swap the two landscape directions (if landscape comes out upside down)",
     &Options::flipRotation, nullptr},
    {"images", "download the pictures in pages", &Options::images, nullptr},
    {"refresh",
     "refresh the bookmarks' saved copies and take the reading list a few seconds after the start",
     &Options::refresh, nullptr},
    {"rescue", "Jina Reader address for OPEN IN FULL BROWSER (\"off\": do not use it)", nullptr,
     &Options::rescue},
    {"search", "search address, with %s where the words go", nullptr, &Options::search},
};

// The values strconv.ParseBool takes.
std::optional<bool> parseBool(std::string_view v) {
  // Only these exact spellings count: "tRUE" or an empty value gives nullopt, which makes
  // "-images=" an error.
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (v == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (v == f) return false;
  }
  return std::nullopt;
}

// Directories usually carry execute bits too, so they are ruled out by type. stat follows symbolic
// links, so a link to a program counts.
bool executableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

const std::vector<std::string> kModelFiles = {
    "/proc/device-tree/model",
    "/sys/firmware/devicetree/base/model",
    "/sys/devices/soc0/machine",
};

const std::vector<std::string> kChromiumPaths = {
    "/opt/bin/chromium",
    "/opt/bin/chromium-browser",
    "/opt/usr/bin/chromium",
    "/opt/chromium/chrome",
    "/opt/chromium/chromium",
    "/home/root/chromium/chrome",
    "/home/root/chromium/chromium",
    "/home/root/.local/bin/chromium",
    "/usr/bin/chromium",
    "/usr/bin/chromium-browser",
    "/usr/local/bin/chromium",
};

Options DefaultOptions() {
  Options o;
  o.search = app::kDefaultSearch;
  o.rescue = app::kDefaultRescue;
  return o;
}

std::expected<Options, UsageError> ParseOptions(std::span<const std::string> args) {
  Options o = DefaultOptions();
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view a = args[i];
    if (a == "--") break;
    // A lone "-" is skipped too. Skipping does not end the parse, so options after a plain
    // argument still take effect.
    if (a.size() < 2 || a[0] != '-') continue;  // not an option
    // At most two dashes go: "---data" leaves "-data", which the check after the lookup refuses.
    a.remove_prefix(a[1] == '-' ? 2 : 1);
    std::string_view name = a, value;
    const bool hasValue = a.find('=') != std::string_view::npos;
    if (hasValue) {
      // The split is at the first '=', so "-search=a?q=%s" gives the name "search" and the value
      // "a?q=%s".
      name = a.substr(0, a.find('='));
      value = a.substr(a.find('=') + 1);
    }
    if (name == "h" || name == "help") return std::unexpected(UsageError{0, ""});
    const Flag* flag = std::find_if(std::begin(kFlags), std::end(kFlags),
                                    [&](const Flag& f) { return name == f.name; });
    if (flag == std::end(kFlags) || name.empty() || name[0] == '-') {
      return std::unexpected(UsageError{2, "flag provided but not defined: -" + std::string(name)});
    }
    if (flag->boolean != nullptr) {
      // A boolean never takes the next argument: "-images false" sets images to true, and "false"
      // is then skipped as a plain argument.
      auto b = hasValue ? parseBool(value) : std::optional<bool>(true);
      if (!b) {
        return std::unexpected(UsageError{
            2, "invalid boolean value \"" + std::string(value) + "\" for -" + std::string(name)});
      }
      o.*(flag->boolean) = *b;
    } else if (hasValue) {
      o.*(flag->text) = std::string(value);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, even "--" or another flag; advancing i
      // keeps it from being parsed again.
      o.*(flag->text) = args[++i];
    } else {
      return std::unexpected(UsageError{2, "flag needs an argument: -" + std::string(name)});
    }
  }
  return o;
}

std::string Usage() {
  const Options defaults = DefaultOptions();
  std::ostringstream out;
  out << "Usage of reader:\n";
  for (const Flag& f : kFlags) {
    out << "  -" << f.name << (f.text != nullptr ? " string" : "") << "\n    \t" << f.help;
    // Empty texts and false booleans print no default.
    if (f.text != nullptr && !(defaults.*(f.text)).empty()) {
      out << " (default \"" << defaults.*(f.text) << "\")";
    } else if (f.boolean != nullptr && defaults.*(f.boolean)) {
      out << " (default true)";
    }
    out << "\n";
  }
  return out.str();
}

std::string Detect(std::span<const std::string> modelFiles) {
  for (const std::string& path : modelFiles) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    text = page::Lower(text);
    // This test must come before the next one: a model text "Paper Pro Move" contains both "move"
    // and "paper pro", and the other order would answer "pro".
    if (text.find("chiappa") != std::string::npos || text.find("move") != std::string::npos) {
      return "move";
    }
    if (text.find("ferrari") != std::string::npos || text.find("paper pro") != std::string::npos) {
      return "pro";
    }
  }
  return "pro";
}

std::string FindChromium(std::string_view value, std::span<const std::string> fixedPaths,
                         std::string_view searchPath) {
  if (value.empty() || value == "off") return "";
  if (value != "auto") return std::string(value);
  for (const std::string& p : fixedPaths) {
    if (executableFile(p)) return p;
  }
  // Names are the outer loop, so "chromium" in the last directory beats "chrome" in the first.
  for (const char* name : {"chromium", "chromium-browser", "chrome", "headless_shell"}) {
    std::string_view rest = searchPath;
    while (true) {
      size_t colon = rest.find(':');
      // Without a colon, substr takes all that remains, so the last entry is tried before the loop
      // ends: "/a::/b" yields "/a", an empty entry and "/b".
      std::string_view dir = rest.substr(0, colon);
      // An empty entry would be the working directory, as the shell has it:
      // whatever lies there is not a browser to trust.
      if (!dir.empty()) {
        std::string candidate = std::string(dir) + "/" + name;
        if (executableFile(candidate)) return candidate;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return "";
}

std::string FirstLine(const std::string& path) {
  auto text = app::readData(path);
  if (!text) return "";
  for (std::string_view line : page::Lines(*text)) {
    // Trimming first makes an indented '#' line count as a comment.
    line = page::Trim(line);
    if (!line.empty() && !line.starts_with('#')) return std::string(line);
  }
  return "";
}

std::string DataDir(const std::string& data, std::string_view executable, std::string_view tmpdir) {
  if (!data.empty()) return data;
  if (size_t slash = executable.rfind('/'); slash != std::string_view::npos) {
    // A program directly under the root would leave an empty string, hence the special case:
    // "/reader" gives "/", "/opt/app/reader" gives "/opt/app".
    return slash == 0 ? "/" : std::string(executable.substr(0, slash));
  }
  return tmpdir.empty() ? "/tmp" : std::string(tmpdir);
}

}  // namespace reader
