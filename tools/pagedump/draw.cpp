/*
 * Lays out a page for one of two tablet panels and turns the result into PNG files, a JSON
 * description, spacing figures or frames shown on an in-memory display. A Frame holds the choices
 * (panel, orientation, text settings, what to mark); Layout makes a ui::Doc from it, and the
 * functions that take a Doc need the same page and Frame again, since the Doc's block and link
 * numbers point into that page. LoadFrom gives the renderer its picture loader and so has to run
 * before WritePictures. Drawn frames mostly go back to the renderer through Recycle once written
 * or presented. Failed writes come back as an error text.
 */
#include "draw.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

#include "app/pace.h"
#include "app/sizes.h"
#include "app/stores/settings.h"
#include "cmd/reader/display.h"
#include "page/anchors.h"
#include "page/fetch.h"
#include "page/text.h"
#include "page/url.h"
#include "qtfb/panel.h"
#include "ui/box.h"
#include "ui/contents.h"
#include "ui/feeds.h"
#include "ui/home.h"
#include "ui/keys.h"
#include "ui/picture.h"
#include "ui/reading.h"
#include "ui/settings.h"
#include "ui/viewer.h"

namespace pagedump {

// Gives no value for a name that app::SizeNamed does not know. The layouts here then fall back to
// scale 1, so a mistyped size draws at that scale instead of failing.
std::optional<double> ScaleOf(std::string_view size) {
  int i = app::SizeNamed(size);
  if (i < 0) return std::nullopt;
  return app::kTextSizes[i].Scale;
}

// The panel constants are for the upright device, so landscape is the same panel with width and
// height swapped.
ui::Geometry GeometryOf(const Frame& f) {
  const qtfb::Panel& p = f.move ? qtfb::kPaperProMove : qtfb::kPaperPro;
  int w = p.Width, h = p.Height;
  if (f.landscape) std::swap(w, h);
  return ui::Geometry(w, h);
}

// The loader keeps its own copy of the folder and shares the cache through a shared_ptr, so it
// outlives this call and copies of r.Load use one cache.
void LoadFrom(ui::Renderer& r, const std::filesystem::path& folder) {
  auto cache = std::make_shared<std::map<std::string, std::shared_ptr<const ui::Image>>>();
  r.Load = [folder, cache](const std::string& src) -> std::shared_ptr<const ui::Image> {
    if (auto it = cache->find(src); it != cache->end()) return it->second;
    // The empty entry is made before the file is tried, so a picture that is missing or does not
    // decode is remembered as null and not read again. The reference stays good because a std::map
    // does not move its elements.
    std::shared_ptr<const ui::Image>& slot = (*cache)[src];
    std::string_view path = src;
    path = path.substr(0, path.find_first_of("?#"));
    // Decoding comes before the checks below, so that an escaped slash or "%2E%2E" is judged by
    // what it stands for. The cache key is still the undecoded src, so the same file under two
    // queries is read twice.
    std::string name = page::PercentDecode(path.substr(path.rfind('/') + 1));
    // Only a plain file name in the HTML file's own folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
      return nullptr;
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto img = ui::Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (img) slot = std::make_shared<const ui::Image>(std::move(*img));
    return slot;
  };
}

namespace {
// The block list that gets laid out. Block numbers in a Doc index this list, so Contents, Find and
// the like must be given the same one; mixing Article and Full would point at other blocks.
const std::vector<page::Block>& shown(const page::Page& p) {
  return p.Article.empty() ? p.Full : p.Article;
}

}  // namespace

ui::Doc Layout(const ui::Renderer& r, const page::Page& p, const Frame& f) {
  return r.NewDoc(shown(p), "",
                  ui::Setting{.style = f.style,
                              .lang = p.Lang,
                              .full = f.full,
                              .spacing = f.spacing,
                              .margins = f.margins,
                              .columns = f.columns,
                              .justify = f.justify,
                              .scale = ScaleOf(f.size).value_or(1),
                              .geometry = GeometryOf(f)});
}

// Writes the JSON by hand, one object per screen page with its lines and its tap areas, then the
// headings. The page must be the one the Doc was laid out from. Strings from the page go through
// AppendJsonString for quoting; the rest are numbers and fixed words.
std::string LayoutJson(const ui::Doc& doc, const page::Page& page, const ui::Geometry& g) {
  std::string out = "{\"screen\": [" + std::to_string(g.screenW) + ", " +
                    std::to_string(g.screenH) + "], \"pages\": [";
  // Appends one number. The statements below chain it with the comma operator, which runs strictly
  // left to right, so the pieces land in the order they are written.
  auto n = [&out](int64_t v) { out += std::to_string(v); };
  for (int p = 0; p < doc.Pages(); ++p) {
    out += p ? ", {\"lines\": [" : "{\"lines\": [";
    // Starts afresh on each page: the comma goes before every line but the page's first, which
    // leaves no trailing comma for JSON to reject.
    bool first = true;
    for (const ui::pline& l : doc.pages[p]) {
      out += first ? "{" : ", {";
      first = false;
      out += "\"y\": ", n(l.y);
      out += ", \"h\": ", n(l.h);
      out += ", \"x\": ", n(l.x);
      out += ", \"before\": ", n(l.before);
      out += ", \"block\": ", n(l.block);
      out += l.keep ? ", \"keep\": true" : ", \"keep\": false";
      // A picture line gives its size as [width, height] and any other line gives null, so the key
      // is present on every line.
      if (!l.pic.empty()) {
        out += ", \"img\": [", n(l.iw), out += ", ", n(l.ih), out += "]";
      } else {
        out += ", \"img\": null";
      }
      out += ", \"form\": ", n(l.form);
      out += ", \"words\": [";
      for (size_t k = 0; k < l.words.size(); ++k) {
        const ui::pword& w = l.words[k];
        out += k ? ", [" : "[";
        page::AppendJsonString(out, w.s);
        // A word is the array [text, x, width, link]; readers of the output depend on this order.
        out += ", ", n(w.x), out += ", ", n(w.w), out += ", ", n(w.link), out += "]";
      }
      out += "]}";
    }
    out += "], \"hits\": [";
    for (size_t k = 0; k < doc.hits[p].size(); ++k) {
      const ui::hit& h = doc.hits[p][k];
      out += k ? ", [" : "[";
      // A tap area is [X0, Y0, X1, Y1, link, form], again told apart by position alone.
      n(h.rc.X0), out += ", ", n(h.rc.Y0), out += ", ", n(h.rc.X1), out += ", ", n(h.rc.Y1);
      out += ", ", n(h.link), out += ", ", n(h.form), out += "]";
    }
    out += "]}";
  }
  // The contents: each heading's text, level and screen page (from 0).
  out += "], \"contents\": [";
  bool first = true;
  for (const ui::Heading& h : ui::Contents(doc, shown(page))) {
    out += first ? "[" : ", [";
    first = false;
    page::AppendJsonString(out, h.Text);
    out += ", ", n(h.Level), out += ", ", n(h.Page), out += "]";
  }
  out += "]}\n";
  return out;
}

namespace {
// A folder that already exists is no error, so a run can write over an earlier one. The error_code
// overload reports a failure as text instead of throwing.
std::expected<void, std::string> makeDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected("cannot make " + dir.string() + ": " + ec.message());
  return {};
}

// The reading screen's arguments for a page as first shown, as the reader
// builds them.
ui::PageArgs readingArgs(const page::Page& p, const Frame& f) {
  ui::PageArgs a;
  ui::ShowPage(a, p.URL, p.URL.starts_with(page::kViaPrefix), !p.Article.empty(), false);
  a.SizeName = f.size;
  a.FullScreen = f.full;
  return a;
}
}  // namespace

