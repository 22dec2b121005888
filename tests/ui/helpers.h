// Blocks and a renderer whose pictures are named by their size ("img:WxH").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "page/page.h"
#include "ui/renderer.h"

namespace uitest {

inline page::Block Para(std::string text, int kind = page::KindPara, int level = 0) {
  return page::TextBlock(kind, level, std::move(text));
}

inline page::Block Linked(std::string text, int link, int kind = page::KindPara) {
  page::Block b = page::TextBlock(kind, 0, text);
  b.Links.push_back(page::Range{0, int(text.size()), link});
  return b;
}

inline page::Block Picture(int w, int h, int link = 0) {
  page::Block b;
  b.Kind = page::KindImage;
  b.Image = "img:" + std::to_string(w) + "x" + std::to_string(h);
  b.Link = link;
  return b;
}

inline page::Block FormBlock(std::string label) {
  page::Block b = page::TextBlock(page::KindForm, 0, label);
  b.Form = std::make_shared<page::Form>(page::Form{"https://example.com/s", "q", label, {}});
  return b;
}

inline void SizedPictures(ui::Renderer& r) {
  r.Load = [](const std::string& src) -> std::shared_ptr<const ui::Image> {
    int w = 0, h = 0;
    if (std::sscanf(src.c_str(), "img:%dx%d", &w, &h) != 2) return nullptr;
    auto img = std::make_shared<ui::Image>(ui::Image::New(w, h));
    // Opaque, as every decoded picture is.
    for (size_t i = 0; i < img->Pix.size(); i += 4)
      img->Pix[i] = img->Pix[i + 1] = img->Pix[i + 2] = 90;
    for (size_t i = 3; i < img->Pix.size(); i += 4) img->Pix[i] = 255;
    return img;
  };
}

// n paragraphs of one line each.
inline std::vector<page::Block> OneLiners(int n) {
  return std::vector<page::Block>(size_t(n), Para("line"));
}

// Words enough to fill about n lines of body text on the larger tablet.
inline std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n * 9; ++i) s += "reading ";
  return s;
}

// A paragraph of long and short English words, several lines at any width.
inline std::string KeepersParagraph() {
  return "The lighthouse keepers of the western isles kept their logbooks with extraordinary care, "
         "recording the weather, the passing ships and the condition of the lamp every three hours "
         "through the night. Environmental historians now read these notebooks to reconstruct the "
         "storms of the nineteenth century, comparing them with measurements taken elsewhere along "
         "the coast. Responsibilities were divided between three men, who rotated through the "
         "watches and shared the maintenance of the apparatus, the cleaning of the windows and the "
         "endless painting of the ironwork against the salt.";
}

// A renderer at text size M on the larger tablet held upright, with pictures
// named by their size.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { SizedPictures(r); }

  ui::Renderer r;
  // The screen the test lays out and draws for (layouts are told when it
  // is not the default).
  ui::Geometry g;
};

}  // namespace uitest
