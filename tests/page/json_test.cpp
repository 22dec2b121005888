#include "page/json.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "page/page.h"

namespace {

using ordered = nlohmann::ordered_json;

page::Page samplePage() {
  page::Page p;
  p.URL = "https://example.com/a";
  p.Title = "A \"quoted\" title";
  p.Lang = "en";
  p.Info = "HTTP 200";
  p.Links = {"https://example.com/b"};
  page::Block para = page::TextBlock(page::KindPara, 0, "Caf\xe9 and tab\there");
  para.Links.push_back({0, 4, 1});
  page::Block row = page::TextBlock(page::KindRow, 0, "Year1907");
  row.Cells = {{0, 4, true, 1}, {4, 8, false, 2}};
  row.Table = 3;
  page::Block form = page::TextBlock(page::KindForm, 0, "Search");
  form.Form = std::make_shared<const page::Form>(
      page::Form{"https://example.com/s", "q", "Search", {{"src", "top"}}});
  page::Block picture;
  picture.Kind = page::KindImage;
  picture.Image = "https://example.com/p.png";
  picture.Link = 1;
  picture.Alt = "A plate";
  p.Article = {para};
  p.Full = {para, row, form, picture};
  return p;
}

std::string written(const page::Page& p, std::string_view lead) {
  std::string out;
  EXPECT_TRUE(page::WritePageJson(p, lead, [&](std::string_view piece) {
    out += piece;
    return true;
  }));
  return out;
}

// The one form of a page's JSON: the caller's members first, then the
// page's in their order; a row's cells and table, a form, a picture; text
// that is no UTF-8 with replacement characters, so that it always parses.
TEST(PageJson, MembersInOrder) {
  const ordered j = ordered::parse(written(samplePage(), "\"saved\":7,"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"saved", "url", "title", "lang", "info", "links",
                                            "anchors", "article", "full"}));
  EXPECT_TRUE(j["anchors"].empty());
  EXPECT_EQ(j["saved"], 7);
  EXPECT_EQ(j["title"], "A \"quoted\" title");
  EXPECT_EQ(j["links"], ordered::parse(R"(["https://example.com/b"])"));
  const ordered& para = j["article"][0];
  EXPECT_EQ(para["text"], "Caf\uFFFD and tab\there");
  EXPECT_EQ(para["links"], ordered::parse("[[0, 4, 1]]"));
  EXPECT_FALSE(para.contains("cells"));
  EXPECT_TRUE(para["form"].is_null());
  const ordered& row = j["full"][1];
  EXPECT_EQ(row["cells"], ordered::parse("[[0, 4, 1, 1], [4, 8, 0, 2]]"));
  EXPECT_EQ(row["table"], 3);
  const ordered& form = j["full"][2]["form"];
  EXPECT_EQ(form["action"], "https://example.com/s");
  EXPECT_EQ(form["field"], "q");
  EXPECT_EQ(form["hidden"], ordered::parse(R"([["src", "top"]])"));
  const ordered& picture = j["full"][3];
  EXPECT_EQ(picture["image"], "https://example.com/p.png");
  EXPECT_EQ(picture["link"], 1);
  EXPECT_EQ(picture["alt"], "A plate");
  // Without a lead, the page's members alone.
  EXPECT_EQ(ordered::parse(written(samplePage(), "")).begin().key(), "url");
}

// A large page goes out in pieces, none of them the whole; a sink that
// fails stops the writing at once.
TEST(PageJson, WrittenInPiecesUntilTheSinkFails) {
  page::Page p;
  for (int i = 0; i < 20000; ++i) {
    p.Full.push_back(page::TextBlock(page::KindPara, 0, std::string(100, 'a' + i % 26)));
  }
  size_t total = 0, largest = 0, pieces = 0;
  ASSERT_TRUE(page::WritePageJson(p, "", [&](std::string_view piece) {
    total += piece.size(), largest = std::max(largest, piece.size()), ++pieces;
    return true;
  }));
  EXPECT_GT(total, size_t(2'000'000));
  EXPECT_GT(pieces, 10u);
  EXPECT_LT(largest, size_t(100'000));
  pieces = 0;
  EXPECT_FALSE(page::WritePageJson(p, "", [&](std::string_view) {
    ++pieces;
    return false;
  }));
  EXPECT_EQ(pieces, 1u);
}

}  // namespace
