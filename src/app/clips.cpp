// Selection and clippings: marking a passage, its actions, the clippings
// file and the Clippings page.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "app/app.h"
#include "app/files.h"
#include "page/text.h"
#include "sys/fd.h"
#include "ui/draw.h"

namespace app {
namespace {

// The leading newline makes the mark match only at the start of a line.
constexpr std::string_view kRecordMark = "\n## ";
constexpr std::string_view kSeparator = "  \u00b7  ";

std::string oneLine(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// A passage's line that reads as a record's first line ("## when | title")
// would end the passage there and start a record nobody saved. Such lines
// are written with a backslash before them, and any line already starting
// with backslashes before "##" gets one more, so that reading takes exactly
// one off and the passage comes back as written.
bool escaped(std::string_view line, size_t more) {
  // The second parameter is the least number of backslashes required: 0 when writing, 1 when
  // reading. An empty line, or one of backslashes alone, is never escaped.
  const size_t slashes = line.find_first_not_of('\\');
  return slashes != std::string_view::npos && slashes >= more &&
         line.substr(slashes).starts_with("##");
}

std::string mapLines(std::string_view text, bool write) {
  std::string out;
  out.reserve(text.size());
  // The bound includes the end of the text, so "a\n" is taken as the lines "a" and "" and its
  // final newline survives. The last line adds none, which keeps the number of newlines unchanged.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (write && escaped(line, 0)) {
      out += '\\';
      out += line;
    } else if (!write && escaped(line, 1)) {
      out += line.substr(1);
    } else {
      out += line;
    }
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

std::vector<clipping> parseClippings(std::string_view content) {
  std::vector<clipping> out;
  // The added newline lets a record on the very first line match the mark like all the others.
  std::string text(1, '\n');
  text += content;
  std::string_view rest = text;
  size_t at = rest.find(kRecordMark);
  while (at != std::string_view::npos) {
    rest.remove_prefix(at + kRecordMark.size());
    // The next mark is found before the piece is examined, so skipping a damaged record still
    // moves the loop forward.
    at = rest.find(kRecordMark);
    std::string_view piece = rest.substr(0, at);
    size_t first = piece.find('\n');
    // A record needs two complete lines, header and source, before its text. One that breaks off
    // earlier is dropped.
    size_t second = first == std::string_view::npos ? first : piece.find('\n', first + 1);
    if (second == std::string_view::npos) continue;  // a damaged record
    std::string_view header = piece.substr(0, first);
    clipping c;
    // The first bar divides the header, so a title may contain " | " itself: "when | A | B" gives
    // the title "A | B".
    if (size_t bar = header.find(" | "); bar != std::string_view::npos) {
      c.when = page::Trim(header.substr(0, bar));
      c.title = page::Trim(header.substr(bar + 3));
    } else {
      c.when = page::Trim(header);
    }
    const std::string_view source = page::Trim(piece.substr(first + 1, second - first - 1));
    if (auto place = parsePlace(source)) {
      c.src = std::move(place->url);
      c.at = place->at;
      c.full = place->full;
    } else {
      // An address holds no tab: a damaged place still gives its address.
      c.src = page::Trim(source.substr(0, source.find('\t')));
    }
    c.text = mapLines(page::Trim(piece.substr(second + 1)), false);
    out.push_back(std::move(c));
  }
  return out;
}

// Title and source are forced onto one line each because the parser finds the fields by line. The
// line breaks at the end put the next appended record at the start of a line, where its mark is
// recognised.
std::string formatClipping(const clipping& c) {
  const std::string source =
      c.at && !c.src.empty() ? formatPlace({c.src, *c.at, c.full}) : oneLine(c.src);
  return "## " + c.when + " | " + oneLine(c.title) + "\n" + source + "\n" + mapLines(c.text, true) +
         "\n\n";
}

void App::Select(SelectPhase phase, int x, int y) {
  std::lock_guard lock(mu);
  operation op(*this);
  if (scr != screenPage || !doc || loading) return;
  // Only the start of a marking must lie between the toolbar and the pager; a drag may go on past
  // them.
  if (phase == SelectPhase::Begin && (y < ui::toolbarBottom || y > ui::pagerTop)) return;
  std::optional<ui::Pos> at = doc->WordAt(docPage, x, y);
  if (!at) return;
  switch (phase) {
    case SelectPhase::Begin:
      selection.Begin(*at);
      note.clear();
      fastWaveform(true);
      ask(Refresh::Frame);
      break;
    case SelectPhase::Move:
      if (!selection.Extend(*at)) return;
      ask(Refresh::Frame);
      break;
    case SelectPhase::End:
      if (!selection.Finish(*at)) return;
      fastWaveform(false);
      ask(Refresh::Frame);
      break;
  }
}

// Text and place are taken from the selection before it is cleared, because every action ends the
// marking, including Cancel.
void App::act(std::stop_token ctx, SelectAction action) {
  if (!selection || !doc) return;
  const auto [first, last] = *selection.sel;
  const std::string text(page::Trim(doc->Text(docPage, first, last)));
  // A passage marked backwards has its last position before its first; the place kept is whichever
  // comes earlier in the text.
  const ui::Place from = doc->PlaceOf(docPage, last.Before(first) ? last : first);
  clearSelection();
  switch (action) {
    case SelectAction::Copy:
      clip = text;
      note = "Copied. Tap PASTE on the keyboard to use it.";
      ask(Refresh::Frame);
      break;
    case SelectAction::Search:
      // The limit applies before escaping, so the escaped query can be longer than kMaxSearched.
      visit(ctx, searchFor(cfg.Search, page::Utf8Prefix(page::Collapse(text), kMaxSearched)));
      break;
    case SelectAction::Clip:
      note = saveClip(text, from) ? "Saved to Clippings, on the home screen."
                                  : "Could not save the clipping.";
      ask(Refresh::Frame);
      break;
    case SelectAction::Cancel:
      ask(Refresh::Frame);
      break;
  }
}

std::vector<std::pair<SelectAction, std::string>> App::selectActions() {
  return {{SelectAction::Copy, "COPY"},
          {SelectAction::Search, "SEARCH"},
          {SelectAction::Clip, ui::narrowScreen ? "CLIP" : "SAVE CLIP"},
          {SelectAction::Cancel, "CANCEL"}};
}

bool App::saveClip(const std::string& text, ui::Place from) {
  if (!cur || text.empty()) return false;
  const time_t t = std::chrono::system_clock::to_time_t(now());
  tm local{};
  ::localtime_r(&t, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
  // A passage clipped from the Clippings page itself gets no source, and therefore no place
  // either, so it never links back to that page.
  clipping c{when, cur->Title, cur->URL == kClippingsAddress ? "" : cur->URL, text};
  if (!c.src.empty()) {
    c.at = from;
    c.full = full;
  }
  if (!appendData(file("clippings.txt"), formatClipping(c))) return false;
  // A negative count means the file has not been counted yet. It is left alone then, since the
  // later count will include this record.
  if (clipsSaved >= 0) ++clipsSaved;
  return true;
}

std::vector<clipping> App::clippings(bool all) const {
  const size_t limit = all ? std::numeric_limits<size_t>::max() : kClipsPageBytes;
  auto tail = readTail(file("clippings.txt"), limit);
  if (!tail) return {};
  std::string_view text = tail->text;
  // Less text than the file's size means the start was cut off. If no mark is found in the tail,
  // nothing in it can be read as a record.
  if (tail->text.size() < tail->size) {
    // The tail begins inside a record: it starts at the first whole one.
    size_t at = text.find(kRecordMark);
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
  }
  return parseClippings(text);
}

int App::clipCount() {
  if (clipsSaved >= 0) return clipsSaved;
  // Counted once, a piece of the file at a time (cut where a record begins),
  // and then kept up to date by SAVE CLIP.
  sys::Fd fd(::open(file("clippings.txt").c_str(), O_RDONLY | O_CLOEXEC));
  // Set before the file is opened, so a file that cannot be opened counts as 0 and the next saved
  // clipping makes it 1.
  clipsSaved = 0;
  if (!fd.valid()) return 0;
  std::string buf;
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) buf.append(chunk, size_t(n));
    // While data keeps coming, only the text before the last mark is counted, as the record after
    // it may continue in the next chunk. That remainder then begins with its mark, so a cut of 0
    // means one unfinished record and more is read. At the end of the file, or on a read error,
    // everything left is counted.
    const size_t cut = n > 0 ? buf.rfind(kRecordMark) : buf.size();
    if (n > 0 && (cut == std::string::npos || cut == 0)) continue;
    clipsSaved += int(parseClippings(std::string_view(buf).substr(0, cut)).size());
    buf.erase(0, cut);
    if (n <= 0) break;
  }
  return clipsSaved;
}

std::shared_ptr<const page::Page> App::clipsPage() {
  page::Page p;
  p.URL = kClippingsAddress;
  p.Title = "Clippings";
  p.Full.push_back(page::TextBlock(page::KindHeading, 1, "Clippings"));
  const std::vector<clipping> all = clippings();
  clipPlaces.clear();
  // The total is kept in memory while the list is read from the file each time. If the file has
  // grown by other means the difference would be negative, hence the floor of 0.
  const int older = std::max(0, clipCount() - int(all.size()));
  if (all.empty() && older == 0) {
    p.Full.push_back(page::TextBlock(
        page::KindPara, 0,
        "Nothing saved yet. Select text on any page with the pen and tap SAVE CLIP."));
  }
  // Records are appended to the file, so walking it backwards shows the newest first.
  for (auto c = all.rbegin(); c != all.rend(); ++c) {
    p.Full.push_back(page::TextBlock(page::KindHeading, 3, c->title));
    page::Block caption = page::TextBlock(page::KindCaption, 0, c->when);
    if (!c->src.empty()) {
      p.Links.push_back(c->src);
      // One entry is added for each link, empty when no place is known, so that both lists keep
      // the same index.
      clipPlaces.push_back(c->at ? std::optional(KeptPlace{c->src, *c->at, c->full})
                                 : std::nullopt);
      caption.Text += std::string(kSeparator) + ui::HostOf(c->src);
      // The link covers the host alone, in byte offsets, and its number counts from 1. With a
      // 16-byte time, the 6-byte separator and an 11-byte host, the first link is 22, 33, 1.
      caption.Links.push_back(
          {int(c->when.size() + kSeparator.size()), int(caption.Text.size()), int(p.Links.size())});
    }
    p.Full.push_back(std::move(caption));
    // Each line that is not blank becomes a quote block of its own.
    for (std::string_view line : page::Lines(c->text)) {
      line = page::Trim(line);
      if (!line.empty()) p.Full.push_back(page::TextBlock(page::KindQuote, 0, std::string(line)));
    }
  }
  if (older > 0) {
    // A page of every clipping of a large file would outgrow any page.
    p.Full.push_back(page::TextBlock(
        page::KindPara, 0,
        (older == 1 ? std::string("1 older clipping is")
                    : std::to_string(older) + " older clippings are") +
            " not shown here. They are kept in clippings.txt next to the app; open it on a "
            "computer to read them."));
  }
  p.Full.push_back(page::TextBlock(page::KindCaption, 0,
                                   "Clippings are kept in clippings.txt next to the app; edit or "
                                   "delete that file to remove them."));
  return std::make_shared<const page::Page>(std::move(p));
}

}  // namespace app