// Makes up n highlights for a screen page, spread evenly over its lines of two words or more. A
// page out of range, an n of zero or less, or a page without such lines gives none.
std::vector<ui::Marked> SampleMarks(const ui::Doc& doc, int page, int n) {
  std::vector<ui::Marked> out;
  if (page < 0 || page >= doc.Pages() || n <= 0) return out;
  std::vector<const ui::pline*> text;
  for (const ui::pline& l : doc.pages[size_t(page)]) {
    if (l.words.size() >= 2) text.push_back(&l);
  }
  if (text.empty()) return out;
  for (int i = 0; i < n; ++i) {
    const ui::pline& l = *text[size_t(i) * text.size() / size_t(n)];
    // Marks the second to the fourth word, or as far as the line goes; on a two-word line both
    // ends are the second word.
    const size_t first = std::min<size_t>(1, l.words.size() - 1);
    const size_t last = std::min(first + 2, l.words.size() - 1);
    const ui::pword& w = l.words[last];
    // The positions are offsets in the block's text, not pixels. The end lies after the last word,
    // less one for a word flagged with a hyphen, so that the hyphen is not counted. Every second
    // mark sets the last field.
    out.push_back({{l.block, l.words[first].at},
                   {l.block, w.at + int(w.s.size()) - (w.hyphen ? 1 : 0)},
                   i % 2 == 1});
  }
  return out;
}

