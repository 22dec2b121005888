/*
 * Shows a word's dictionary entries in a box drawn over the page. Open puts up a box marked as
 * looking and starts a background lookup, whose result replaces that box under the App's lock.
 * Draw records the layout that Tap tests against, and Tap pages the box or closes it. Close stops
 * the tasks before it clears the box, so a late result is dropped instead of reaching a box that
 * is gone.
 */
#include "app/screens/definition.h"

#include <utility>

namespace app {

ui::DefineArgs BoxOf(std::string word, const dict::Found& found) {
  ui::DefineArgs a;
  a.Word = std::move(word);
  for (const dict::Entry& e : found.entries) {
    ui::DefineEntry out{e.dictionary, e.headword, {}};
    for (const dict::Sense& s : e.senses) out.Senses.push_back({s.pos, s.text});
    a.Entries.push_back(std::move(out));
  }
  for (const dict::Failure& f : found.failures) a.Failed.push_back(f.dictionary);
  return a;
}

void Definition::Open(std::shared_ptr<const dict::Library> library, std::string word,
                      std::string lang, ui::Rect near) {
  tasks_.Stop();  // a lookup still under way is no longer wanted
  box_ = ui::DefineArgs{};
  box_->Word = word;
  box_->Looking = true;
  box_->Near = near;
  lay_ = {};
  host_.Ask(Refresh::Frame);
  const bool started =
      library && tasks_.Go({}, [this, library = std::move(library), word, lang](const Task& t) {
        // Runs outside the App's lock on the task's own copies of word and lang; box_ is touched
        // only inside Deliver.
        dict::Found found = library->Lookup(word, lang);
        if (!found.failures.empty() && host_.Cfg().Log) {
          for (const dict::Failure& f : found.failures)
            host_.Cfg().Log("dictionary " + f.dictionary + ": " + f.detail);
        }
        (void)host_.Deliver(t, [&] {
          ui::DefineArgs got = BoxOf(word, found);
          // BoxOf builds a new box that knows nothing of the word's rectangle, so the old one's is
          // carried over.
          got.Near = box_->Near;
          box_ = std::move(got);
          host_.Ask(Refresh::Frame);
        });
      });
  if (!started) {
    // No dictionaries, or no thread for the lookup: not found.
    box_->Looking = false;
  }
}

bool Definition::Close() {
  tasks_.Stop();
  lay_ = {};
  return std::exchange(box_, std::nullopt).has_value();
}

void Definition::Draw(const ui::Kit& k, const ui::Geometry& g, ui::Image& img, int top,
                      int bottom) {
  if (!box_) return;
  box_->Top = top;
  box_->Bottom = bottom;
  lay_ = ui::DrawDefinition(k, g, img, *box_);
  // The page the layout reports as shown is written back, so Tap pages on from what is on the
  // screen.
  box_->Page = lay_.Shown;
}

Definition::Tapped Definition::Tap(int x, int y) {
  if (!box_) return Tapped::Closed;
  if (lay_.Search.In(x, y)) {
    Close();
    return Tapped::Search;
  }
  if (!lay_.Box.In(x, y)) {
    Close();
    host_.Ask(Refresh::Frame);
    return Tapped::Closed;
  }
  const int page = box_->Page;
  if (lay_.Prev.In(x, y) && page > 0) box_->Page = page - 1;
  if (lay_.Next.In(x, y) && page + 1 < lay_.Pages) box_->Page = page + 1;
  if (box_->Page != page) host_.Ask(Refresh::Frame);
  return Tapped::Inside;
}

}  // namespace app
