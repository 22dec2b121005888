#include "ui/draw.h"

#include <gtest/gtest.h>

#include "ui/keys.h"
#include "ui/renderer.h"

namespace {

TEST(HostOf, StripsEachPrefixOnceInOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"reader-via:https://www.example.com/a?b=c", "example.com/a?b=c"},
      {"http://www.x.org/", "x.org/"},
      {"https://news.site/p", "news.site/p"},
      {"ftp://www.example.com/", "ftp://www.example.com/"},
      {"www.", ""},
      {"www.www.x", "www.x"},
      {"reader:clippings", "reader:clippings"},
      {"http://b%C3%BCcher.example/a%C3%BC", "b\u00fccher.example/a%C3%BC"},
      {"https://b%FFx.example:8080/", "b%FFx.example:8080/"},  // not UTF-8
      {"https://a%2Fb.example/", "a%2Fb.example/"},            // ASCII stays escaped
  };
  for (auto [in, want] : cases) EXPECT_EQ(ui::HostOf(in), want) << in;
}

// These rows hold with the fallback fonts the install script puts in
// place: Noto Sans for letters and currency signs, WenQuanYi for CJK,
// Symbola for emoji.
TEST(Clean, SpacesMarksAndMissingGlyphs) {
  struct Case {
    const char* in;
    const char* want;
    int lost = 0;
  };
  const Case cases[] = {
      {"a\u00a0b", "a b"},
      {"tab\there\nnl", "tab here nl"},
      {"x\u2002\u2003\u2009\u202fy", "x    y"},
      {"soft\u00adhy\u200bphen", "softhyphen"},
      {"\ufeffzw\u200c\u200dj\u200f\u202b\u2067", "zwj"},
      // Emoji come from the symbol font, without their variation selectors
      // and skin tones; one it lacks shows as a square.
      {"smile \U0001F600\ufe0f \U0001F44D\U0001F3FD \U0001FAE0!",
       "smile \U0001F600 \U0001F44D \u25A1!"},
      // Decomposed accents are composed, and letters the Go fonts lack
      // come from a fallback font.
      {"cafe\u0301 Tie\u0302\u0301ng Vie\u0323\u0302t", "caf\u00e9 Ti\u1ebfng Vi\u1ec7t"},
      // Dashes, hyphens and spaces the Go fonts lack become their nearest
      // neighbours rather than another font's glyph.
      {"555\u20121234 a\u2011b a\u2010b x\u2212y", "555\u20131234 a-b a-b x\u2212y"},
      {"a\u2004b\u3000c\u205Fd", "a b c d"},
      {"\u20b9300 \u20bd \u65e5\u672c \ud55c \u05e9 \u0645 \u0939\u093f",
       "\u20b9300 \u20bd \u65e5\u672c \ud55c \u05e9 \u0645 \u0939\u093f"},
      {"caf\u00e9 \u00bb\u041f\u03a9",
       "caf\u00e9 \u00bb\u041f\u03a9"},      // Latin, Cyrillic, Greek stay
      {"  two  spaces ", "  two  spaces "},  // no collapsing, no trim
      {"bad\xff\xfe", "bad\ufffd\ufffd"},
      // Only what no font draws is lost, and counted: Linear B here.
      {"a\U00010000b\U00010001", "ab", 2},
  };
  for (const Case& c : cases) {
    int lost = 0;
    EXPECT_EQ(ui::clean(c.in, &lost), c.want) << c.in;
    EXPECT_EQ(lost, c.lost) << c.in;
  }
}

class Faces : public ::testing::Test {
 protected:
  ui::Renderer r;
};

