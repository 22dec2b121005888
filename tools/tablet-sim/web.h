// The simulator's web page and JSON control interface.
#pragma once

#include <httplib.h>

#include <string>
#include <vector>

#include "sim.h"

namespace sim {

// The panel as a PNG: in panel orientation, or turned the way the user holds it.
std::string ScreenPng(Simulator& s, bool upright);

// Registers the page and the /api routes.
void Mount(httplib::Server& server, Simulator& s);

}  // namespace sim
