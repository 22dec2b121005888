/*
 * Turns blocks into a paged Doc: NewDoc fixes the column measure, has LineBuilder break the blocks
 * into lines, then Paginate spread them over screen pages. HyphenationFor separately picks the
 * splitting patterns from a sample of the running text.
 */
#include "ui/layout.h"

#include <optional>
#include <string>

#include "ui/language.h"
#include "ui/line_builder.h"
#include "ui/pagination.h"

namespace ui {

std::shared_ptr<const Hyphenator> HyphenationFor(std::string_view lang,
                                                 const std::vector<page::Block>& blocks) {
  constexpr size_t kSample = 16 << 10;  // bytes of text a judgement reads
  std::string sample;
  for (const page::Block& b : blocks) {
    if (b.Kind != page::KindPara && b.Kind != page::KindItem && b.Kind != page::KindQuote) continue;
    sample += b.Text;
    sample += ' ';
    if (sample.size() >= kSample) break;
  }
  // With no paragraph, item or quote the sample is empty, and the page's own tag decides, or
  // English without one.
  const std::optional<std::string> language = HyphenLanguage(lang, sample);
  return language ? Hyphenator::For(*language) : nullptr;
}

// Whole-number steps: a textLeft of 100 gives 66, 100 or 150.
int TextMargin(const Geometry& g, Margins m) {
  switch (m) {
    case Margins::Narrow:
      return g.textLeft * 2 / 3;
    case Margins::Wide:
      return g.textLeft * 3 / 2;
    case Margins::Normal:
      break;
  }
  return g.textLeft;
}

Doc NewDoc(std::shared_ptr<const pageFaces> faces, std::shared_ptr<const Face> noteFace,
           const PictureSource* pictures, const std::vector<page::Block>& blocks,
           std::string_view closing, const Setting& setting) {
  Doc doc;
  const Geometry& g = setting.geometry;
  doc.Left = TextMargin(g, setting.margins);
  doc.Columns = setting.columns == 2 && g.TwoColumns() ? 2 : 1;
  // Needs Left and Columns set above; two columns share what the margins and one gap leave.
  doc.Width = (g.screenW - 2 * doc.Left - (doc.Columns - 1) * kColumnGap) / doc.Columns;
  doc.faces = std::move(faces);
  doc.noteFace = std::move(noteFace);
  // The builder is handed doc, so its measure and faces are filled in before this.
  std::vector<pline> lines = LineBuilder(pictures, blocks, doc, setting).run(closing);
  Paginate(doc, setting, lines);
  return doc;
}

// The first line of a screen page that is no repeated header; none for an
// empty page.

}  // namespace ui
