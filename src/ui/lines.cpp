/*
 * Turns a document's blocks, in order, into a flat list of laid-out lines, which the paginator
 * later spreads over screen pages. Each block's kind picks a route: text goes through params for
 * its face and spacing, flow for its line breaks and, in a justified book, justify; a picture or a
 * form becomes a single line of its own. The kind of the block before, held in prev_, decides how
 * closely items, rows and preformatted blocks stand together, so blocks must be taken in order.
 * Forms and letter counts are written straight into the Doc.
 */
#include <algorithm>

#include "page/text.h"
#include "ui/layout.h"
#include "ui/line_builder.h"
#include "ui/picture.h"
#include "ui/script.h"

namespace ui {

// band_ is the height between the geometry's own text edges, while room_ follows the full-screen
// setting and gives up the reserve. The initializer of hyphenation_ reads book_, so book_ must
// stay declared before it in the class.
LineBuilder::LineBuilder(const PictureSource* pictures, const std::vector<page::Block>& blocks,
                         Doc& doc, const Setting& setting)
    : pictures_(pictures),
      f_(*doc.faces),
      blocks_(blocks),
      doc_(doc),
      pw_(doc.Width),
      band_(setting.geometry.textBottom - setting.geometry.textTop),
      room_(setting.geometry.TextBottom(setting.full) - std::max(0, setting.reserve) -
            setting.geometry.TextTop(setting.full)),
      spacing_(setting.spacing == Spacing::Tight   ? 88
               : setting.spacing == Spacing::Loose ? 118
                                                   : 100),
      book_(setting.style == Style::Book),
      justify_(setting.justify),
      hyphenation_(book_ ? HyphenationFor(setting.lang, blocks) : nullptr) {}

std::vector<pline> LineBuilder::run(std::string_view closing) {
  for (size_t i = 0; i < blocks_.size();) {
    const page::Block& b = blocks_[i];
    size_t used = 1;
    switch (b.Kind) {
      case page::KindImage:
        if (!picture(i)) {
          // Left out (the previous kind stays); in a book, its
          // alternative text stands in its place as a caption.
          if (book_ && !b.Alt.empty()) alt(i);
          ++i;
          continue;
        }
        break;
      case page::KindForm:
        if (!form(i)) {
          ++i;
          continue;
        }
        break;
      case page::KindPre:
        if (prev_ != page::KindPre) code_ = codeFace(i);
        pre(i);
        break;
      case page::KindItem:
        item(i);
        break;
      case page::KindRow:
        // table answers how many blocks it took, and 0 sends the block to row instead. The sum
        // added to i must be at least 1, or the loop would not advance.
        used = table(i);
        if (used == 0) used = row(i);
        break;
      default: {
        pline p = params(i);
        const bool rtl = RightToLeft(b.Text);
        // Headings are never hyphenated: a title split across lines reads badly.
        const Hyphenator* hyphenation = b.Kind == page::KindHeading ? nullptr : hyphenation_.get();
        // A book's paragraphs are justified, but for their last lines, or
        // set ragged; headings stay as they are.
        const bool justified = book_ && justify_ && b.Kind != page::KindHeading && !rtl;
        auto flowed = flow(*p.f, words(b), pw_ - p.x, rtl, hyphenation, justified, &splits_,
                           book_ && !justify_);
        // The last line is left at its natural spacing, hence k + 1; a paragraph of one line is
        // not widened at all.
        if (justified) {
          for (size_t k = 0; k + 1 < flowed.size(); ++k) justify(flowed[k], pw_ - p.x);
        }
        text(std::move(flowed), p);
        break;
      }
    }
    // Set only once the block is laid out, because params and the choice of code face still need
    // the kind before it.
    prev_ = b.Kind;
    i += used;
  }
  if (!closing.empty()) note(closing);
  // Letters are counted as UTF-8 characters by skipping continuation bytes (10xxxxxx), so a
  // two-byte "é" adds one.
  if (doc_.Lost > 0) {
    // What the losses are a share of, counted only when there are any.
    for (const page::Block& b : blocks_)
      for (char c : b.Text) doc_.Letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  // The lines are moved out, so a builder serves for one run.
  return std::move(lines_);
}

pline LineBuilder::params(size_t i) const {
  const page::Block& b = blocks_[i];
  pline p;
  p.f = &f_.body;
  p.h = f_.s(62);
  p.before = f_.s(26);
  p.block = int(i);
  switch (b.Kind) {
    case page::KindHeading:
      // text copies this flag to each line of the heading, which ties them all to the first line
      // of the next block when pages are filled.
      p.keep = true;
      if (b.Level <= 1) {
        p.f = &f_.h1, p.h = f_.s(78), p.before = f_.s(44);
      } else if (b.Level == 2) {
        p.f = &f_.h2, p.h = f_.s(66), p.before = f_.s(44);
      } else {
        p.f = &f_.h3, p.h = f_.s(60), p.before = f_.s(36);
      }
      break;
    case page::KindItem:
      if (prev_ == page::KindItem || prev_ == page::KindRow) p.before = f_.s(8);
      p.h = spaced(p.h);
      break;
    case page::KindQuote:
      p.f = &f_.quote, p.col = DarkGrey, p.h = spaced(f_.s(58)), p.x = 34, p.bar = true;
      break;
    case page::KindPre:
      p.f = &f_.mono, p.h = f_.s(42), p.x = 14, p.shade = true;
      if (prev_ == page::KindPre) p.before = 0;
      break;
    case page::KindCaption:
      p.f = &f_.capt, p.col = DarkGrey, p.h = f_.s(44), p.before = 4;
      break;
    case page::KindRow:
      p.h = f_.s(54);
      if (prev_ == page::KindRow || prev_ == page::KindItem) p.before = f_.s(4);
      break;
    default:
      p.h = spaced(p.h);
      break;
  }
  return p;
}

void LineBuilder::text(std::vector<std::vector<pword>> flowed, const pline& p) {
  bool first = true;
  for (auto& words : flowed) {
    pline l = p;
    l.words = std::move(words);
    // The space above belongs to the block, so only its first line carries it.
    if (!first) l.before = 0;
    first = false;
    lines_.push_back(std::move(l));
  }
}

void LineBuilder::item(size_t i) {
  const page::Block& b = blocks_[i];
  pline p = params(i);
  // Levels of 1 or less get no indent, level 3 gets two steps, and levels past kDeepestIndent
  // indent no further.
  p.x += (std::clamp(b.Level, 1, kDeepestIndent) - 1) * f_.s(kIndentStep);
  std::vector<pword> all = words(b);
  const bool rtl = RightToLeft(b.Text);
  // A marker hangs only when a word follows it; a lone bullet or right-to-left text flows as
  // ordinary words.
  const int hang = rtl || all.size() < 2 || !marker(all[0].s)
                       ? 0
                       : std::max(width(*p.f, all[0].s) + width(*p.f, " "), f_.s(kIndentStep));
  std::vector<pword> rest;
  if (hang > 0)
    rest.assign(std::make_move_iterator(all.begin() + 1), std::make_move_iterator(all.end()));
  const int limit = pw_ - p.x - hang;
  const bool justified = book_ && justify_ && !rtl;
  auto flowed = flow(*p.f, hang > 0 ? rest : all, limit, rtl, hyphenation_.get(), justified,
                     &splits_, book_ && !justify_);
  if (justified) {
    for (size_t k = 0; k + 1 < flowed.size(); ++k) justify(flowed[k], limit);
  }
  // The marker goes in after flow and justify, so that the gap behind it is never stretched. Its x
  // of -hang, with p.x moved right by hang, puts it back at the item's indent while the text lines
  // up beyond it.
  if (hang > 0) {
    pword m = std::move(all[0]);
    m.x = -hang;
    m.w = width(*p.f, m.s);
    if (flowed.empty()) flowed.emplace_back();
    flowed[0].insert(flowed[0].begin(), std::move(m));
    p.x += hang;
  }
  text(std::move(flowed), p);
}

bool LineBuilder::marker(std::string_view w) {
  for (std::string_view bullet : {"\u2022", "\u25E6", "\u25AA", "\u2013", "-", "*"}) {
    if (w == bullet) return true;
  }
  // A number of up to 18 figures, negative too, or its letters.
  if (w.size() < 2 || w.size() > 20 || !w.ends_with('.')) return false;
  w.remove_suffix(1);
  auto figure = [](char c) { return c >= '0' && c <= '9'; };
  // "-3." arrives here as "-3"; a bare "-" falls through to the test below and fails it.
  if (w.size() > 1 && w.front() == '-') return std::all_of(w.begin() + 1, w.end(), figure);
  return std::all_of(w.begin(), w.end(), [&](char c) {
    return figure(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

void LineBuilder::alt(size_t i) {
  pline p;
  p.f = &f_.capt, p.col = DarkGrey, p.h = f_.s(44), p.before = f_.s(26);
  p.block = int(i);
  const page::Block caption = page::TextBlock(page::KindCaption, 0, blocks_[i].Alt);
  text(flow(*p.f, words(caption), pw_, RightToLeft(caption.Text), hyphenation_.get()), p);
}

bool LineBuilder::picture(size_t i) {
  const page::Block& b = blocks_[i];
  if (b.Image.empty()) return false;
  // Only the size is wanted here; the pixels are loaded when the screen
  // page is drawn, so that a document never holds all its pictures.
  std::optional<PictureSize> size;
  if (pictures_) size = pictures_->SizeOf(b.Image);
  if (!size || size->Width <= 0 || size->Height <= 0) return false;
  int64_t w0 = size->Width, h0 = size->Height;
  int64_t w = pw_, h = h0 * pw_ / w0;
  // The caption's share taken off below, f_.s(44) + 4, repeats the height and space above that
  // params gives a caption; change them together.
  const bool captioned = i + 1 < blocks_.size() && blocks_[i + 1].Kind == page::KindCaption;
  // A book's picture may take the room of a whole page, but for the first
  // line of its caption.
  int64_t maxH =
      book_ ? int64_t(room_) - 16 - (captioned ? f_.s(44) + 4 : 0) : int64_t(band_) * 45 / 100;
  // With pw_ 1000 and maxH 600, a 200 by 150 picture is first 1000 by 750, then 800 by 600, and
  // the limit of twice its own size leaves 400 by 300.
  if (h > maxH) h = maxH, w = w0 * maxH / h0;
  if (w > 2 * w0) w = 2 * w0, h = 2 * h0;
  if (w <= 0 || h <= 0) return false;  // a sliver that scales to nothing
  pline l;
  l.pic = b.Image;
  l.iw = int(w), l.ih = int(h);
  l.h = int(h) + 16;
  l.before = 30;
  l.link = b.Link;
  l.keep = captioned;
  l.block = int(i);
  lines_.push_back(std::move(l));
  return true;
}

bool LineBuilder::form(size_t i) {
  const page::Block& b = blocks_[i];
  if (!b.Form) return false;  // a built form block always has its form
  doc_.Forms.push_back(b.Form);
  pline l;
  // Taken after the push, so numbers start at 1: the paginator reads 0 as no form.
  l.form = int(doc_.Forms.size());
  l.label = clean(b.Text);
  l.h = 96;
  l.before = 26;
  l.block = int(i);
  lines_.push_back(std::move(l));
  return true;
}

void LineBuilder::note(std::string_view closing) {
  bool first = true;
  int at = 0;
  for (std::string& s : wrap(*doc_.noteFace, clean(closing), pw_, 0)) {
    pline l;
    l.f = doc_.noteFace.get();
    l.col = DarkGrey;
    l.h = 50;
    l.before = first ? 50 : 0;
    // One past the last real block, so the note is never counted among a block's lines.
    l.block = int(blocks_.size());
    // Read before the string is moved away. The next line's offset adds one for the space between
    // them: after 12 bytes it starts at 13.
    const int size = int(s.size());
    l.words.push_back(pword{.s = std::move(s), .at = at});
    at += size + 1;
    lines_.push_back(std::move(l));
    first = false;
  }
}

}  // namespace ui