TEST_F(Faces, WidthIsTheSumOfWholePixelAdvances) {
  const ui::Face& f = *r.btn;
  EXPECT_EQ(ui::width(f, ""), 0);
  EXPECT_EQ(ui::width(f, "HOME"),
            f.Advance('H') + f.Advance('O') + f.Advance('M') + f.Advance('E'));
  // Fractional sizes are kept, not rounded to 47: some advances and the
  // drawn outlines differ.
  ui::Face a(ui::Embedded().Regular, 47), b(ui::Embedded().Regular, 47.15);
  std::string ascii;
  for (char c = ' '; c < 127; ++c) ascii += c;
  EXPECT_GT(ui::width(b, ascii), ui::width(a, ascii));
  EXPECT_NE(a.Render('O').Cov, b.Render('O').Cov);
  EXPECT_EQ(b.Size(), 47.15625);  // nearest 1/64 pixel
}

TEST_F(Faces, FitShortensWithEllipsis) {
  const ui::Face& f = *r.meta;
  EXPECT_EQ(ui::fit(f, "short", 1000), "short");
  std::string s = "alpha beta";
  // Room for "alpha …" measured, but not "alpha b…": the space goes after the test.
  int limit = ui::width(f, "alpha \u2026");
  ASSERT_LT(limit, ui::width(f, "alpha b\u2026"));
  EXPECT_EQ(ui::fit(f, s, limit), "alpha\u2026");
  // Nothing fits: one character and the ellipsis, wider than the limit.
  EXPECT_EQ(ui::fit(f, s, 1), "a\u2026");
  std::string out = ui::fit(f, "\u00e9t\u00e9 \u00e9t\u00e9 \u00e9t\u00e9",
                            ui::width(f, "\u00e9t\u00e9 \u00e9\u2026"));
  EXPECT_EQ(out, "\u00e9t\u00e9 \u00e9\u2026");  // cut between characters, not bytes
}

TEST_F(Faces, FillNormalisesAndClips) {
  ui::Image img = ui::Image::New(20, 10);
  ui::fill(img, 15, 8, 5, 2, ui::Black);  // swapped corners
  EXPECT_EQ(ui::At(img, 5, 2), ui::Black);
  EXPECT_EQ(ui::At(img, 14, 7), ui::Black);
  EXPECT_EQ(ui::At(img, 15, 7), (ui::Color{0, 0, 0, 0}));
  ui::fill(img, -50, -50, 500, 500, ui::White);  // clipped, no overrun
  EXPECT_EQ(ui::At(img, 19, 9), ui::White);
}

TEST_F(Faces, TextDrawsInItsColourAroundTheBaseline) {
  ui::Image img = ui::Image::New(200, 100);
  ui::fill(img, 0, 0, 200, 100, ui::White);
  ui::text(img, *r.btn, ui::Accent, 10, 60, "HI");
  bool accent = false;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      ui::Color c = ui::At(img, x, y);
      if (c == ui::Accent) accent = true;
      if (c != ui::White) {
        EXPECT_LE(y, 60) << "ink below the baseline of capitals";
        EXPECT_GE(x, 10);
        EXPECT_LT(x, 10 + ui::width(*r.btn, "HI") + 2);
      }
    }
  EXPECT_TRUE(accent);
  // Text that runs off the image is clipped, not written out of bounds.
  ui::text(img, *r.input, ui::Black, 180, 20, "overflowing");
  ui::text(img, *r.input, ui::Black, -30, 5, "W");
}

// A second mark above a letter goes over the first, not onto it: the ink of
// both marks shows in full.
TEST_F(Faces, StackedMarksStayApart) {
  const ui::Face& f = *r.sum;
  auto ink = [&](const char* s) {
    ui::Image img = ui::Image::New(300, 300);
    ui::fill(img, 0, 0, 300, 300, ui::White);
    ui::text(img, f, ui::Black, 50, 200, s);
    int n = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) n += ui::At(img, x, y).R < 128;
    return n;
  };
  // Thai: no, with the vowel sign ii, the tone mark mai ek, and both.
  const int base = ink("\u0e19"), vowel = ink("\u0e19\u0e35") - base,
            tone = ink("\u0e19\u0e48") - base, both = ink("\u0e19\u0e35\u0e48") - base;
  ASSERT_GT(vowel, 0);
  ASSERT_GT(tone, 0);
  EXPECT_GE(both, (vowel + tone) * 95 / 100);
}

