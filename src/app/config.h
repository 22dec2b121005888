// What the shell gives the App to start with.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dict/dict.h"
#include "ui/geometry.h"

namespace net {
class Client;
}

namespace app {

inline constexpr auto kClientTimeout = std::chrono::seconds(25);

struct Config {
  std::string DataDir;
  std::shared_ptr<const net::Client> Client;  // none: New makes one
  std::function<void()> OnExit;               // EXIT on the home screen
  bool Images = true;
  std::string Search;  // with "%s" where the escaped words go
  std::string UA;      // empty: the default user-agent
  std::string Chromium;
  std::string Renderer;
  std::string Rescue;
  // The frames' geometry at the start: the panel as it lies.
  ui::Geometry Geometry;
  // Turns the panel to a rotation mode; the frames' geometry from then on.
  // None: rotation is ignored.
  std::function<ui::Geometry(int)> Rotate;
  // The frames drawn keep only their panel pixels current: the display
  // presents those alone (ui::Renderer::PanelOnly).
  bool PanelOnly = false;
  // A line for the program's log, from any thread (faults the reader is not
  // told of); none: not logged.
  std::function<void(const std::string&)> Log;
  // The bookmarks are refreshed this long after the start; none: not at
  // start (REFRESH still does).
  std::optional<std::chrono::milliseconds> RefreshAfter;
  // A page with a saved copy whose site has not answered this long is shown
  // from its copy while the load goes on.
  std::chrono::milliseconds CopyAfter = std::chrono::seconds(5);
  // Where the dictionaries and the forms of words are looked for (the
  // shell gives the reader's, dict::Places::For); none: no dictionaries.
  dict::Places Dictionaries;
};

}  // namespace app