// Writes page-001.png onwards and returns the number of screen pages. It stops at the first file
// that cannot be written, leaving the earlier ones in place.
std::expected<int, std::string> WritePages(const ui::Renderer& r, const ui::Doc& doc,
                                           const page::Page& p, const Frame& f,
                                           const std::filesystem::path& dir) {
  if (auto ok = makeDir(dir); !ok) return std::unexpected(ok.error());
  const ui::Geometry g = GeometryOf(f);
  ui::PageArgs a = readingArgs(p, f);
  // Words found: each page with its matches marked, its first in focus,
  // and the find bar's count.
  const std::vector<ui::Match> found =
      f.find.empty() ? std::vector<ui::Match>{} : ui::Find(doc, shown(p), f.find);
  // A note in its box, near its first mark.
  const page::Anchor* noted = f.note.empty() ? nullptr : page::FindAnchor(p, f.note);
  std::optional<page::Page> note;
  if (noted != nullptr) {
    note = page::NoteOf(p, *noted, p.Article.empty() ? page::View::Full : page::View::Article);
  }
  // An unknown note is refused here, before any page is drawn, so a mistyped name leaves no
  // half-finished set of images.
  if (!f.note.empty() && !note) return std::unexpected("no note " + f.note + " on the page");
  std::optional<ui::Doc> noteDoc;
  if (note) {
    noteDoc = r.NewDoc(note->Full, "",
                       ui::BoxSetting(ui::Setting{.style = f.style,
                                                  .lang = p.Lang,
                                                  .spacing = f.spacing,
                                                  .justify = f.justify,
                                                  .scale = ScaleOf(f.size).value_or(1),
                                                  .geometry = g}));
  }
  // The box is drawn once, at the first tap area whose link leads to the note, even if later links
  // lead there too. If no link on the laid-out pages does, the images are written without a box.
  bool noteShown = false;
  // The time left as the reader shows it before it has learned a pace.
  const std::vector<int> wordsFrom = app::WordsFrom(doc);
  for (int i = 0; i < doc.Pages(); ++i) {
    // The arguments are reused from page to page, so whatever differs between pages has to be set
    // again in each round.
    a.Index = i;
    a.TimeLeft = app::TimeLeft(wordsFrom[size_t(i)], app::kDefaultPace);
    a.Marks = SampleMarks(doc, i, f.highlights);
    if (!f.find.empty()) {
      // Stays -1 on a page without a match; ShowMatches is still called there, so the matches of
      // the page before do not linger in the arguments.
      int focus = -1;  // the page's first match
      for (size_t m = 0; m < found.size() && focus < 0; ++m) {
        if (found[m].Page == i) focus = int(m);
      }
      ui::ShowMatches(a, found, focus);
    }
    auto screen = ui::DrawPage(r, g, doc, a);
    for (const ui::hit& h : doc.hits[size_t(i)]) {
      // Link numbers count from 1, and 0 or less means no link. The range tests come first so that
      // LinkAnchor is asked only about links the page has. Anchors are compared by address, which
      // works because both pointers come from the same page.
      if (!noteDoc || noteShown || h.link < 1 || size_t(h.link) > p.Links.size() ||
          page::LinkAnchor(p, h.link) != noted) {
        continue;
      }
      (void)ui::DrawBox(screen.Frame, r, g, *noteDoc, int(h.rc.Y0), int(h.rc.Y1), {"FOLLOW"});
      noteShown = true;
    }
    char name[32];
    // File names count from 1 while page indexes count from 0.
    std::snprintf(name, sizeof name, "page-%03d.png", i + 1);
    if (auto ok = ui::WritePng(screen.Frame, (dir / name).string()); !ok)
      return std::unexpected(ok.error());
    r.Recycle(std::move(screen.Frame));  // the next page drawn over this one, as the reader does
  }
  return doc.Pages();
}