TEST_F(Faces, ButtonsFramedSolidAndDisabled) {
  ui::Image img = ui::Image::New(400, 200);
  ui::fill(img, 0, 0, 400, 200, ui::PaleGrey);
  r.button(img, ui::Rect{10, 10, 210, 90}, "HOME", false);
  EXPECT_EQ(ui::At(img, 10, 10), ui::Black);
  EXPECT_EQ(ui::At(img, 13, 50), ui::Black);  // 4-pixel frame
  EXPECT_EQ(ui::At(img, 14, 14), ui::White);
  EXPECT_EQ(ui::At(img, 210, 50), ui::PaleGrey);  // half-open
  r.button(img, ui::Rect{10, 100, 210, 190}, "SAVED", true);
  EXPECT_EQ(ui::At(img, 14, 104), ui::Black);
  r.small(img, ui::Rect{220, 10, 316, 96}, "<", false, false);
  EXPECT_EQ(ui::At(img, 222, 50), ui::MidGrey);
  EXPECT_EQ(ui::At(img, 223, 50), ui::White);  // 3-pixel frame when disabled
  // A label wider than its button is still centred, overflowing both sides.
  ui::Image wide = ui::Image::New(400, 100);
  ui::fill(wide, 0, 0, 400, 100, ui::White);
  r.button(wide, ui::Rect{180, 10, 220, 90}, "A VERY LONG LABEL", false);
  int left = 400, right = 0;
  for (int x = 0; x < 400; ++x)
    if (ui::At(wide, x, 50) != ui::White && (x < 180 || x >= 220))
      left = std::min(left, x), right = x;
  EXPECT_LT(left, 180);
  EXPECT_GE(right, 220);
  EXPECT_LE(std::abs((200 - left) - (right + 1 - 200)), 6);
}

// The reading faces of a text size are made once and kept for the next
// layouts of that size, one set a style.
TEST_F(Faces, TheSameScaleKeepsTheSameFaces) {
  auto first = r.Faces(1.15, ui::Style::Plain);
  EXPECT_DOUBLE_EQ(first->body.Size(), 47.15625);
  EXPECT_EQ(r.Faces(1.15, ui::Style::Plain), first);
  auto book = r.Faces(1.15, ui::Style::Book);
  EXPECT_TRUE(book->book);
  EXPECT_FALSE(first->book);
  EXPECT_EQ(r.Faces(1.15, ui::Style::Plain), first);  // the book's faces are their own
  EXPECT_NE(r.Faces(1.0, ui::Style::Plain), first);
  EXPECT_EQ(r.Faces(1.0, ui::Style::Plain)->s(62), 62);
  EXPECT_EQ(r.Faces(0.88, ui::Style::Plain)->s(26), 23);  // 22.88 rounds up
  EXPECT_EQ(r.Faces(0.88, ui::Style::Plain)->s(62), 55);  // 54.56
  // A layout is set in the faces of its setting's size.
  const ui::Doc d = r.NewDoc({page::TextBlock(page::KindPara, 0, "Words.")}, "", {.scale = 1.32});
  EXPECT_DOUBLE_EQ(d.faces->scale, 1.32);
  EXPECT_EQ(d.faces, r.Faces(1.32, ui::Style::Plain));
}

// SHIFT's layer, from one table: letters upper case, the digit row and the
// punctuation keys their symbols, anything else itself.
TEST(Keys, ShiftedLayer) {
  const std::pair<const char*, const char*> rows[] = {
      {"a", "A"}, {"z", "Z"}, {"1", "!"}, {"2", "@"}, {"3", "#"}, {"4", "$"},  {"5", "%"},
      {"6", "^"}, {"7", "&"}, {"8", "*"}, {"9", "("}, {"0", ")"}, {"'", "\""}, {"/", "?"},
      {":", ";"}, {"-", "="}, {"_", "+"}, {".", ","}, {" ", " "}, {"A", "A"},
  };
  for (const auto& [key, shifted] : rows) EXPECT_EQ(ui::Shifted(key), shifted) << key;
}

}  // namespace
