/*
 * Shows the stored layout settings and turns a tap into one stored change. Draw keeps the layout
 * of the frame it made, and Tap looks the point up in that layout, so a tap is read against the
 * last frame drawn. A choice that affects page layout goes through change; the refresh choice goes
 * straight to the store. Either way a failure's text lands in failed, which the next Draw shows.
 */
#include "app/screens/settings.h"

#include "app/sizes.h"
#include "app/stores/stores.h"

namespace app {

void OpenSettings(Host& host) {
  Operation op(host);
  host.Open(std::make_unique<SettingsScreen>(host));
  host.Ask(Refresh::Turn);
}

ui::Image SettingsScreen::Draw() {
  const Settings& s = host_.Store().settings;
  ui::SettingsArgs a;
  for (const TextSize& t : kTextSizes) a.Sizes.emplace_back(t.Name);
  a.Size = s.Size();
  a.Book = s.Style() == ui::Style::Book;
  a.FullScreen = s.FullScreen();
  a.Spacing = int(s.LineSpacing());
  a.Margins = int(s.Margins());
  // Without two columns in the geometry 0 is passed, and the stored count stays as it was.
  a.Columns = host_.Renderer().geometry.TwoColumns() ? s.Columns() : 0;
  a.Justify = s.Justify();
  a.Refresh = int(s.Refresh());
  a.Status = failed;
  ui::Screen<ui::SettingsLayout> drawn =
      ui::DrawSettings(host_.Renderer(), host_.Renderer().geometry, a);
  lay = std::move(drawn.Layout);
  return std::move(drawn.Frame);
}

void SettingsScreen::change(const std::function<Stored(Settings&)>& f) {
  // An empty string means the change was kept.
  if (std::string why = host_.ChangeLayout(f); !why.empty()) failed = std::move(why);
  // Asked for after a failure too, or its text would not appear.
  host_.Ask(Refresh::Frame);
}

void SettingsScreen::Tap(std::stop_token, int x, int y) {
  if (lay.Done.In(x, y)) {
    host_.Close(*this);
    host_.Ask(Refresh::Turn);
    return;
  }
  for (size_t i = 0; i < lay.Sizes.size(); ++i) {
    // The index is the one in kTextSizes, as Draw lists the names in that order: box 2 stores "L".
    if (lay.Sizes[i].In(x, y)) return change([i](Settings& s) { return s.SetSize(int(i)); });
  }
  if (lay.Plain.In(x, y)) return change([](Settings& s) { return s.SetStyle(ui::Style::Plain); });
  if (lay.Book.In(x, y)) return change([](Settings& s) { return s.SetStyle(ui::Style::Book); });
  for (size_t i = 0; i < lay.Spacing.size(); ++i) {
    // The index is cast to the enum, so the boxes must follow its order.
    if (lay.Spacing[i].In(x, y))
      return change([i](Settings& s) { return s.SetLineSpacing(ui::Spacing(i)); });
  }
  for (size_t i = 0; i < lay.Margins.size(); ++i) {
    if (lay.Margins[i].In(x, y))
      return change([i](Settings& s) { return s.SetMargins(ui::Margins(i)); });
  }
  for (size_t i = 0; i < lay.Columns.size(); ++i) {
    // Box 0 stores 1 column, box 1 stores 2.
    if (lay.Columns[i].In(x, y))
      return change([i](Settings& s) { return s.SetColumns(int(i) + 1); });
  }
  for (size_t i = 0; i < lay.Justify.size(); ++i) {
    // Box 0 turns justifying on, the other turns it off.
    if (lay.Justify[i].In(x, y)) return change([i](Settings& s) { return s.SetJustify(i == 0); });
  }
  for (size_t i = 0; i < lay.Refresh.size(); ++i) {
    if (lay.Refresh[i].In(x, y)) {
      // Not the layout's: the screens keep their layouts.
      if (const Stored kept = host_.Store().settings.SetRefresh(FullRefresh(i)); !kept) {
        failed = told(kept.error());
      }
      host_.Ask(Refresh::Frame);
      return;
    }
  }
  if (lay.FullOff.In(x, y)) return change([](Settings& s) { return s.SetFullScreen(false); });
  if (lay.FullOn.In(x, y)) return change([](Settings& s) { return s.SetFullScreen(true); });
}

}  // namespace app