// Finds the word on the page, draws the screen page that holds it and puts the definition box over
// it. The box is taken by value because its place and limits are filled in here.
ui::Image DefinitionScreen(const ui::Renderer& r, const ui::Doc& doc, const page::Page& p,
                           const Frame& f, ui::DefineArgs box) {
  const ui::Geometry g = GeometryOf(f);
  ui::PageArgs a = readingArgs(p, f);
  // The word as the reader marks it: without the punctuation around it,
  // letters' case aside.
  auto bare = [](std::string_view w) {
    while (!w.empty() && std::ispunct(static_cast<unsigned char>(w.front()))) w.remove_prefix(1);
    while (!w.empty() && std::ispunct(static_cast<unsigned char>(w.back()))) w.remove_suffix(1);
    // Bytes are cast to unsigned char above because std::ispunct is undefined for negative values,
    // which the bytes of UTF-8 text can be where char is signed.
    return page::Lower(w);
  };
  // Both sides go through the same trimming, so "Rock," on the page matches a wanted "rock".
  const std::string wanted = bare(box.Word);
  // box.Near doubles as the found flag: once it is set, the remaining words and pages are passed
  // over, so the first occurrence wins. A caller that sets Near itself skips the search, and the
  // page index then stays as readingArgs left it.
  for (int i = 0; i < doc.Pages() && box.Near == ui::Rect{}; ++i) {
    for (const ui::pline& l : doc.pages[size_t(i)]) {
      for (const ui::pword& w : l.words) {
        if (box.Near != ui::Rect{} || bare(w.s) != wanted) continue;
        a.Index = i;
        // Word positions are relative to their line, so the line's own offsets are added: left
        // 100, x 20, and a word at 50 that is 80 wide span 170 to 250. The height is the whole
        // line's.
        box.Near = {l.left + l.x + w.x, l.y, l.left + l.x + w.x + w.w, l.y + l.h};
      }
    }
  }
  a.TimeLeft = app::TimeLeft(app::WordsFrom(doc)[size_t(a.Index)], app::kDefaultPace);
  ui::Screen<ui::PageLayout> screen = ui::DrawPage(r, g, doc, a);
  // Whatever limits the caller gave are replaced by the text area of this frame.
  box.Top = g.TextTop(f.full);
  box.Bottom = g.TextBottom(f.full);
  if (!box.Word.empty()) (void)ui::DrawDefinition(r, g, screen.Frame, box);
  // The frame is a member of a local, which a plain return would copy; the explicit move avoids
  // that.
  return std::move(screen.Frame);
}

std::expected<void, std::string> WriteDefinition(const ui::Renderer& r, const ui::Doc& doc,
                                                 const page::Page& p, const Frame& f,
                                                 ui::DefineArgs box,
                                                 const std::filesystem::path& file) {
  // The folder is made first, so that a failure there is reported before anything is drawn.
  if (auto ok = makeDir(file.parent_path()); !ok) return std::unexpected(ok.error());
  return ui::WritePng(DefinitionScreen(r, doc, p, f, std::move(box)), file.string());
}

// The display is built on the server, so the server must stay declared first: members are
// constructed in declaration order and destroyed in reverse.
struct MemoryPanel::Parts {
  Parts(int pw, int ph) : server(pw, ph), display(server, pw, ph, false, nullptr) {}
  reader::MemoryServer server;
  reader::fbDisplay display;
};

// The display gets the upright panel size and is then turned for landscape, unlike GeometryOf,
// which swaps the two sides.
MemoryPanel::MemoryPanel(const Frame& f)
    : parts_(std::make_unique<Parts>(f.move ? 954 : 1620, f.move ? 1696 : 2160)) {
  if (f.landscape) parts_->display.Turn(1);
}

// Defined here, where Parts is a complete type; unique_ptr cannot delete it where it is only
// declared.
MemoryPanel::~MemoryPanel() = default;

ui::Geometry MemoryPanel::Geometry() const {
  return parts_->display.Geometry();
}

void MemoryPanel::Present(const ui::Image& frame) {
  parts_->display.Present(frame);
}

