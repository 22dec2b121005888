// The reader's settings: "settings.txt" in the data directory, lines
// "size=S|M|L|XL", "style=book|plain", "fullscreen=on|off",
// "spacing=tight|normal|loose", "margins=narrow|normal|wide",
// "columns=1|2", "justify=on|off", "refresh=page|6|20|never|pictures"
// and "pace=WPM".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/files.h"
#include "app/sizes.h"
#include "app/stores/fault.h"
#include "page/look.h"

namespace app {

// How often the panel is refreshed deeply (a full flash that clears the
// ghosting partial updates leave): after every screen change, every 6th
// (the default) or 20th, never but when the reader asks (two fingers), or
// on leaving a screen that showed a picture.
enum class FullRefresh { EveryPage, Every6, Every20, Never, AfterPictures };

// The reading pace before any is learned, in words a minute, and the
// paces kept at most and at least (a turn read as faster or slower is
// taken for one of these).
inline constexpr int kDefaultPace = 230;
inline constexpr int kFastestPace = 1200;
inline constexpr int kSlowestPace = 60;

// The size step named by "settings.txt", or -1 when it names none.
int parseSettings(std::string_view text);
// The reading style named by "settings.txt" ("style=book" or
// "style=plain"), or none.
std::optional<page::Style> parseStyle(std::string_view text);
// Whether "settings.txt" asks for full screen ("fullscreen=on"; "off" or
// nothing: no).
bool parseFullScreen(std::string_view text);
// The line spacing, margins and columns "settings.txt" asks for; the
// normal ones (and one column) when it names none.
page::Spacing parseSpacing(std::string_view text);
page::Margins parseMargins(std::string_view text);
int parseColumns(std::string_view text);
// Whether "settings.txt" leaves a book justified (the default) or asks for
// it ragged right ("justify=off").
bool parseJustify(std::string_view text);
// The full refresh "settings.txt" asks for (every 6th when it names none)
// and the reading pace it keeps (kDefaultPace when none, kept in range).
FullRefresh parseRefresh(std::string_view text);
int parsePace(std::string_view text);

class Settings {
 public:
  explicit Settings(std::string path = {}) : path_(std::move(path)) {}

  Loaded Load();
  [[nodiscard]] Read State() const { return state_; }
  [[nodiscard]] int Size() const { return size_; }
  [[nodiscard]] page::Style Style() const { return style_; }
  [[nodiscard]] bool FullScreen() const { return full_; }
  [[nodiscard]] page::Spacing LineSpacing() const { return spacing_; }
  [[nodiscard]] page::Margins Margins() const { return margins_; }
  [[nodiscard]] int Columns() const { return columns_; }
  [[nodiscard]] bool Justify() const { return justify_; }
  [[nodiscard]] FullRefresh Refresh() const { return refresh_; }
  // Words a minute.
  [[nodiscard]] int Pace() const { return pace_; }
  // A new text size (an index of kTextSizes), style or full screen, or the
  // next size or style, kept in the file (when it could not be kept, it
  // holds for this run all the same).
  [[nodiscard]] Stored SetSize(int size);
  [[nodiscard]] Stored SetStyle(page::Style style);
  [[nodiscard]] Stored SetFullScreen(bool on);
  [[nodiscard]] Stored SetLineSpacing(page::Spacing spacing);
  [[nodiscard]] Stored SetMargins(page::Margins margins);
  [[nodiscard]] Stored SetColumns(int columns);
  [[nodiscard]] Stored SetJustify(bool on);
  [[nodiscard]] Stored SetRefresh(FullRefresh refresh);
  // A pace learned, kept in range, for this run: page turns teach it
  // often, and the file is written only by KeepPace (a page left), when the
  // pace differs from the one it holds.
  void LearnPace(int wordsPerMinute);
  [[nodiscard]] Stored KeepPace();
  [[nodiscard]] Stored NextSize();
  [[nodiscard]] Stored NextStyle();

 private:
  [[nodiscard]] Stored save();

  std::string path_;
  int size_ = kDefaultSize;
  page::Style style_ = page::Style::Plain;
  bool full_ = false;
  page::Spacing spacing_ = page::Spacing::Normal;
  page::Margins margins_ = page::Margins::Normal;
  int columns_ = 1;
  bool justify_ = true;
  FullRefresh refresh_ = FullRefresh::Every6;
  int pace_ = kDefaultPace;
  int filePace_ = kDefaultPace;  // the pace the file holds
  Read state_ = Read::Whole;
};

}  // namespace app
