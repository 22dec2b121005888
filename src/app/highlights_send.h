// The highlights sent to the renderer on the user's computer, which keeps
// them for a notes folder there (GET /highlights.md with its token).
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "app/screen.h"

namespace app {

// Where the renderer of an address line ("http://host:port/?token=…")
// takes the highlights: its scheme, host and port, /highlights.md and the
// line's token; empty when the line names no renderer.
std::string highlightsAddress(std::string_view renderer);

// Sends highlights.md (as the store makes it now) to the renderer in the
// background, when one is configured and there are highlights; what
// became of it is not waited for (the next REFRESH sends them again).
void SendHighlights(Host& host, std::stop_token ctx);

}  // namespace app