// Writes an image for each picture line in page order and returns how many. A picture used twice
// is written twice.
std::expected<int, std::string> WritePictures(const ui::Renderer& r, const ui::Doc& doc,
                                              const Frame& f, const std::filesystem::path& dir) {
  if (auto ok = makeDir(dir); !ok) return std::unexpected(ok.error());
  int written = 0;
  if (!r.Load) return written;  // no pictures at hand
  for (const std::vector<ui::pline>& lines : doc.pages) {
    for (const ui::pline& l : lines) {
      if (l.pic.empty()) continue;
      const std::shared_ptr<const ui::Image> picture = r.Load(l.pic);
      // Starts empty for each picture, so nothing scaled for one picture is handed on to the next.
      std::shared_ptr<const ui::Image> scaled;
      // A picture that did not load is passed as null and still gets its numbered file. The
      // shared_ptr above keeps a loaded one alive during the call.
      ui::Image img = ui::DrawPicture(r, GeometryOf(f), picture.get(), scaled, "");
      char name[32];
      std::snprintf(name, sizeof name, "picture-%03d.png", ++written);
      if (auto ok = ui::WritePng(img, (dir / name).string()); !ok)
        return std::unexpected(ok.error());
      r.Recycle(std::move(img));
    }
  }
  return written;
}

int TextBottom(const Frame& f) {
  return GeometryOf(f).TextBottom(f.full);
}

// Measures a layout in three passes: pages that end short, words split over line ends, and the
// width of spaces in justified lines. The blocks must be the list the Doc was laid out from, and
// bottom uses the same coordinates as the lines' y.
Spacing SpacingOf(const ui::Doc& doc, const std::vector<page::Block>& blocks, int bottom) {
  Spacing out;
  // The last page is left out, since it ends where the text does. The test is written p + 1 < size
  // because size - 1 would wrap round on an empty document.
  for (size_t p = 0; p + 1 < doc.pages.size(); ++p) {
    if (doc.pages[p].empty() || doc.pages[p + 1].empty()) continue;
    ++out.pages;
    int64_t end = 0;
    int line = 0;  // the page's tallest line of text
    for (const ui::pline& l : doc.pages[p]) {
      end = std::max<int64_t>(end, l.y + l.h);
      if (!l.words.empty()) line = std::max(line, l.h);
    }
    // A page is short only if more than its tallest text line is left free. With bottom 2000 and a
    // 50-high line, text ending at 1950 is not short and text ending at 1940 is. On a page of
    // pictures alone the line height is 0, so any gap counts.
    if (bottom - end <= line) continue;
    // What did not fit is the next page's first line that is not a repeated one; if all are
    // repeated, the first line stands in.
    const ui::pline* next = &doc.pages[p + 1].front();
    for (const ui::pline& l : doc.pages[p + 1]) {
      if (!l.repeated) {
        next = &l;
        break;
      }
    }
    const int kind = next->block >= 0 && size_t(next->block) < blocks.size()
                         ? blocks[size_t(next->block)].Kind
                         : page::KindPara;
    // The order decides: a picture is counted as a picture whatever its block's kind, and a
    // heading before a row. Each short page is counted under one cause.
    if (!next->pic.empty()) {
      ++out.shortByPicture;
    } else if (kind == page::KindHeading) {
      ++out.shortByHeading;
    } else if (next->grid != 0 || kind == page::KindRow) {
      ++out.shortByRow;
    } else {
      ++out.shortByText;
    }
  }
  // The pages are joined into one run of lines so that a line can be compared with its successor
  // across a page break. The pointers lead into doc.pages, which must not change meanwhile.
  std::vector<const ui::pline*> lines;
  std::vector<bool> foot;  // the line ends its screen page
  for (const auto& page : doc.pages) {
    for (const ui::pline& l : page) {
      lines.push_back(&l);
      // Compares addresses, not contents, so a line that merely equals the last one is not taken
      // for it.
      foot.push_back(&l == &page.back());
    }
  }
  int run = 0;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const ui::pline& l = *lines[i];
    const ui::pline& next = *lines[i + 1];
    if (l.words.empty() || !l.pic.empty()) continue;
    // The document's very last line is not counted, as the loop needs a following line to look at.
    ++out.text;
    // The word goes on over the line's end.
    const bool split = next.block == l.block && !next.words.empty() && next.words[0].joined &&
                       (l.words.back().hyphen || l.words.back().s.ends_with('-'));
    // Counts split lines in succession. The third and each one after it add to thirdInRow, so four
    // in a row add 2.
    run = split ? run + 1 : 0;
    if (!split) continue;
    ++out.hyphenated;
    if (run >= 3) ++out.thirdInRow;
    if (foot[i]) ++out.pageFoot;
  }
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const ui::pline& l = *lines[i];
    // A block's last line is never justified.
    if (lines[i + 1]->block != l.block || l.repeated) continue;
    // Lines without words or a font, or whose block number is outside the list, cannot be
    // measured.
    if (l.words.empty() || l.f == nullptr || l.block < 0 || size_t(l.block) >= blocks.size())
      continue;
    const int kind = blocks[size_t(l.block)].Kind;
    if (kind != page::KindPara && kind != page::KindItem && kind != page::KindQuote) continue;
    // A list item's marker hangs before its text: not a space of the line.
    const bool marked = kind == page::KindItem && (i == 0 || lines[i - 1]->block != l.block);
    int64_t gaps = 0, space = 0;
    // Each step measures the space before word k. On an item's first line word 0 is the marker, so
    // counting starts at the space before word 2.
    for (size_t k = marked ? 2 : 1; k < l.words.size(); ++k) {
      // A joined word follows the one before without a space, so there is no gap to measure.
      if (l.words[k].joined) continue;
      ++gaps;
      space += l.words[k].x - (l.words[k - 1].x + l.words[k - 1].w);
    }
    if (gaps == 0) continue;
    // At least 1, since it is a divisor below.
    const int64_t natural = std::max(1, ui::width(*l.f, " "));
    ++out.lines;
    // Compares the average space with 1.5 times the natural one in whole numbers. With a natural
    // space of 10 and 4 gaps, a total of 61 is over (122 > 120) and 60 is not; over2 needs more
    // than 80. A line over 2 is counted in both.
    if (space * 2 > 3 * natural * gaps) ++out.over15;
    if (space > 2 * natural * gaps) ++out.over2;
    out.tightest = std::min(out.tightest, double(space) / double(natural * gaps));
  }
  return out;
}

