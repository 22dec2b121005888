// pagedump: reduces an HTML file to a page and prints its reading view, or
// the whole page as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>

#include "app/screens/definition.h"
#include "dict/dict.h"
#include "dnsfix/dnsfix.h"
#include "draw.h"
#include "net/client.h"
#include "page/fetch.h"
#include "page/highlights.h"
#include "page/json.h"
#include "page/page.h"
#include "page/reduce.h"
#include "page/text.h"
#include "ui/font.h"

namespace {

// Goes to standard output for --help and to standard error when the arguments are wrong. The text
// is kept by hand, so a change to the options in main's loop has to be repeated here.
constexpr const char* kUsage =
    "usage: pagedump [--url ADDRESS] [--json | --layout] [--png DIR]\n"
    "                [--viewer DIR]\n"
    "       pagedump --spacing [--device D] [--landscape] [--size S] [--style S]\n"
    "                [--justify on|off] FILE...\n"
    "                [--device pro|move] [--landscape] [--size S|M|L|XL]\n"
    "                [--style plain|book] [--full-screen] [--find WORDS] [--highlights N]\n"
    "                [--note ID]\n"
    "                [--line-spacing tight|normal|loose] [--margins narrow|normal|wide]\n"
    "                [--columns 1|2] [--justify on|off]\n"
    "                [--via SERVICE | --chromium PATH] SOURCE\n"
    "       pagedump --screens DIR\n"
    "       pagedump --icon FILE\n"
    "       pagedump --fonts | --hyphen\n"
    "       pagedump --define WORD [--lang L] [--dict DIR] [--png DIR SOURCE]\n"
    "       pagedump --export-highlights FILE [--data DIR]\n"
    "  Reduces SOURCE, an HTML file or an http(s) address, to a page and prints\n"
    "  its reading view.\n"
    "  --url ADDRESS   the address of a FILE (default https://example.com/)\n"
    "  --json          print the whole page as one JSON object\n"
    "  --layout        print the laid-out screen pages and the contents (each\n"
    "                  heading's text, level and screen page) as one JSON object\n"
    "  --png DIR       draw every screen page into DIR/page-001.png, ...\n"
    "  --viewer DIR    draw every picture as the picture view shows it into\n"
    "                  DIR/picture-001.png, ...\n"
    "  --spacing FILE... print how many justified lines of the files' reading views\n"
    "                  have spaces over 1.5 and 2 times the natural space\n"
    "  --turns N       draw N reading screens, forward through the screen pages and\n"
    "                  back, each presented into memory as the reader presents it\n"
    "                  to the panel (for counting what a page turn costs)\n"
    "  --device D      the tablet: pro (1620 x 2160, default) or move (954 x 1696)\n"
    "  --landscape     the tablet held sideways\n"
    "  --size S        the text size: S, M (default), L or XL\n"
    "  --style S       the reading style: plain (default) or book\n"
    "  --full-screen   the reading screen in full screen, its controls hidden\n"
    "  --find WORDS    with --png, the pages drawn with the words' matches marked\n"
    "  --highlights N  with --png or --turns, N passages highlighted on each page\n"
    "                  (every other with a note's mark)\n"
    "  --note ID       with --png, the note of that id open in its box over the\n"
    "                  page of its first mark\n"
    "  --line-spacing S, --margins M, --columns N  the layout settings' steps\n"
    "                  (two columns on the Paper Pro held sideways only)\n"
    "  --justify on|off  a book justified (default) or ragged right\n"
    "  --screens DIR   draw sample home, keyboard, contents, layout and feeds screens into DIR\n"
    "  --icon FILE     draw the tablet launcher's icon (300 x 300 PNG) into FILE\n"
    "  --fonts         list the fallback font files where Debian installs them\n"
    "  --hyphen        list the hyphenation patterns where Debian installs them\n"
    "  --export-highlights FILE  write the highlights kept in DIR/highlights.json\n"
    "                  (a copy of the tablet's folder; default .) as Markdown to FILE\n"
    "  --define WORD   print the dictionaries' entries for WORD as the definition\n"
    "                  box shows them: from dict/ beside the program and in the\n"
    "                  state folder, /usr/share/dictd and /usr/share/stardict\n"
    "                  (given again, each word in turn, through one opening)\n"
    "                  with --png DIR and a SOURCE, also draws each word's box over\n"
    "                  the screen page of SOURCE where the word first stands, near\n"
    "                  it, into DIR/define-1.png, ...; with --turns N and a SOURCE,\n"
    "                  presents the page and each box into memory as the reader\n"
    "                  does (for counting what DEFINE costs)\n"
    "  --lang L        the language of the text the word is from (default: the\n"
    "                  page's, else en)\n"
    "  --dict DIR      the dictionaries (and WordNet's exception lists) of DIR only\n"
    "  --via SERVICE   get the page through the rendering service at SERVICE\n"
    "  --chromium PATH get the page through the browser at PATH\n"
    "  Pictures of a FILE are read from files beside it, named by the last part\n"
    "  of their address.\n"
    "  Environment: READER_DNS (name servers, or \"system\").\n";

// One line of the plain reading view per block. A heading gets one "#" per level, so level 3 with
// the text "Setup" gives "### Setup". The level is raised to at least 1 because a negative one,
// cast to size_t, would ask for an enormous string.
std::string blockLine(const page::Block& b) {
  switch (b.Kind) {
    case page::KindHeading:
      return std::string(static_cast<size_t>(std::max(b.Level, 1)), '#') + " " + b.Text;
    case page::KindImage:
      // The screen shows the picture, not words: the line marks where it
      // stands. Its address is in --json and --layout.
      return "[picture]";
    case page::KindForm:
      return "[form: " + b.Text + "]";
    default:
      return b.Text;
  }
}

// The whole file, or "-" for standard input.
std::expected<std::string, std::string> readFile(const std::string& path) {
  // The descriptor is closed on exec, so a program started later does not inherit it. Standard
  // input is not opened here, which is why each close below leaves it out.
  int fd = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("cannot open " + path + ": " + std::strerror(errno));
  std::string out;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal interrupted the read before any byte came: nothing is lost, and the read is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the close, since close may overwrite errno.
      std::string error = "cannot read " + path + ": " + std::strerror(errno);
      if (fd != STDIN_FILENO) ::close(fd);
      return std::unexpected(error);
    }
    // Zero is the end of the input. A short read is not, so the loop goes on until it sees zero.
    if (n == 0) break;
    out.append(chunk, static_cast<size_t>(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return out;
}

// The value a word names among the choices given, or none.
template <typename T>
std::optional<T> choice(std::string_view word,
                        std::initializer_list<std::pair<std::string_view, T>> choices) {
  // The match is exact and case-sensitive, and the first equal name wins. Callers turn an empty
  // result into exit code 2 and name the accepted words themselves, so a new choice needs its
  // message changed too.
  for (const auto& [name, value] : choices) {
    if (word == name) return value;
  }
  return std::nullopt;
}

// The dictionaries pagedump looks words up in: the reader's on a computer
// (its state folder from XDG_STATE_HOME or HOME), or those of dictDir only.
dict::Library openDictionaries(const std::string& dictDir) {
  dict::Places places;
  if (dictDir.empty()) {
    std::filesystem::path state;
    // A variable that is set but empty counts as unset, so an empty XDG_STATE_HOME falls through
    // to HOME. With neither usable, state stays an empty path.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg != '\0') {
      state = std::filesystem::path(xdg) / "tolvane";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      state = std::filesystem::path(home) / ".local/state/tolvane";
    }
    places = dict::Places::For(state, true);
  } else {
    // Starts from the places of an empty state folder, then replaces both lists, so dictionaries
    // and exception lists come from dictDir alone.
    places = dict::Places::For({}, true);
    places.dictionaries = {dictDir};
    places.exceptions = {dictDir};
  }
  return dict::Library::Open(places);
}

// Prints the entries for each word as the definition box shows them, a
// blank line between words, and hands each word's box to show when given
// (drawn over a page); 0 when some dictionary has each word, 1 otherwise.
int define(
    const std::vector<std::string>& words, const std::string& lang, const std::string& dictDir,
    const std::function<std::expected<void, std::string>(size_t, ui::DefineArgs)>& show = nullptr) {
  // Opened once for all the words; a word given again with another --define costs only its lookup.
  const dict::Library library = openDictionaries(dictDir);
  int status = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const dict::Found found = library.Lookup(words[i], lang);
    std::cout << (i > 0 ? "\n" : "") << dict::Describe(words[i], found);
    // Failures go to standard error beside whatever entries were found, so one failing dictionary
    // does not hide the others' answers and does not by itself change the exit status.
    for (const dict::Failure& f : found.failures)
      std::cerr << "pagedump: " << f.dictionary << ": " << f.detail << "\n";
    // Once set, the status stays 1: with three words of which only the second is unknown, all
    // three are printed and the result is still 1.
    if (found.entries.empty()) status = 1;
    // The box is handed over for a word without entries as well. An error from show ends the run
    // at once, and the words after it are not looked up.
    if (show) {
      if (auto ok = show(i, app::BoxOf(words[i], found)); !ok) {
        std::cerr << "pagedump: " << ok.error() << "\n";
        return 1;
      }
    }
  }
  return status;
}

