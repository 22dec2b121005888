// Script and style bodies dropped before parsing: exactly those the
// tokenizer would read as script or style text, and the page the same;
// the bodies of svg elements and selects dropped; runs of white space
// outside preformatted text set as one character.
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers.h"
#include "page/reduce.h"

namespace page::testing {
namespace {

// Flattens a reduced page into lines that can be compared with one EXPECT_EQ. The letter in front
// tells title, article block, full-page block and link apart, so a block that moves from the
// article to the full list, or a link that changes its place, shows up as a difference. The test
// runs it with both values of asWritten and expects equal results.
std::vector<std::string> pageOf(const std::string& html, bool asWritten) {
  Html doc = Html::Parse(html, asWritten);
  Page p = Reduce(doc.Document(), "https://example.com/a");
  std::vector<std::string> out{"T " + p.Title};
  for (const auto& b : describe(p.Article)) out.push_back("A " + b);
  for (const auto& b : describe(p.Full)) out.push_back("F " + b);
  for (const auto& l : p.Links) out.push_back("L " + l);
  return out;
}

TEST(DropUnread, WhatTheTokenizerReadsAsScriptOrStyle) {
  struct Row {
    const char* name;
    std::string html;
    std::string want;  // after DropUnread
  };
  const Row rows[] = {
      {"script and style", "<style>p{x:1}</style><script>go()</script><p>x",
       "<style></style><script></script><p>x"},
      {"upper case, a space in the end tag", "<SCRIPT src=a.js>x</SCRIPT ><p>y",
       "<SCRIPT src=a.js></SCRIPT ><p>y"},
      {"not an end tag", "<script>a</scriptx>b</script>c", "<script></script>c"},
      {"an end tag in a string ends the script", "<script>s='</script>';</script>",
       "<script></script>';</script>"},
      {"escaped: the end tag still ends", "<script><!--</script><p>shown</p>",
       "<script></script><p>shown</p>"},
      {"double escaped: the end tag does not end",
       "<script><!--<script>x</script>--></script><p>after", "<script></script><p>after"},
      {"double escaped, back to escaped", "<script><!--<script></script></script><p>p",
       "<script></script><p>p"},
      {"<!--> returns at once", "<script><!-->x<script></script><p>p", "<script></script><p>p"},
      {"JSON-LD kept", "<script type='application/LD+json'>{\"a\":1}</script><script>x</script>",
       "<script type='application/LD+json'>{\"a\":1}</script><script></script>"},
      {"unclosed to the end", "<p>x<script>never closed <p>", "<p>x<script>"},
      {"in a comment", "<!-- <script>x</script> --><p>y", ""},
      {"an empty comment", "<!--><script>x</script>", "<!--><script></script>"},
      {"in an attribute", "<div title='<script>'>x</div><p>y", ""},
      {"a > in a quoted attribute", "<script data-x='a>b'>x</script>",
       "<script data-x='a>b'></script>"},
      {"in RCDATA and raw text",
       "<textarea><script>x</script></textarea><title><style>t</style></title>"
       "<xmp><script>y</script></xmp>",
       ""},
      {"in noscript and template",
       "<noscript><script>a</script><p>n</p></noscript><template><style>b</style></template>",
       "<noscript><script></script><p>n</p></noscript><template><style></style></template>"},
      {"inside svg the content is markup",
       "<svg><style>s</style><script>x</script><script>y</script>", ""},
      {"an svg's body goes whole",
       "<svg><style>s</style><script>x</script></svg><script>y</script>",
       "<svg></svg><script></script>"},
      {"an icon's title", "<svg><title>Search</title><path d='M0'/></svg><style>s</style>",
       "<svg><title>Search</title><path d='M0'/></svg><style></style>"},
      {"a self-closed svg", "<svg/><script>x</script>", "<svg/><script></script>"},
      {"HTML breaking out of svg: the rest stands", "<svg><p>out<script>x</script>", ""},
      {"markup in an integration point: the rest stands",
       "<svg><foreignObject><script>x</script></foreignObject></svg><script>y</script>", ""},
      {"a frameset ignores script tags", "<frameset><script><frame src=a></script>", ""},
      {"plaintext", "<plaintext><script>x</script>", ""},
      {"a stray < in text", "a < b <script>c</script>", "a < b <script></script>"},
      // In a select the tree builder ignores a style's start tag (and a
      // title's, an svg's), so their text is markup; a script is a script,
      // and a select, an input or a textarea ends the select.
      {"a select", "<select><style><select>X", ""},
      {"a select, then scripts", "<script>a</script><select><option>o</select><script>b</script>",
       "<script></script><select></select><script></script>"},
      {"a script in a select", "<select><option>o<script>x</script><style><b>s</b></style>",
       "<select><option>o<script></script><style><b>s</b></style>"},
      {"in a select no raw text, no svg",
       "<select><title><script>a</script></title><svg><script>b</script></svg></select>"
       "<style>c</style>",
       "<select><title><script></script></title><svg><script></script></svg></select>"
       "<style></style>"},
      {"an input, a second select, a textarea end the select",
       "<select><input><style>a</style><select><select><style>b</style>"
       "<select><textarea><script>c</script></textarea><script>d</script>",
       "<select><input><style></style><select><select><style></style>"
       "<select><textarea><script>c</script></textarea><script></script>"},
      {"table tags in a select: the rest stands",
       "<table><tr><td><select></td><title><script>x</script></title><script>y</script>", ""},
      {"a template in a select: the rest stands",
       "<select><template><style>a</style></template><script>y</script>", ""},
      // The reduction reads the type decoded: a character reference may spell JSON-LD.
      {"a character reference in the tag",
       "<script type='application/ld&#43;json'>{\"@type\":\"NewsArticle\",\"headline\":\"H\"}"
       "</script><script>x</script><p>y",
       "<script type='application/ld&#43;json'>{\"@type\":\"NewsArticle\",\"headline\":\"H\"}"
       "</script><script></script><p>y"},
      // The indentation of the markup is one character of white space to
      // the tokenizer, but in preformatted text and where the scanner has
      // stopped.
      {"indentation", "<div>\n    <p>a  b</p>\t \t<p>c</p>\r\n  </div>",
       "<div>\n<p>a b</p> <p>c</p>\n</div>"},
      {"one character stays as it is", "<p>a\tb\nc</p>\n<p>d</p>", ""},
      {"pre and listing kept, after them collapsed",
       "<pre>\n  a\n    <b>b</b>  c</pre>  <listing>  l  </listing>  <p>d  e",
       "<pre>\n  a\n    <b>b</b>  c</pre> <listing>  l  </listing> <p>d e"},
      {"nested pre", "<pre><pre>  a</pre>  b</pre>  c", "<pre><pre>  a</pre>  b</pre> c"},
      {"attribute values and raw text kept",
       "<p title='a   b'>x</p><textarea>  t  </textarea><title>  h  </title>", ""},
      {"with a script dropped", "<p>a  </p><script>x</script>  <p>b",
       "<p>a </p><script></script> <p>b"},
      // The bodies of svg elements and selects are read by nothing either.
      {"an svg's body", "<title>T</title><p>a<svg viewBox='0 0 9 9'><title>Search</title></svg>b",
       "<title>T</title><p>a<svg viewBox='0 0 9 9'></svg>b"},
      {"an svg's title may name the page", "<p>a<svg><title>Search</title><path/></svg>", ""},
      {"an end tag in an svg may close the HTML around it",
       "<title>T</title><ul><li><svg><g></li><li>x</g></svg></ul>", ""},
      {"an svg's links are the page's", "<title>T</title><svg><a href=/x><text>x</text></a></svg>",
       ""},
      {"nested svg, math kept", "<svg><svg><g/></svg></svg><math><mi>x</mi></math>",
       "<svg></svg><math><mi>x</mi></math>"},
      {"a select's body", "<select name=c><option>One<option>Two</select><p>x",
       "<select name=c></select><p>x"},
      {"a select ended by an input keeps its body", "<select><option>One<input><p>x", ""},
  };
  for (const Row& r : rows) {
    const std::string want = r.want.empty() ? r.html : r.want;
    EXPECT_EQ(DropUnread(r.html), want) << r.name;
    EXPECT_EQ(pageOf(r.html, false), pageOf(r.html, true)) << r.name;
  }
}

// The sample pages and the fuzzing seeds reduce to the same page either way.
TEST(DropUnread, SamplesReduceAlike) {
  const int pages =
      ForEachSamplePage([](const std::filesystem::path& path, const std::string& html) {
        EXPECT_EQ(pageOf(html, false), pageOf(html, true)) << path;
      });
  EXPECT_GT(pages, 2);
}

}  // namespace
}  // namespace page::testing
