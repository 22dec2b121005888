#include "app/stores/settings.h"

#include <algorithm>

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
    if (eq == std::string_view::npos || line.substr(0, eq) != key) continue;
    if (std::optional<T> v = check(line.substr(eq + 1))) found = v;
  }
  return found;
}

}  // namespace

int parseSettings(std::string_view text) {
  return lastSetting<int>(text, "size",
                          [](std::string_view v) -> std::optional<int> {
                            if (int i = SizeNamed(v); i >= 0) return i;
                            return std::nullopt;
                          })
      .value_or(-1);
}

std::optional<ui::Style> parseStyle(std::string_view text) {
  return lastSetting<ui::Style>(text, "style", [](std::string_view v) -> std::optional<ui::Style> {
    if (v == "book") return ui::Style::Book;
    if (v == "plain") return ui::Style::Plain;
    return std::nullopt;
  });
}

bool parseFullScreen(std::string_view text) {
  return lastSetting<bool>(text, "fullscreen",
                           [](std::string_view v) -> std::optional<bool> {
                             if (v == "on") return true;
                             if (v == "off") return false;
                             return std::nullopt;
                           })
      .value_or(false);
}

Loaded Settings::Load() {
  Loaded l = loadData(path_);
  state_ = l.state == Read::Missing ? Read::Whole : l.state;
  if (int i = parseSettings(l.text); i >= 0) size_ = i;
  style_ = parseStyle(l.text).value_or(ui::Style::Plain);
  full_ = parseFullScreen(l.text);
  l.text = {};  // what the caller needs is how the read ended
  return l;
}

std::string Settings::SetSize(int size) {
  size_ = std::clamp(size, 0, int(kTextSizes.size()) - 1);
  return save();
}

std::string Settings::SetStyle(ui::Style style) {
  style_ = style;
  return save();
}

std::string Settings::SetFullScreen(bool on) {
  full_ = on;
  return save();
}

std::string Settings::NextSize() {
  return SetSize((size_ + 1) % int(kTextSizes.size()));
}

std::string Settings::NextStyle() {
  return SetStyle(style_ == ui::Style::Book ? ui::Style::Plain : ui::Style::Book);
}

std::string Settings::save() const {
  if (state_ != Read::Whole) return "settings.txt could not be read, so it is not changed.";
  // Whole, through a temporary file: written in place, a full disk would
  // leave it empty. The style and full screen are lines of their own,
  // which a reader of the size alone passes over; the defaults (plain, not
  // full screen) write only the size.
  std::string text = "size=" + std::string(kTextSizes[size_].Name) + "\n";
  if (style_ == ui::Style::Book) text += "style=book\n";
  if (full_) text += "fullscreen=on\n";
  if (!writeWhole(path_, text)) return "Could not save the settings (is the disk full?).";
  return "";
}

}  // namespace app
