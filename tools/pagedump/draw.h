// pagedump's drawing side: the reading screen as PNG files, the layout as
// JSON, and sample home and keyboard screens.
#pragma once

#include <algorithm>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "page/page.h"
#include "ui/define.h"
#include "ui/reading.h"
#include "ui/renderer.h"

namespace pagedump {

struct Frame {
  bool move = false;       // the smaller tablet
  bool landscape = false;  // held sideways
  std::string size = "M";  // S, M, L or XL
  ui::Style style = ui::Style::Plain;
  bool full = false;   // full screen: the text over all of the screen but a status line
  std::string find{};  // --png: the pages drawn with these words' matches marked
  ui::Spacing spacing = ui::Spacing::Normal;
  ui::Margins margins = ui::Margins::Normal;
  int columns = 1;
  bool justify = true;  // a book justified, else ragged right
  // --png and --turns: this many passages highlighted on each screen page
  // (a few words of lines spread over it, every other with a note).
  int highlights = 0;
  // --png: the note of this id shown in its box over the screen page that
  // holds its first mark (as a tap on the mark opens it); empty: none.
  std::string note{};
};

// The sample highlights of a screen page: n passages of a few words on
// lines spread over it, every other with a note.
std::vector<ui::Marked> SampleMarks(const ui::Doc& doc, int page, int n);

// The text-size factor of a size name, or none for an unknown name.
std::optional<double> ScaleOf(std::string_view size);

// The screen geometry of the frame.
ui::Geometry GeometryOf(const Frame& f);

// Loads pictures from files beside an HTML file: the last segment of a
// picture address names the file.
void LoadFrom(ui::Renderer& r, const std::filesystem::path& folder);

// The page's shown view laid out for the frame, in its style.
ui::Doc Layout(const ui::Renderer& r, const page::Page& p, const Frame& f);

// The layout as one JSON object (shape documented in the README).
std::string LayoutJson(const ui::Doc& doc, const page::Page& page, const ui::Geometry& g);

// Draws every screen page into dir/page-001.png, page-002.png, ...
std::expected<int, std::string> WritePages(const ui::Renderer& r, const ui::Doc& doc,
                                           const page::Page& p, const Frame& f,
                                           const std::filesystem::path& dir);

// The reading screen as it shows after DEFINE: the screen page where the
// word first stands (the first screen page when it stands nowhere) with the
// definition box over it, near the word.
ui::Image DefinitionScreen(const ui::Renderer& r, const ui::Doc& doc, const page::Page& p,
                           const Frame& f, ui::DefineArgs box);
// The same, written into file as a PNG.
std::expected<void, std::string> WriteDefinition(const ui::Renderer& r, const ui::Doc& doc,
                                                 const page::Page& p, const Frame& f,
                                                 ui::DefineArgs box,
                                                 const std::filesystem::path& file);
// Presents frames into a panel's memory through the panel display, as the
// reader presents them (for counting what a frame costs): the first whole,
// the next ones by their changed rows.
class MemoryPanel {
 public:
  explicit MemoryPanel(const Frame& f);
  ~MemoryPanel();
  [[nodiscard]] ui::Geometry Geometry() const;
  void Present(const ui::Image& frame);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Draws each picture of the layout as the picture view shows it, fitted to
// the whole screen, into dir/picture-001.png, ... The pictures drawn.
std::expected<int, std::string> WritePictures(const ui::Renderer& r, const ui::Doc& doc,
                                              const Frame& f, const std::filesystem::path& dir);

// How loose the lines of a layout are: the lines of paragraphs, list items
// and quotations that have spaces (the last line of each block left out),
// and how many of them have spaces wider on average than 1.5 and 2 times
// the face's natural space, and the narrowest spaces of a line on average,
// as a share of the natural space (1 when no line is tightened).
struct Spacing {
  int64_t lines = 0, over15 = 0, over2 = 0;
  double tightest = 1;
  // Of every line of text: those ending inside a word (at an added hyphen or
  // one of the text's own), those that are the third such line in a row,
  // and those that end a screen page so.
  int64_t text = 0, hyphenated = 0, thirdInRow = 0, pageFoot = 0;
  // Of the screen pages followed by another: those whose text ends more
  // than a line of text (its tallest) short of the band's foot, by what
  // starts the next one: a picture, a heading, a table's row, or text.
  int64_t pages = 0, shortByPicture = 0, shortByHeading = 0, shortByRow = 0, shortByText = 0;
  Spacing& operator+=(const Spacing& o) {
    lines += o.lines, over15 += o.over15, over2 += o.over2;
    tightest = std::min(tightest, o.tightest);
    text += o.text, hyphenated += o.hyphenated, thirdInRow += o.thirdInRow, pageFoot += o.pageFoot;
    pages += o.pages, shortByPicture += o.shortByPicture, shortByHeading += o.shortByHeading;
    shortByRow += o.shortByRow, shortByText += o.shortByText;
    return *this;
  }
};
// Of a layout whose text band ends at `bottom`.
Spacing SpacingOf(const ui::Doc& doc, const std::vector<page::Block>& blocks, int bottom);
// The foot of the text band of a layout for the frame.
int TextBottom(const Frame& f);

// Draws the reading screen `turns` times, forward through the screen pages
// and back, and presents each frame into memory through the panel display
// as the reader does (the first frame whole). The frames presented.
int Turn(const ui::Renderer& r, const ui::Doc& doc, const page::Page& p, const Frame& f, int turns);

// Draws the launcher's icon for the tablet package: a square PNG of size x size.
std::expected<void, std::string> WriteIcon(const std::filesystem::path& file, int size);

// Draws sample home and keyboard screens for both tablets in both orientations.
std::expected<int, std::string> WriteScreens(const std::filesystem::path& dir);

}  // namespace pagedump
