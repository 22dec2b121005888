/*
 * Reads settings out of "key=value" text and writes them back, with the copy in memory leading.
 * Each parser scans the whole text for its own key, so the order of different keys does not
 * matter. Load fills the fields from one read and notes how that read ended. Each setter changes
 * its field first and then calls save, which rewrites the whole file from all the fields, or
 * refuses when the file was not read whole.
 */
#include "app/stores/settings.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "page/text.h"

namespace app {
namespace {

// The value of the last line "key=value" of a settings file whose value
// passes the check: lines trimmed, cut at their first "=", the key exact.
template <typename T, typename Check>
std::optional<T> lastSetting(std::string_view text, std::string_view key, Check check) {
  std::optional<T> found;
  for (std::string_view line : page::Lines(text)) {
    line = page::Trim(line);
    size_t eq = line.find('=');
    // Only the ends of the line were trimmed, so "style = book" has the key "style " with a space
    // and is passed over.
    if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
    // A value that fails the check leaves the earlier find standing: "style=book" followed by
    // "style=blue" still gives Book.
    if (std::optional<T> v = check(line.substr(eq + 1))) found = v;
  }
  return found;
}

}  // namespace

int parseSettings(std::string_view text) {
  return lastSetting<int>(text, "size",
                          [](std::string_view v) -> std::optional<int> {
                            // A name that is not known must become none here, not -1, or it would
                            // replace a good size from an earlier line.
                            if (int i = SizeNamed(v); i >= 0) return i;
                            return std::nullopt;
                          })
      .value_or(-1);
}

std::optional<page::Style> parseStyle(std::string_view text) {
  return lastSetting<page::Style>(text, "style",
                                  [](std::string_view v) -> std::optional<page::Style> {
                                    if (v == "book") return page::Style::Book;
                                    if (v == "plain") return page::Style::Plain;
                                    return std::nullopt;
                                  });
}

namespace {

// The names of a setting's values in the file, for reading and writing.
template <typename T>
using Names = std::initializer_list<std::pair<std::string_view, T>>;

// The names in these tables are the file's format: renaming one makes lines already written with
// the old name read as the default.
const Names<bool> kFullScreen = {{"off", false}, {"on", true}};
const Names<page::Spacing> kSpacings = {{"tight", page::Spacing::Tight},
                                        {"normal", page::Spacing::Normal},
                                        {"loose", page::Spacing::Loose}};
const Names<page::Margins> kMargins = {{"narrow", page::Margins::Narrow},
                                       {"normal", page::Margins::Normal},
                                       {"wide", page::Margins::Wide}};
const Names<int> kColumns = {{"1", 1}, {"2", 2}};
const Names<bool> kJustify = {{"off", false}, {"on", true}};
const Names<FullRefresh> kRefresh = {{"page", FullRefresh::EveryPage},
                                     {"6", FullRefresh::Every6},
                                     {"20", FullRefresh::Every20},
                                     {"never", FullRefresh::Never},
                                     {"pictures", FullRefresh::AfterPictures}};

// The value the last line "key=name" names, or the fallback.
template <typename T>
T named(std::string_view text, std::string_view key, const Names<T>& names, T fallback) {
  return lastSetting<T>(text, key,
                        [&](std::string_view v) -> std::optional<T> {
                          for (const auto& [name, value] : names) {
                            if (v == name) return value;
                          }
                          return std::nullopt;
                        })
      .value_or(fallback);
}

// The line "key=name" of a value; none for the value a missing line means.
template <typename T>
std::string line(std::string_view key, const Names<T>& names, T value, T fallback) {
  // The fallback must be the one the parser of the same key uses, since a line left out reads back
  // as that: one column writes nothing, and parseColumns then returns 1.
  if (value == fallback) return "";
  for (const auto& [name, v] : names) {
    if (v == value) return std::string(key) + "=" + std::string(name) + "\n";
  }
  // A value missing from the table writes no line, so the next load gives the default.
  return "";
}

}  // namespace

bool parseFullScreen(std::string_view text) {
  return named(text, "fullscreen", kFullScreen, false);
}

page::Spacing parseSpacing(std::string_view text) {
  return named(text, "spacing", kSpacings, page::Spacing::Normal);
}

page::Margins parseMargins(std::string_view text) {
  return named(text, "margins", kMargins, page::Margins::Normal);
}

int parseColumns(std::string_view text) {
  return named(text, "columns", kColumns, 1);
}

bool parseJustify(std::string_view text) {
  return named(text, "justify", kJustify, true);
}

FullRefresh parseRefresh(std::string_view text) {
  return named(text, "refresh", kRefresh, FullRefresh::Every6);
}

int parsePace(std::string_view text) {
  return lastSetting<int>(text, "pace",
                          [](std::string_view v) -> std::optional<int> {
                            int n = 0;
                            // Five digits at most keep n within 99999, so the sum cannot overflow.
                            // A longer number is rejected, not clamped, and an earlier valid line
                            // or the default stands.
                            if (v.empty() || v.size() > 5) return std::nullopt;
                            for (char c : v) {
                              if (c < '0' || c > '9') return std::nullopt;
                              n = n * 10 + (c - '0');
                            }
                            // A number out of range still counts as found: "5000" gives 1200 and
                            // "7" gives 60.
                            return std::clamp(n, kSlowestPace, kFastestPace);
                          })
      .value_or(kDefaultPace);
}

// Has to come before any setter: state_ starts as Whole, so an earlier save would write the
// defaults over the file.
Loaded Settings::Load() {
  Loaded l = loadData(path_);
  // A missing file counts as read whole, so that the first save may create it; any other state is
  // kept and makes save refuse.
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  // Without a valid size line the size stays as it was, while the other settings go back to their
  // defaults.
  if (int i = parseSettings(l.text); i >= 0) size_ = i;
  style_ = parseStyle(l.text).value_or(page::Style::Plain);
  full_ = parseFullScreen(l.text);
  spacing_ = parseSpacing(l.text);
  margins_ = parseMargins(l.text);
  columns_ = parseColumns(l.text);
  justify_ = parseJustify(l.text);
  refresh_ = parseRefresh(l.text);
  // Both take the clamped pace, so a file saying "pace=5000" is not rewritten by KeepPace just
  // because 1200 is in use.
  pace_ = filePace_ = parsePace(l.text);
  l.text = {};  // what the caller needs is how the read ended
  return l;
}

Stored Settings::SetSize(int size) {
  // Keeps size_ a valid index, which save relies on when it looks up the name in kTextSizes.
  size_ = std::clamp(size, 0, int(kTextSizes.size()) - 1);
  return save();
}

Stored Settings::SetStyle(page::Style style) {
  style_ = style;
  return save();
}

Stored Settings::SetFullScreen(bool on) {
  full_ = on;
  return save();
}

Stored Settings::SetLineSpacing(page::Spacing spacing) {
  spacing_ = spacing;
  return save();
}

Stored Settings::SetMargins(page::Margins margins) {
  margins_ = margins;
  return save();
}

Stored Settings::SetColumns(int columns) {
  // Any count but 2 becomes 1, as kColumns has names for these two only.
  columns_ = columns == 2 ? 2 : 1;
  return save();
}

Stored Settings::SetJustify(bool on) {
  justify_ = on;
  return save();
}

Stored Settings::SetRefresh(FullRefresh refresh) {
  refresh_ = refresh;
  return save();
}

void Settings::LearnPace(int wordsPerMinute) {
  pace_ = std::clamp(wordsPerMinute, kSlowestPace, kFastestPace);
}

Stored Settings::KeepPace() {
  // Compares with what the file holds, so a pace that moved away and came back costs no write.
  // After a failed save filePace_ is unchanged, and the next call tries again.
  if (pace_ == filePace_) return {};
  return save();
}

Stored Settings::NextSize() {
  // The remainder wraps the last size round to the first, index 0.
  return SetSize((size_ + 1) % int(kTextSizes.size()));
}

Stored Settings::NextStyle() {
  return SetStyle(style_ == page::Style::Book ? page::Style::Plain : page::Style::Book);
}

Stored Settings::save() {
  // The fields may not reflect what the file holds, and writing them would lose it. The setter has
  // already changed its field, so the choice still applies in memory.
  if (state_ != Read::Whole) {
    return std::unexpected(StoreFault{"settings.txt", StoreFault::What::Unread});
  }
  // Whole, through a temporary file: written in place, a full disk would
  // leave it empty. The style and the layout's choices are lines of their
  // own, which a reader of the size alone passes over; the defaults (plain,
  // not full screen, normal spacing and margins, one column, justified)
  // write only the size (and a pace once one is learned).
  std::string text = "size=" + std::string(kTextSizes[size_].Name) + "\n";
  if (style_ == page::Style::Book) text += "style=book\n";
  text += line("fullscreen", kFullScreen, full_, false);
  text += line("spacing", kSpacings, spacing_, page::Spacing::Normal);
  text += line("margins", kMargins, margins_, page::Margins::Normal);
  text += line("columns", kColumns, columns_, 1);
  text += line("justify", kJustify, justify_, true);
  text += line("refresh", kRefresh, refresh_, FullRefresh::Every6);
  if (pace_ != kDefaultPace) text += "pace=" + std::to_string(pace_) + "\n";
  if (!writeWhole(path_, text)) return unwritten("settings.txt");
  // Set only after a successful write, and by every setter's save, since each one writes the
  // current pace too.
  filePace_ = pace_;
  return {};
}

}  // namespace app