// Draws and presents the given number of screens, going forwards to the last page and back again.
// It writes no files and returns turns unchanged.
int Turn(const ui::Renderer& r, const ui::Doc& doc, const page::Page& p, const Frame& f,
         int turns) {
  const int pw = f.move ? 954 : 1620, ph = f.move ? 1696 : 2160;
  reader::MemoryServer panel(pw, ph);
  reader::fbDisplay display(panel, pw, ph, false, nullptr);
  if (f.landscape) display.Turn(1);
  const ui::Geometry g = display.Geometry();  // its panel pixels as the display takes them
  ui::PageArgs a = readingArgs(p, f);
  // An empty document gives 0 here, so there is one slot for marks, which SampleMarks leaves
  // empty.
  const int last = std::max(1, doc.Pages()) - 1;
  // The highlights of each screen page, found once as the reader finds them
  // once a layout.
  std::vector<std::vector<ui::Marked>> marks(size_t(last + 1));
  for (int i = 0; i <= last; ++i) marks[size_t(i)] = SampleMarks(doc, i, f.highlights);
  int at = 0, step = 1;
  for (int i = 0; i < turns; ++i) {
    a.Index = at;
    a.Marks = marks[size_t(at)];
    ui::Screen<ui::PageLayout> s = ui::DrawPage(r, g, doc, a);
    display.Present(s.Frame);
    r.Recycle(std::move(s.Frame));  // as the reader does
    // Turns round at either end: three pages are shown as 0, 1, 2, 1, 0, 1. With a single page
    // both directions lead outside, and the clamp below keeps the index at 0.
    if (at + step < 0 || at + step > last) step = -step;
    at = std::clamp(at + step, 0, last);
  }
  return turns;
}

