// The command line of the tablet program and what start-up works out from
// the device: the panel, the data directory, a Chromium, the renderer line.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

struct Options {
  std::string data;
  bool images = true;
  bool refresh = true;
  bool fastkeys = true;
  std::string search;
  std::string rescue;
  std::string chromium = "auto";
  bool flipRotation = false;
  std::string device = "auto";
  // Writes the highlights of the data directory as Markdown to this file
  // and ends (a desktop user reading a copy of the folder); empty: none.
  std::string exportHighlights;
};

// Options from the default search and reading-service addresses.
Options DefaultOptions();

// Why the command line was not taken: the usage goes to standard error with
// status 2, or (asked for with -h) to standard error with status 0.
struct UsageError {
  int status = 2;
  std::string message;  // the line before the usage; empty for -h
};

// "-name value", "-name=value" (one or two dashes); a boolean alone is true
// and "-name=false" switches it off. Arguments that are not options are
// skipped; "--" ends the options.
std::expected<Options, UsageError> ParseOptions(std::span<const std::string> args);

// Each option with its help text and default.
std::string Usage();

// "move" or "pro" from the device-model files tried in order; "pro" when no
// file decides.
std::string Detect(std::span<const std::string> modelFiles);
extern const std::vector<std::string> kModelFiles;

// The Chromium to use for a -chromium value: "" or "off" none, "auto" the
// first of the fixed paths that is an executable file, then a browser on
// the search path; any other value as given.
std::string FindChromium(std::string_view value, std::span<const std::string> fixedPaths,
                         std::string_view searchPath);
extern const std::vector<std::string> kChromiumPaths;

// The first line of a file that is neither blank nor a comment, trimmed;
// empty when there is none or the file cannot be read.
std::string FirstLine(const std::string& path);

// -data when given; else the folder of the program; else TMPDIR, else /tmp.
std::string DataDir(const std::string& data, std::string_view executable, std::string_view tmpdir);

}  // namespace reader
