#include "page/json.h"

#include <string>

#include "page/reduce.h"
#include "page/text.h"

namespace page {

namespace {

// Writes JSON in pieces through out, never holding more than a buffer of
// it: a page of half a million blocks is written in the memory of one
// block. Text that is not UTF-8 is written with replacement characters
// rather than failing the page.
class JsonWriter {
 public:
  explicit JsonWriter(const std::function<bool(std::string_view)>& out) : out_(out) {}

  bool ok() const { return ok_; }
  JsonWriter& raw(std::string_view s) {
    buf_ += s;
    if (buf_.size() >= kFlushAt) flush();
    return *this;
  }
  JsonWriter& number(int64_t n) { return raw(std::to_string(n)); }
  JsonWriter& text(std::string_view s) {
    AppendJsonString(buf_, s);
    if (buf_.size() >= kFlushAt) flush();
    return *this;
  }
  void flush() {
    if (ok_ && !buf_.empty()) ok_ = out_(buf_);
    buf_.clear();
  }

 private:
  static constexpr size_t kFlushAt = 64 << 10;
  const std::function<bool(std::string_view)>& out_;
  std::string buf_;
  bool ok_ = true;
};

void writeBlock(JsonWriter& w, const Block& b) {
  w.raw("{\"kind\":").number(b.Kind).raw(",\"level\":").number(b.Level);
  w.raw(",\"text\":").text(b.Text).raw(",\"links\":[");
  for (size_t i = 0; i < b.Links.size(); ++i) {
    const Range& r = b.Links[i];
    w.raw(i == 0 ? "[" : ",[").number(r.Start).raw(",").number(r.End).raw(",").number(r.Link);
    w.raw("]");
  }
  w.raw("]");
  if (!b.Cells.empty()) {
    // A table row's cells, [start, end, header, span] each, and its table:
    // members an older reader passes over.
    w.raw(",\"cells\":[");
    for (size_t i = 0; i < b.Cells.size(); ++i) {
      const Cell& c = b.Cells[i];
      w.raw(i == 0 ? "[" : ",[").number(c.Start).raw(",").number(c.End);
      w.raw(c.Header ? ",1," : ",0,").number(c.Span).raw("]");
    }
    w.raw("],\"table\":").number(b.Table);
  }
  w.raw(",\"image\":").text(b.Image).raw(",\"link\":").number(b.Link);
  w.raw(",\"alt\":").text(b.Alt).raw(",\"form\":");
  if (!b.Form) {
    w.raw("null}");
    return;
  }
  w.raw("{\"action\":").text(b.Form->Action).raw(",\"field\":").text(b.Form->Field);
  w.raw(",\"label\":").text(b.Form->Label).raw(",\"hidden\":[");
  for (size_t i = 0; i < b.Form->Hidden.size(); ++i) {
    const auto& [name, value] = b.Form->Hidden[i];
    w.raw(i == 0 ? "[" : ",[").text(name).raw(",").text(value).raw("]");
  }
  w.raw("]}}");
}

void writeBlocks(JsonWriter& w, const std::vector<Block>& blocks) {
  w.raw("[");
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) w.raw(",\n");
    writeBlock(w, blocks[i]);
  }
  w.raw("]");
}

}  // namespace

bool WritePageJson(const Page& p, std::string_view lead,
                   const std::function<bool(std::string_view)>& out) {
  // A page is written with both its views.
  if (p.fullSource) {
    Page whole = p;
    Complete(whole);
    return WritePageJson(whole, lead, out);
  }
  JsonWriter w(out);
  w.raw("{").raw(lead);
  w.raw("\"url\":").text(p.URL).raw(",\"title\":").text(p.Title);
  w.raw(",\"lang\":").text(p.Lang).raw(",\"info\":").text(p.Info).raw(",\"links\":[");
  for (size_t i = 0; i < p.Links.size(); ++i) w.raw(i == 0 ? "" : ",").text(p.Links[i]);
  w.raw("]");
  if (!p.Feeds.empty()) {
    // The feeds the page names, [address, title, type] each: a member an
    // older reader passes over.
    w.raw(",\"feeds\":[");
    for (size_t i = 0; i < p.Feeds.size(); ++i) {
      const FeedLink& f = p.Feeds[i];
      w.raw(i == 0 ? "[" : ",[").text(f.URL).raw(",").text(f.Title).raw(",").text(f.Type).raw("]");
    }
    w.raw("]");
  }
  {
    // The elements links of the page point to, {"id", "article", "full",
    // "marks"} each, a view's place [block, offset, blocks] or null: a
    // member an older reader passes over.
    w.raw(",\n\"anchors\":[");
    auto place = [&](const Landing& at) {
      if (!at.Shown()) {
        w.raw("null");
        return;
      }
      w.raw("[").number(at.Block).raw(",").number(at.Offset).raw(",").number(at.Blocks).raw("]");
    };
    for (size_t i = 0; i < p.Anchors.size(); ++i) {
      const Anchor& a = p.Anchors[i];
      w.raw(i == 0 ? "{\"id\":" : ",{\"id\":").text(a.Id).raw(",\"article\":");
      place(a.Article);
      w.raw(",\"full\":");
      place(a.Full);
      w.raw(",\"marks\":").number(a.Marks).raw("}");
    }
    w.raw("]");
  }
  w.raw(",\n\"article\":");
  writeBlocks(w, p.Article);
  w.raw(",\n\"full\":");
  writeBlocks(w, p.Full);
  w.raw("}\n");
  w.flush();
  return w.ok();
}

}  // namespace page
