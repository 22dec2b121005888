// The App's core: construction, start, the stack of screens, rotation, the
// text size and style; the present step is the panel's refresh
// (app/panel_refresh.h).
#include "app/app.h"

#include <malloc.h>

#include <algorithm>

#include "app/defaults.h"
#include "app/sizes.h"
#include "net/client.h"

namespace app {

void TuneAllocator() {
  mallopt(M_ARENA_MAX, 2);
}

std::unique_ptr<App> App::New(Config cfg, Display& d) {
  if (!cfg.Client) {
    net::Options o;
    o.Timeout = kClientTimeout;
    o.Cookies = false;
    cfg.Client = std::make_shared<const net::Client>(o);
  }
  if (cfg.Search.empty() || cfg.Search.find("%s") == std::string::npos) {
    cfg.Search = kDefaultSearch;
  }
  if (cfg.UA.empty()) cfg.UA = page::kDefaultUserAgent;
  std::unique_ptr<App> a(new App(std::move(cfg), d));
  a->r = std::make_shared<ui::Renderer>();
  a->r->PanelOnly = a->cfg.PanelOnly;
  a->r->geometry = a->cfg.Geometry;
  Pictures* pictures = &a->stores.pictures;
  a->r->Load = [pictures](const std::string& address) { return pictures->Picture(address); };
  a->r->Measure = [pictures](const std::string& address) { return pictures->Measure(address); };
  a->home_ = std::make_unique<HomeScreen>(*a, Loader(a->cfg, a->stores.File("chromium-profile")));
  a->reading_ =
      std::make_unique<ReadingScreen>(*a, Loader(a->cfg, a->stores.File("chromium-profile")));
  a->inbox_ = std::make_unique<Inbox>(*a, Loader(a->cfg, a->stores.File("chromium-profile")));
  a->stack_.push_back({a->home_.get(), nullptr});  // shown as the App starts
  return a;
}

App::~App() {
  wg.Wait();
}

void App::operate(const std::function<void()>& f) {
  std::vector<std::unique_ptr<Screen>> gone;
  {
    std::lock_guard lock(mu);
    {
      Operation op(*this);
      f();
    }
    if (!WaitGroup::OnTaskThread()) gone = std::move(retired_);
  }
}

void App::Start(std::stop_token ctx) {
  operate([&] { start(ctx); });
}

void App::start(std::stop_token ctx) {
  home_->Shown();
  // The files that could not be read, then the feeds a list dropped in
  // brought.
  const std::string unread = told(stores.Load());
  const std::string imported = ImportFeeds(stores);
  Tell(unread.empty() || imported.empty() ? unread + imported : unread + " " + imported);
  // A listing of the dictionaries' folders: their indexes are read when a
  // word is first looked up.
  dictionaries = std::make_shared<const dict::Library>(dict::Library::Open(cfg.Dictionaries));
  stores.ClearUnfinished();
  inbox_->Open(ctx);
  // The saved copies keep their pictures.
  stores.pictures.Trim(stores.copies.Pictures(), now() - kPictureLifetime);
  Ask(Refresh::Frame);
  // The bookmarks kept fresh for reading offline, once the first frame is
  // out, and then the feeds.
  if (cfg.RefreshAfter) home_->RefreshBookmarks(ctx, *cfg.RefreshAfter);
  loadPatterns();
}

void App::loadPatterns() {
  if (stores.settings.Style() != ui::Style::Book) return;
  // English, what a page that names no language is read in, and the page
  // on the reading screen, which is set again when it is next on view.
  (void)tasks.Go({}, [p = reading_->View().Page()](const Task&) {
    (void)ui::Hyphenator::For("en");
    if (p) LoadPatterns(*p);
  });
}

void App::Tap(std::stop_token ctx, int x, int y) {
  operate([&] { onView().Tap(ctx, x, y); });
}

void App::Swipe(int dx) {
  operate([&] { onView().Swipe(dx); });
}

void App::Select(SelectPhase phase, int x, int y) {
  operate([&] { onView().Select(phase, x, y); });
}

void App::TwoFingerTap() {
  operate([&] {
    if (&onView() == reading_.get()) panel.DeepNow();
  });
}

void App::Key(std::stop_token ctx, const std::string& value) {
  operate([&] {
    if (KeyboardScreen* k = keyboard()) k->Press(ctx, value);
  });
}

void App::SetRotation(int mode) {
  bool turned = false;
  operate([&] {
    if (!cfg.Rotate || mode == rotation) return;
    turned = true;
    rotation = mode;
    r->geometry = cfg.Rotate(mode);
    eachScreen([](Screen& s) { s.Rotated(); });
    Ask(Refresh::Deep);
  });
  // The memory the old layout held goes back to the system after the frame
  // is out: trimming a large heap takes longer than the turn itself.
  if (turned) (void)tasks.Go({}, [](const Task&) { malloc_trim(0); });
}

void App::eachScreen(const std::function<void(Screen&)>& f) {
  std::vector<Screen*> all{home_.get(), reading_.get()};
  for (const Entry& e : stack_) {
    if (std::find(all.begin(), all.end(), e.screen) == all.end()) all.push_back(e.screen);
  }
  for (Screen* s : all) f(*s);
}

std::string App::ChangeLayout(const std::function<Stored(Settings&)>& change) {
  const ui::Style style = stores.settings.Style();
  std::string failed = told(change(stores.settings));
  eachScreen([](Screen& s) { s.Restyled(); });
  if (stores.settings.Style() != style) loadPatterns();
  return failed;
}

KeyboardScreen* App::keyboard() {
  return dynamic_cast<KeyboardScreen*>(&onView());
}

std::vector<std::string_view> App::Stack() const {
  std::vector<std::string_view> names;
  for (const Entry& e : stack_) names.push_back(e.screen->Name());
  return names;
}

void App::push(Screen* s, std::unique_ptr<Screen> owned) {
  onView().Covered();
  stack_.push_back({s, std::move(owned)});
  s->Shown();
}

void App::Open(std::unique_ptr<Screen> s) {
  Screen* opened = s.get();
  push(opened, std::move(s));
}

void App::Close(Screen& s) {
  for (size_t i = 1; i < stack_.size(); ++i) {
    if (stack_[i].screen != &s) continue;
    // The screens above it close with it, the one on top first: each is
    // off the stack when it hears it, and what it held ends with it.
    while (stack_.size() > i) {
      Entry e = std::move(stack_.back());
      stack_.pop_back();
      e.screen->Closed();
      if (e.owned) retired_.push_back(std::move(e.owned));
    }
    onView().Shown();
    return;
  }
}

void App::Raise(Screen& s) {
  for (size_t i = 0; i < stack_.size(); ++i) {
    if (stack_[i].screen != &s) continue;
    if (i + 1 < stack_.size()) Close(*stack_[i + 1].screen);
    return;
  }
  push(&s, nullptr);
}

void App::Visit(std::stop_token ctx, const std::string& address, Opening how) {
  reading_->visit(ctx, address, std::move(how));
}

void App::Tell(std::string what) {
  if (!what.empty()) home_->Tell(std::move(what));
}

void App::Exit() {
  if (cfg.OnExit) cfg.OnExit();
}

void App::Locked(const std::function<void()>& f) {
  operate(f);
}

void App::draw() {
  Operation op(*this);
  Ask(Refresh::Frame);
}

void App::End() {
  if (--depth > 0) return;
  panel.Present(onView(), *d, *r, stores.settings.Refresh());
  for (const auto& s : retired_) panel.Forget(s.get());  // going: never taken for a screen on view
}

}  // namespace app
