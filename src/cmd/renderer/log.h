// The service's log: lines on standard error with the local time, and
// durations as they are written there.
#pragma once

#include <chrono>
#include <string>

namespace renderer {

// "12.3s", "1m5s", "2h0m1s": hours, minutes and seconds with tenths.
std::string FormatDuration(std::chrono::nanoseconds d);

// One line on standard error, prefixed with the local date and time.
void Log(const std::string& line);

}  // namespace renderer