std::expected<void, std::string> WriteIcon(const std::filesystem::path& file, int size) {
  // The masthead's "T" in the masthead's bold face, black on the white of a
  // page, with the accent rule of the home screen under it.
  ui::Image img = ui::Image::New(size, size);
  ui::fill(img, 0, 0, size, size, ui::White);
  // The lower limits here and for the rule keep both visible on small icons: at size 40 the frame
  // is 2 pixels, not 1, and the rule 3.
  const int frame = std::max(2, size / 40);
  ui::fill(img, 0, 0, size, size, ui::Black);
  // White over all but the edge leaves the black below it as a border, 4 pixels wide at size 180.
  ui::fill(img, frame, frame, size - frame, size - frame, ui::White);
  ui::Face face(ui::Embedded().Bold, size * 0.72);
  const int w = ui::width(face, "T");
  ui::text(img, face, ui::Black, (size - w) / 2, size * 70 / 100, "T");
  // Multiplying before dividing keeps the whole-number result from dropping to 0. At size 180 the
  // rule runs from x 45 to 135 and from y 140 to 146.
  ui::fill(img, size / 4, size * 78 / 100, size * 3 / 4, size * 78 / 100 + std::max(3, size / 30),
           ui::Accent);
  return ui::WritePng(img, file.string());
}

