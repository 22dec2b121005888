// Bookmarks and recent pages: the mark file format, its reading and
// writing, and the rule by which a loaded page enters the recent pages.
#include <algorithm>

#include "app/app.h"
#include "app/files.h"
#include "page/text.h"
#include "ui/draw.h"

namespace app {

std::vector<mark> parseMarks(std::string_view text) {
  std::vector<mark> out;
  for (std::string_view line : page::Lines(text)) {
    line = page::Trim(line);
    if (line.empty() || line.starts_with('#')) continue;
    mark m;
    if (size_t bar = line.rfind('|'); bar != std::string_view::npos) {
      m.Title = page::Trim(line.substr(0, bar));
      m.URL = page::Trim(line.substr(bar + 1));
    } else {
      m.URL = line;
    }
    // A bare domain is a web address; the Clippings page has an address of its own.
    if (m.URL.find("://") == std::string::npos && m.URL != kClippingsAddress) {
      m.URL = "https://" + m.URL;
    }
    if (m.Title.empty()) m.Title = ui::HostOf(m.URL);
    out.push_back(std::move(m));
  }
  return out;
}

std::string formatMarks(std::string_view header, const std::vector<mark>& marks) {
  std::string out(header);
  for (const mark& m : marks) {
    std::string title = m.Title;
    std::replace(title.begin(), title.end(), '\n', ' ');
    // Written as they are, a title beginning with "#" would read back as a
    // comment and a "|" in the address as the separator: the entry would be
    // lost or changed. A zero-width space (which is not white space, and
    // which the layout does not show) keeps the title, and the bar goes
    // percent-encoded, the same address to a server.
    if (page::Trim(title).starts_with('#')) title.insert(0, "\u200B");
    std::string address;
    for (char c : m.URL) address += c == '|' ? std::string("%7C") : std::string(1, c);
    out += title;
    out += " | ";
    out += address;
    out += '\n';
  }
  return out;
}

std::vector<mark> readMarks(const std::string& path, Read* state, size_t most) {
  Loaded l = loadData(path, kMaxMarksFile);
  if (state != nullptr) *state = l.state;
  std::vector<mark> marks = parseMarks(l.text);
  if (marks.size() > most) marks.resize(most);
  return marks;
}

bool writeMarks(const std::string& path, std::string_view header, const std::vector<mark>& marks) {
  return writeWhole(path, formatMarks(header, marks));
}

std::string App::saveMarks() {
  // Written back from a list read only in part (or not at all), the file
  // would lose the rest.
  if (marksRead == Read::Cut) return "bookmarks.txt is too large to change here.";
  if (marksRead != Read::Whole) return "bookmarks.txt could not be read, so it is not changed.";
  if (!writeMarks(file("bookmarks.txt"), kBookmarksHeader, marks)) {
    return "Could not save the bookmarks (is the disk full?).";
  }
  return "";
}

void App::remember(const page::Page& p) {
  std::vector<mark> next{{p.Title, p.URL}};
  for (const mark& m : recent) {
    if (int(next.size()) >= kMaxRecent) break;
    if (m.URL != p.URL) next.push_back(m);
  }
  recent = std::move(next);
  // The list on screen stays as it is when the file cannot be written; a
  // file that could not be read is left as it is.
  if (recentRead != Read::Unreadable) {
    (void)writeMarks(file("history.txt"), "", recent);
  }
}

int App::isMarked(std::string_view address) const {
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i].URL == address) return int(i);
  }
  return -1;
}

}  // namespace app