// The highlights a copy of the tablet's folder keeps, as Markdown in a
// file; 0 when written.
int exportHighlights(const std::string& dir, const std::string& out) {
  const std::filesystem::path from = std::filesystem::path(dir) / "highlights.json";
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    std::cerr << "pagedump: " << from.string() << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size is tested first, so text over the limit is never parsed. Too large and unparsable
  // both end as an empty result and share one message.
  const auto all =
      text.size() <= page::kMaxHighlightsFile ? page::parseHighlights(text) : std::nullopt;
  if (!all) {
    std::cerr << "pagedump: " << from.string() << " is not a highlights file\n";
    return 1;
  }
  // Opening truncates the target, so it waits until the source has been read and parsed: a bad
  // source leaves an earlier export as it was.
  std::ofstream o(out, std::ios::binary | std::ios::trunc);
  o << page::highlightsMarkdown(*all);
  // Writes are buffered, so a full disk may show only when they are flushed. The check also
  // catches a failed open, which leaves the stream in a failed state; without it the destructor
  // would drop the error silently.
  if (!o.flush()) {
    std::cerr << "pagedump: " << out << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

// Reads the arguments into locals and the frame, then runs the modes in a fixed order: highlights
// export, word lookup, sample screens, spacing figures, then the work on one page. --icon,
// --fonts, --hyphen and --help act inside the loop and return, so arguments after them are not
// read. The exit code is 2 for wrong arguments, and 1 for work that failed or a word that no
// dictionary has.
int main(int argc, char** argv) {
  std::string url = "https://example.com/";
  std::string file, via, chromium, pngDir, viewerDir, screensDir;
  std::string defineLang, dictDir, exportFile, dataDir = ".";
  std::vector<std::string> defineWords;
  // -1 means --turns was not given. Zero is a valid count and still selects that mode, so later
  // tests compare with 0 rather than testing for non-zero.
  int turns = -1;
  bool json = false, layout = false, spacing = false;
  std::vector<std::string> files;  // --spacing
  pagedump::Frame frame;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--layout") {
      layout = true;
    } else if (arg == "--landscape") {
      frame.landscape = true;
    } else if (arg == "--full-screen") {
      frame.full = true;
    } else if (arg == "--export-highlights" && i + 1 < argc) {
      // Each option with a value tests i + 1 < argc and then steps i over the value, so the value
      // is not read as an argument itself. Given last without a value, the option matches no such
      // branch and ends at the unknown-option error.
      exportFile = argv[++i];
    } else if (arg == "--data" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (arg == "--define" && i + 1 < argc) {
      defineWords.push_back(argv[++i]);
    } else if (arg == "--lang" && i + 1 < argc) {
      defineLang = argv[++i];
    } else if (arg == "--dict" && i + 1 < argc) {
      dictDir = argv[++i];
    } else if (arg == "--find" && i + 1 < argc) {
      frame.find = argv[++i];
    } else if (arg == "--line-spacing" && i + 1 < argc) {
      // The type is spelled out because it cannot be deduced from nested braces.
      const auto v = choice<ui::Spacing>(argv[++i], {{"tight", ui::Spacing::Tight},
                                                     {"normal", ui::Spacing::Normal},
                                                     {"loose", ui::Spacing::Loose}});
      if (!v) {
        // The call above has already advanced i, so argv[i] is the word that was refused, not the
        // option.
        std::cerr << "pagedump: unknown line spacing " << argv[i] << " (tight, normal or loose)\n";
        return 2;
      }
      frame.spacing = *v;
    } else if (arg == "--margins" && i + 1 < argc) {
      const auto v = choice<ui::Margins>(argv[++i], {{"narrow", ui::Margins::Narrow},
                                                     {"normal", ui::Margins::Normal},
                                                     {"wide", ui::Margins::Wide}});
      if (!v) {
        std::cerr << "pagedump: unknown margins " << argv[i] << " (narrow, normal or wide)\n";
        return 2;
      }
      frame.margins = *v;
    } else if (arg == "--columns" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "1" && v != "2") {
        std::cerr << "pagedump: --columns takes 1 or 2\n";
        return 2;
      }
      frame.columns = v == "2" ? 2 : 1;
    } else if (arg == "--justify" && i + 1 < argc) {
      const auto v = choice<bool>(argv[++i], {{"on", true}, {"off", false}});
      if (!v) {
        std::cerr << "pagedump: --justify takes on or off\n";
        return 2;
      }
      frame.justify = *v;
    } else if (arg == "--png" && i + 1 < argc) {
      pngDir = argv[++i];
    } else if (arg == "--spacing") {
      spacing = true;
    } else if (arg == "--viewer" && i + 1 < argc) {
      viewerDir = argv[++i];
    } else if (arg == "--note" && i + 1 < argc) {
      frame.note = argv[++i];
    } else if (arg == "--highlights" && i + 1 < argc) {
      // atoi gives 0 for text without a leading number, and the clamp bounds the rest: "-3"
      // becomes 0 and "5000" becomes 1000.
      frame.highlights = std::clamp(std::atoi(argv[++i]), 0, 1000);
    } else if (arg == "--turns" && i + 1 < argc) {
      turns = std::atoi(argv[++i]);
      if (turns < 0) {
        std::cerr << "pagedump: --turns takes a number of turns\n" << kUsage;
        return 2;
      }
    } else if (arg == "--screens" && i + 1 < argc) {
      screensDir = argv[++i];
    } else if (arg == "--icon" && i + 1 < argc) {
      if (auto ok = pagedump::WriteIcon(argv[++i], 300); !ok) {
        std::cerr << "pagedump: " << ok.error() << "\n";
        return 1;
      }
      return 0;
    } else if (arg == "--fonts") {
      // The files the tablet package carries in its fonts folder; a
      // missing one fails, so that no package goes out without it.
      int missing = 0;
      // Both tables are joined into one list, so fallback and book fonts get the same check.
      std::vector<ui::FallbackFile> files(ui::kFallbackFiles.begin(), ui::kFallbackFiles.end());
      files.insert(files.end(), ui::kBookFiles.begin(), ui::kBookFiles.end());
      for (const ui::FallbackFile& f : files) {
        std::filesystem::path path = std::filesystem::path(f.Debian) / f.Name;
        std::error_code ec;
        // The error_code form does not throw, so a path that cannot be examined is counted as
        // missing like one that is absent.
        if (std::filesystem::is_regular_file(path, ec)) {
          std::cout << path.string() << "\n";
        } else {
          std::cerr << "pagedump: " << path.string() << " is missing (" << f.Covers
                    << "): run scripts/install-deps\n";
          // Counting instead of returning lets one run name every missing file. Found paths go to
          // standard output and complaints to standard error, so the list can be piped on its own.
          ++missing;
        }
      }
      return missing ? 1 : 0;
    } else if (arg == "--hyphen") {
      // The hyphenation patterns the tablet package carries in its hyphen
      // folder, as --fonts lists the fonts.
      int missing = 0;
      for (std::string_view name : ui::HyphenFiles()) {
        std::filesystem::path path = std::filesystem::path(ui::kDebianHyphen) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) {
          std::cout << path.string() << "\n";
        } else {
          std::cerr << "pagedump: " << path.string() << " is missing: run scripts/install-deps\n";
          ++missing;
        }
      }
      return missing ? 1 : 0;
    } else if (arg == "--style" && i + 1 < argc) {
      const std::string style = argv[++i];
      // Other words are refused here, so the choice below can treat whatever is not "book" as
      // plain.
      if (style != "plain" && style != "book") {
        std::cerr << "pagedump: unknown style " << style << " (plain or book)\n";
        return 2;
      }
      frame.style = style == "book" ? ui::Style::Book : ui::Style::Plain;
    } else if (arg == "--device" && i + 1 < argc) {
      std::string d = argv[++i];
      if (d != "pro" && d != "move") {
        std::cerr << "pagedump: unknown device " << d << " (pro or move)\n";
        return 2;
      }
      frame.move = d == "move";
    } else if (arg == "--size" && i + 1 < argc) {
      frame.size = argv[++i];
      // Checked while parsing, so the code past the loop works with a size name ScaleOf knows.
      if (!pagedump::ScaleOf(frame.size)) {
        std::cerr << "pagedump: unknown text size " << frame.size << " (S, M, L or XL)\n";
        return 2;
      }
    } else if (arg == "--url" && i + 1 < argc) {
      url = argv[++i];
    } else if (arg.starts_with("--url=")) {
      // Six is the length of "--url=". This is the one option that also takes its value after an
      // equals sign.
      url = arg.substr(6);
    } else if (arg == "--via" && i + 1 < argc) {
      via = argv[++i];
    } else if (arg == "--chromium" && i + 1 < argc) {
      chromium = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      // A lone "-" is let through as a source, since readFile takes it for standard input.
      return 0;
    } else if (arg.starts_with("-") && arg != "-") {
      std::cerr << "pagedump: unknown option " << arg << "\n" << kUsage;
      // Depends on order: only names after --spacing are collected here. A name before it lands in
      // file, and a second one before it is an error.
      return 2;
    } else if (spacing) {
      files.push_back(arg);
    } else if (file.empty()) {
      file = arg;
    } else {
      std::cerr << "pagedump: more than one file given\n" << kUsage;
      return 2;
    }
  }
  if (!exportFile.empty()) return exportHighlights(dataDir, exportFile);
  // With --png or --turns, the boxes are drawn over the page given, once it
  // is laid out.
  if (!defineWords.empty() && pngDir.empty() && turns < 0) {
    // No page is loaded on this path, so --lang is passed on as given, without a page's language
    // to fall back on.
    return define(defineWords, defineLang, dictDir);
  }
  if (!screensDir.empty()) {
    auto n = pagedump::WriteScreens(screensDir);
    if (!n) {
      std::cerr << "pagedump: " << n.error() << "\n";
      return 1;
    }
    std::cout << "wrote " << *n << " screens to " << screensDir << "\n";
    // With a source given as well, the run goes on to it after the screens are written.
    if (file.empty()) return 0;
  }
  if (spacing) {
    // A name given before --spacing was stored in file; putting it first restores the order of the
    // command line.
    if (!file.empty()) files.insert(files.begin(), file);
    if (files.empty()) {
      std::cerr << kUsage;
      return 2;
    }
    // One renderer serves all the files.
    ui::Renderer r;
    pagedump::Spacing all;
    for (const std::string& f : files) {
      auto html = readFile(f);
      if (!html) {
        std::cerr << "pagedump: " << html.error() << "\n";
        return 1;
      }
      const page::Page p = page::FromHtml(std::move(*html), "", url);
      // The blocks passed follow the same choice as the printed view: the article, or the full
      // page when there is none. Counts are added up and the tightest value is the minimum, so the
      // shares below weigh files by their lines: 10 loose lines of 100 and 90 of 300 give 100 of
      // 400, 25.0 %, not the 20 % average of the two.
      all +=
          pagedump::SpacingOf(pagedump::Layout(r, p, frame), p.Article.empty() ? p.Full : p.Article,
                              pagedump::TextBottom(frame));
    }
    // Takes a ratio, not a count: 0.85 prints as "85.0 %".
    auto percent = [](double v) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f %%", 100.0 * v);
      return std::string(buf);
    };
    // A share of the counted justified lines. With none counted it prints 0.0 instead of dividing
    // by zero.
    auto share = [&](int64_t n) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.1f %%",
                    all.lines ? 100.0 * double(n) / double(all.lines) : 0.0);
      return std::string(buf);
    };
    std::cout << "lines " << all.lines << ", spaces over 1.5 x: " << all.over15 << " ("
              << share(all.over15) << "), over 2 x: " << all.over2 << " (" << share(all.over2)
              << "), tightest: " << percent(all.tightest) << "\n";
    char hyphens[160];
    // int64_t need not be long long, which is what %lld requires, hence the casts. This share is
    // taken of all lines of text, a different base from the one above.
    std::snprintf(hyphens, sizeof hyphens,
                  "lines of text %lld, ending inside a word: %lld (%.1f %%), third in a row: "
                  "%lld, at a screen page's foot: %lld\n",
                  static_cast<long long>(all.text), static_cast<long long>(all.hyphenated),
                  all.text ? 100.0 * double(all.hyphenated) / double(all.text) : 0.0,
                  static_cast<long long>(all.thirdInRow), static_cast<long long>(all.pageFoot));
    std::cout << hyphens;
    std::cout << "screen pages followed by another " << all.pages
              << ", ending over a line short: before a picture " << all.shortByPicture
              << ", a heading " << all.shortByHeading << ", a table's row " << all.shortByRow
              << ", text " << all.shortByText << "\n";
    return 0;
  }
  // --json and --layout each print one JSON object to standard output, so only one of them may be
  // asked for.
  if (file.empty() || (json && layout)) {
    std::cerr << kUsage;
    return 2;
  }

  page::Page p;
  // Only these two prefixes make the source an address; anything else, "-" included, goes to
  // readFile.
  if (file.starts_with("http://") || file.starts_with("https://")) {
    // Names and roots as the tablet program has them.
    dnsfix::Install();
    net::Client client;
    std::expected<page::Page, page::FetchError> got;
    std::string ua(page::kDefaultUserAgent);
    std::string prefix(page::kViaPrefix);
    // --via wins when --chromium is given too.
    if (!via.empty()) {
      got = page::FetchVia({}, client, via, file, ua, prefix, "via " + via);
    } else if (!chromium.empty()) {
      std::error_code ec;
      std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
      // The error_code form returns an empty path on failure, which would put the profile in the
      // working folder.
      if (ec) tmp = "/tmp";
      std::string profile = (tmp / "pagedump-XXXXXX").string();
      // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer;
      // afterwards profile holds the name of the new folder.
      if (::mkdtemp(profile.data()) == nullptr) {
        std::cerr << "pagedump: cannot make a browser profile: " << std::strerror(errno) << "\n";
        return 1;
      }
      got = page::FetchChromium({}, chromium, profile, file, prefix);
      // Runs whether or not the fetch succeeded, before got is examined, so a failed fetch leaves
      // no profile behind. A failure to remove it is ignored.
      std::filesystem::remove_all(profile, ec);
    } else {
      got = page::Fetch({}, client, file, ua);
    }
    if (!got) {
      std::cerr << "pagedump: " << got.error().Message() << "\n";
      return 1;
    }
    p = std::move(*got);
  } else {
    auto html = readFile(file);
    if (!html) {
      std::cerr << "pagedump: " << html.error() << "\n";
      return 1;
    }
    // A file has no Content-Type: its bytes alone say how it is encoded.
    // The JSON holds both views: they are made at once.
    p = page::FromHtml(std::move(*html), "", url, json);
  }
  // Returns in each case, so with --turns the options --png, --viewer, --layout and --json have no
  // effect.
  if (turns >= 0) {
    ui::Renderer r;
    r.PanelOnly = true;  // as the reader draws for its display
    ui::Doc doc = pagedump::Layout(r, p, frame);
    if (!defineWords.empty()) {
      // The page on the panel, then each word's box over it, presented as
      // the reader presents them.
      pagedump::MemoryPanel panel(frame);
      // The panel takes its first frame whole and later ones by their changed rows. Presenting the
      // page first means each box is counted as a change to a screen already shown.
      panel.Present(pagedump::DefinitionScreen(r, doc, p, frame, ui::DefineArgs{}));
      return define(defineWords, defineLang.empty() ? p.Lang : defineLang, dictDir,
                    [&](size_t, ui::DefineArgs box) -> std::expected<void, std::string> {
                      ui::Image img = pagedump::DefinitionScreen(r, doc, p, frame, std::move(box));
                      panel.Present(img);
                      // The image goes back to the renderer only after the panel has presented it,
                      // and it must not be used after the move.
                      r.Recycle(std::move(img));
                      return {};
                    });
    }
    std::cout << "presented " << pagedump::Turn(r, doc, p, frame, turns) << " frames\n";
    return 0;
  }
  // Everything here needs the page laid out; plain text and --json alone skip the renderer.
  if (layout || !pngDir.empty() || !viewerDir.empty()) {
    ui::Renderer r;
    if (!file.starts_with("http://") && !file.starts_with("https://")) {
      std::error_code ec;
      // Made absolute because a bare name has no parent folder: "a.html" run from /tmp becomes
      // /tmp/a.html, whose parent is /tmp. If that fails, the path is used as typed.
      std::filesystem::path where = std::filesystem::absolute(file, ec);
      pagedump::LoadFrom(r, (ec ? std::filesystem::path(file) : where).parent_path());
    }
    ui::Doc doc = pagedump::Layout(r, p, frame);
    // pngDir is set whenever this is reached: words without --png or --turns were answered before
    // the page was loaded, and --turns has returned. Only the boxes are drawn, and no page files
    // are written.
    if (!defineWords.empty()) {
      return define(
          defineWords, defineLang.empty() ? p.Lang : defineLang, dictDir,
          [&](size_t i, ui::DefineArgs box) {
            // The index counts from 0 and file names from 1, so the first word's box is
            // define-1.png.
            return pagedump::WriteDefinition(
                r, doc, p, frame, std::move(box),
                std::filesystem::path(pngDir) / ("define-" + std::to_string(i + 1) + ".png"));
          });
    }
    if (!viewerDir.empty()) {
      auto n = pagedump::WritePictures(r, doc, frame, viewerDir);
      if (!n) {
        std::cerr << "pagedump: " << n.error() << "\n";
        return 1;
      }
      // Stops here only when nothing else was asked for. Otherwise the count is not printed, which
      // keeps standard output to the JSON when --layout or --json follows.
      if (!layout && !json && pngDir.empty()) {
        std::cout << "wrote " << *n << " pictures to " << viewerDir << "\n";
        return 0;
      }
    }
    if (!pngDir.empty()) {
      auto n = pagedump::WritePages(r, doc, p, frame, pngDir);
      if (!n) {
        std::cerr << "pagedump: " << n.error() << "\n";
        return 1;
      }
      // As with the pictures, the count is printed only when no JSON is to follow.
      if (!layout && !json) {
        std::cout << "wrote " << *n << " pages to " << pngDir << "\n";
        return 0;
      }
    }
    if (layout) {
      std::cout << pagedump::LayoutJson(doc, p, pagedump::GeometryOf(frame));
      return 0;
    }
  }
  if (json) {
    (void)page::WritePageJson(p, "", [](std::string_view piece) {
      // The page is written piece by piece, and each call reports whether standard output still
      // accepts data.
      std::cout << piece;
      return bool(std::cout);
    });
  } else {
    // The full page stands in when no article was found, so a page without one still prints its
    // blocks.
    for (const auto& b : p.Article.empty() ? p.Full : p.Article) std::cout << blockLine(b) << "\n";
  }
  return 0;
}