// Draws the app's other screens from made-up content for both panels in both orientations, ten
// images each, and returns the total of 40.
std::expected<int, std::string> WriteScreens(const std::filesystem::path& dir) {
  if (auto ok = makeDir(dir); !ok) return std::unexpected(ok.error());
  const std::vector<ui::HomeRow> rows = {
      {.Title = "The Lighthouse Keepers of Skerryvore",
       .Hint = "example.com",
       .Tag = "CONTINUE",
       .Progress = "38%"},
      {.Title = "Clippings", .Hint = "3 passages", .Tag = "CLIPS"},
      {.Title = "Wikipedia, the free encyclopedia",
       .Hint = "en.wikipedia.org",
       .Mark = true,
       .Offline = true,
       .Progress = "42%"},
      {.Title = "Hacker News", .Hint = "news.ycombinator.com", .Mark = true, .Progress = "New"},
      {.Title = "A long title that goes on and on until it has to be shortened to fit its row",
       .Hint = "example.com/articles/2026/a-very-long-address-that-is-shortened",
       .Offline = true,
       .Progress = "Read"},
      {.Title = "Project Gutenberg", .Hint = "gutenberg.org", .Mark = true, .Offline = true},
      {.Title = "Weather forecast", .Hint = "weather.example.org/today?city=Oslo"},
  };
  ui::KeysArgs keys;
  keys.Title = "GO TO";
  keys.Text = "en.wikipedia.org/wiki/E-ink";
  keys.SubmitLabel = "GO";
  keys.Hint = "Type an address, or words to search for. Tap a page below to open it again.";
  for (const ui::HomeRow& row : rows) {
    // Titles and hints are separate lists matched by position, so each row must add to both.
    keys.PickTitles.push_back(row.Title);
    keys.PickHints.push_back(row.Hint);
  }
  keys.PasteOffered = true;

  // The feeds subscribed to, one failing, and a feed's entries.
  const ui::FeedListArgs feeds{
      .Title = "Feeds",
      .Line = "9 new entries",
      .Controls = {"REFRESH", "EDIT"},
      .Status = "12 new entries kept for reading offline; 1 feed failed.",
      .Rows = {{.Title = "The Harbour Gazette",
                .Hint = "harbourgazette.example",
                .Progress = "5 new"},
               {.Title = "Low Tide Notes", .Hint = "lowtide.example", .Progress = "4 new"},
               {.Title = "Lighthouse Digest", .Hint = "lighthouses.example"},
               {.Title = "A weekly letter from the coast", .Hint = "gone", .Failed = true},
               {.Title = "Shipping forecast", .Hint = "not answered", .Failed = true}},
  };
  const ui::FeedListArgs entries{
      .Title = "The Harbour Gazette",
      .Line = "https://harbourgazette.example/",
      .Controls = {"MARK ALL READ"},
      .Rows = {{.Title = "The new breakwater is finished",
                .Hint = "3 Jan 2027 \u00b7 harbourgazette.example",
                .Progress = "New",
                .Offline = true},
               {.Title = "Night fishing returns to the bay",
                .Hint = "2 Jan 2027 \u00b7 harbourgazette.example",
                .Progress = "42%",
                .Offline = true},
               {.Title = "Letters: the lantern on the north pier",
                .Hint = "30 Dec 2026 \u00b7 harbourgazette.example",
                .Progress = "Read",
                .Offline = true},
               {.Title = "A winter of storms, in pictures",
                .Hint = "28 Dec 2026 \u00b7 harbourgazette.example",
                .Progress = "New"}},
  };

  // One renderer serves all screens, so that frames given back by save can be used again.
  ui::Renderer r;
  int written = 0;
  // Each screen is drawn over the last one, as the reader does.
  auto save = [&](ui::Image&& img, const std::string& name) -> std::expected<void, std::string> {
    // Counted before the write is known to have worked, which does no harm: the count is returned
    // only if every write succeeded.
    ++written;
    auto ok = ui::WritePng(img, (dir / (name + ".png")).string());
    r.Recycle(std::move(img));
    return ok;
  };
  for (bool move : {false, true}) {
    for (bool landscape : {false, true}) {
      Frame frame;
      frame.move = move, frame.landscape = landscape;
      const ui::Geometry g = GeometryOf(frame);
      std::string tag =
          std::string(move ? "move" : "pro") + (landscape ? "-landscape" : "-portrait");
      ui::HomeArgs home{.Rows = rows,
                        .SizeName = "M",
                        .Status = "Refreshing 3 of 12",
                        .HasRecent = true,
                        .StyleName = "BOOK",
                        .ReadMarks = 1,
                        .Refresh = true,
                        .Refreshing = true};
      // Holds the first error of this combination. Each later screen is drawn only while it is
      // still good, and the check at the end of the round returns it.
      std::expected<void, std::string> ok = save(ui::DrawHome(r, g, home).Frame, "home-" + tag);
      home.Editing = true;
      if (ok) ok = save(ui::DrawHome(r, g, home).Frame, "home-" + tag + "-editing");
      // Editing is switched off first so that the image shows the clearing state alone.
      home.Editing = false, home.Clearing = true;
      if (ok) ok = save(ui::DrawHome(r, g, home).Frame, "home-" + tag + "-clearing");
      if (ok)
        ok = save(ui::DrawHome(r, g, ui::HomeArgs{.SizeName = "M", .StyleName = "PLAIN"}).Frame,
                  "home-" + tag + "-empty");
      ui::ContentsArgs contents;
      const char* headings[][2] = {
          {"1", "The Lighthouse Keepers of Skerryvore"},
          {"2", "A day on the rock"},
          {"3", "The night watch"},
          {"3", "Weather and the logbook"},
          {"2", "Relief days"},
          {"2", "Logbook, 14 January 1907"},
          {"3", "What the keepers wrote about the storm that took the landing stage"},
          {"2", "Automation and the last keepers"}};
      int at = 0;
      for (const auto& h : headings) {
        contents.Rows.push_back({.Text = h[1], .Level = std::atoi(h[0]), .Page = at, .At = {}});
        // Uneven but always rising page numbers: 0, 2, 6, 8, 12, 14, 18, 20.
        at += 2 + at % 3;
      }
      contents.Current = 2;
      if (ok) ok = save(ui::DrawContents(r, g, contents).Frame, "contents-" + tag);
      ui::SettingsArgs settings{.Sizes = {},
                                .Size = app::kDefaultSize,
                                .Book = true,
                                .Columns = g.TwoColumns() ? 2 : 0,
                                .FullScreen = true,
                                .Refresh = 1,
                                .Status = ""};
      // Taken from the table that ScaleOf reads, so the screen offers the sizes a Frame can name.
      for (const app::TextSize& t : app::kTextSizes) settings.Sizes.emplace_back(t.Name);
      if (ok) ok = save(ui::DrawSettings(r, g, settings).Frame, "settings-" + tag);
      if (ok) ok = save(ui::DrawFeedList(r, g, feeds).Frame, "feeds-" + tag);
      if (ok) ok = save(ui::DrawFeedList(r, g, entries).Frame, "entries-" + tag);
      if (ok) ok = save(ui::DrawKeys(r, g, keys).Frame, "keys-" + tag);
      // A copy, because keys is used again for the next panel and orientation.
      ui::KeysArgs shifted = keys;
      shifted.Shift = true, shifted.Text.clear(), shifted.PasteOffered = false;
      if (ok) ok = save(ui::DrawKeys(r, g, shifted).Frame, "keys-" + tag + "-shift");
      if (!ok) return std::unexpected(ok.error());
    }
  }
  return written;
}

}  // namespace pagedump
