// The clean reading view: which element holds the article, what the article
// walk leaves out and keeps, and the title without the site's name.
#include "article.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers.h"
#include "page/reduce.h"

namespace page::testing {
namespace {

// A paragraph of prose that starts with marker, about bytes long.
std::string prose(const std::string& marker, size_t bytes = 300) {
  // Whole phrases of 52 bytes are added until the length is reached, so the result can run over:
  // prose("FIRST") grows from 5 to 317 and ends at 318 with the full stop. Each phrase also brings
  // two commas.
  std::string s = marker;
  while (s.size() < bytes) s += " and the river ran on, slow and brown, past the mill";
  return s + ".";
}

// Puts a line feed after each block, so a marker cannot match across two of them. Only Text is
// read, so a block without text adds just an empty line.
std::string viewText(const std::vector<Block>& blocks) {
  std::string all;
  for (const Block& b : blocks) all += b.Text + "\n";
  return all;
}

// Keeps the parsed document in a local, so that it stays alive while Reduce walks it.
Page reduce(const std::string& html) {
  Html doc = Html::Parse(html);
  return Reduce(doc.Document(), "https://news.example.com/story");
}

// The article's text with the given box after its second paragraph.
std::string articleWith(const std::string& box) {
  // Four paragraphs of a little over 300 bytes surround the box, two on each side, so it is never
  // the opening or the ending of the article.
  return "<html><body><nav><a href=/>Home</a></nav><div class=story>"
         "<p>" +
         prose("FIRST") + "</p><p>" + prose("SECOND") + "</p>" + box + "<p>" + prose("THIRD") +
         "</p><p>" + prose("LAST") + "</p></div></body></html>";
}

TEST(ArticleClean, BoxesLeftOutAndKept) {
  const std::string links =
      "<a href=/1>A story about the harbour</a> <a href=/2>Another story of the hills</a> "
      "<a href=/3>A third story told twice</a>";
  struct Case {
    const char* what;
    std::string box;
    std::string marker;  // a word of the box's
    bool kept;
  };
  const Case cases[] = {
      {"sharing row by its words", "<div class=share-tools><a href=/s>Facebook</a></div>",
       "Facebook", false},
      {"sharing row without class words",
       "<div><span>Share</span> <span>Tweet</span> <span>Email</span> <span>Save</span></div>",
       "Tweet", false},
      {"comment count", "<div><a href=#c>12 Comments</a> MARK</div>", "Comments", false},
      {"related box with a heading", "<div class=relatedposts><h3>Related</h3>" + links + "</div>",
       "harbour", false},
      {"link-dense box without words", "<div>" + links + "</div>", "harbour", false},
      {"newsletter box with a paragraph",
       "<div class=newsletter-signup><p>" + prose("NEWSBOX", 120) + "</p><input type=email></div>",
       "NEWSBOX", false},
      {"scrap of a few words", "<div>ADVERTISEMENT</div>", "ADVERTISEMENT", false},
      {"a promotion with its link",
       "<p><strong>Related:</strong> <a href=/r>PROMO a story of the harbour</a></p>", "PROMO",
       false},
      {"a promotion's label and the links after it",
       "<p>READ MORE:</p><ul><li><a href=/a>PROMOLIST the harbour</a></li><li><a href=/b>The "
       "hills</a></li></ul>",
       "PROMOLIST", false},
      {"a copy for the printer",
       "<div class=print-only>PRINTCOPY of the headline, as printed</div>", "PRINTCOPY", false},
      {"a copy the screen never shows",
       "<div class=\"d-none\"><p>" + prose("DNONE", 70) + "</p></div>", "DNONE", false},
      {"a box shown on wider screens",
       "<div class=\"d-none d-md-block\"><p>" + prose("WIDE", 70) + "</p></div>", "WIDE", true},
      {"a teaser of another story",
       "<article class=teaser><h3><a href=/t>TEASER of another story</a></h3><a href=/t2>Read "
       "more</a></article>",
       "TEASER", false},
      {"an embedded post of prose", "<article><p>" + prose("EMBEDDED", 120) + "</p></article>",
       "EMBEDDED", true},
      {"a sentence about related matters",
       "<p>Related studies of the SLOWRIVER found <a href=/s>the same</a>.</p>", "SLOWRIVER", true},
      {"figure with its caption",
       "<figure><img src=/p.jpg width=800 height=600><figcaption>The mill at dawn</figcaption>"
       "</figure>",
       "mill at dawn", true},
      {"caption box", "<div class=photo-caption>The mill at dawn</div>", "mill at dawn", true},
      {"quotation", "<blockquote>Slow water, deep water.</blockquote>", "deep water", true},
      {"code", "<pre><code>make mill</code></pre>", "make mill", true},
      {"list of sources in the text", "<h2>See also</h2><ul><li>" + links + "</li></ul>", "harbour",
       true},
      {"table of data with links",
       "<table><tr><th>Mill</th><th>Built</th></tr><tr><td><a href=/m>Old Mill</a></td>"
       "<td>1822</td></tr></table>",
       "Old Mill", true},
      {"box of prose", "<div><p>" + prose("INBOX") + "</p></div>", "INBOX", true},
      // Glosses: links that lead nowhere but to a note a script shows, named
      // as pop-ups are, are words of their sentence.
      {"glosses in a sentence",
       "<p><a href='javascript:void(0); ' onclick='return overlib(\"A note\")' class='popup '>I</a>"
       " am a <a href='javascript:void(0)' class=popup>rather elderly</a> man. The nature of my "
       "<a href=# class=popup>avocations</a> for the last <span class=term><a "
       "class=modal-note>thirty</a></span> years has "
       "brought me into contact with the <a href='javascript:;' class=popup>law-copyists</a>.</p>",
       "I am a rather elderly man. The nature of my avocations for the last thirty years has "
       "brought me into contact with the law-copyists.",
       true},
      // Such a link standing alone between boxes is the page's furniture.
      {"in-page link bar between boxes", "<a href=#comments class=comments-bar>View all</a>",
       "View all", false},
      // Ten full-width commas read as a sentence, however many of its
      // words are links.
      {"linked words in a sentence",
       [] {
         std::string s = "<div>";
         for (int i = 0; i < 10; ++i)
           s += "<a href=/h" + std::to_string(i) + ">港口的故事</a>\uFF0C";
         return s + "</div>";
       }(),
       "港口", true},
  };
  for (const Case& c : cases) {
    const Page p = reduce(articleWith(c.box));
    ASSERT_FALSE(p.Article.empty()) << c.what;
    const std::string text = viewText(p.Article);
    EXPECT_EQ(text.find(c.marker) != std::string::npos, c.kept) << c.what << "\n" << text;
    // Nothing of the article's own flow is lost, first and last paragraphs included.
    for (const char* m : {"FIRST", "SECOND", "THIRD", "LAST"})
      EXPECT_NE(text.find(m), std::string::npos) << c.what << ": " << m;
    // The whole page keeps what the reading view leaves out.
    EXPECT_NE(viewText(p.Full).find(c.marker), std::string::npos) << c.what;
  }
}

TEST(ArticleClean, OpeningAndEndingStayInLinkDenseBoxes) {
  // Six links of about 114 bytes make some 680 bytes of link text. The first box sets only the 164
  // bytes of OPENING against that, so it is as link-dense as boxes that are left out, and only its
  // place at the start of the article speaks for it. The last box is the same with ENDING.
  auto links = [](const std::string& marker) {
    std::string s;
    for (int i = 0; i < 6; ++i)
      s += "<a href=/" + marker + std::to_string(i) + ">" + prose(marker, 90) + "</a> ";
    return s;
  };
  const Page p =
      reduce("<body><div class=story><div><p>" + prose("OPENING", 150) + "</p>" +
             links("LEADLINKS") + "</div><p>" + prose("MIDDLE1") + "</p><div>" + links("MIDLINKS") +
             "</div><p>" + prose("MIDDLE2") + "</p><div>" + links("ENDLINKS") + "<p>" +
             prose("ENDING", 150) + "</p></div></div></body>");
  const std::string text = viewText(p.Article);
  // Only the paragraphs are checked. Whether LEADLINKS and ENDLINKS stay beside them is left open.
  for (const char* m : {"OPENING", "MIDDLE1", "MIDDLE2", "ENDING"})
    EXPECT_NE(text.find(m), std::string::npos) << m;
  // The box of links alone between them goes.
  EXPECT_EQ(text.find("MIDLINKS"), std::string::npos);
}

TEST(ArticleClean, CleaningThatLeavesTooLittleIsUndone) {
  // An article made only of link-dense boxes: leaving them out would leave
  // nothing, so the element is walked whole.
  std::string boxes;
  // Each box holds 111 bytes of link text beside 110 of plain text. Without the eight boxes only
  // the LEAD paragraph of 109 bytes would remain.
  for (int i = 0; i < 8; ++i) {
    boxes += "<div><a href=/" + std::to_string(i) + ">" + prose("LINKED", 100) + "</a> " +
             prose("PLAIN", 70) + "</div>";
  }
  const Page p =
      reduce("<body><div class=story><p>" + prose("LEAD", 90) + "</p>" + boxes + "</div></body>");
  ASSERT_FALSE(p.Article.empty());
  EXPECT_NE(viewText(p.Article).find("LINKED"), std::string::npos);
}

TEST(ArticleChoice, WhichElementsHoldTheArticle) {
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> in, out;  // markers in the reading view and not
  };
  std::string chunks;
  for (const char* m : {"PART1", "PART2", "PART3"}) {
    chunks += std::string("<section class=outer><div class=wrap><div class=post-body><p>") +
              prose(m) + "</p><p>" + prose(m, 200) + "</p></div></div></section>" +
              "<figure><img src=/f.jpg width=900 height=600></figure>";
  }
  std::string menu = "<div class=rail>";
  for (int i = 0; i < 12; ++i) {
    menu += "<p><a href=/m" + std::to_string(i) + ">" + prose("MENU", 80) + "</a></p>";
  }
  menu += "</div>";
  const Case cases[] = {
      {"a page built of divs",
       "<body><div class=text><div>" + prose("DIVONE") + "</div><div>" + prose("DIVTWO") + "<br>" +
           prose("DIVBR") + "</div></div><div><a href=/x>Next</a></div></body>",
       {"DIVONE", "DIVTWO", "DIVBR"},
       {"Next"}},
      {"paragraphs of links score less than prose",
       "<body><div class=a>" + menu + "<p>" + prose("SHORTER", 250) + "</p></div><div class=b><p>" +
           prose("PROSE1") + "</p><p>" + prose("PROSE2") + "</p></div></body>",
       {"PROSE1", "PROSE2"},
       {"MENU"}},
      {"a lead paragraph beside the body",
       "<body><main><p class=standfirst>" + prose("STANDFIRST", 150) + "</p><div class=body><p>" +
           prose("BODY1") + "</p><p>" + prose("BODY2") + "</p><p>" + prose("BODY3") +
           "</p></div><nav><a href=/n>" + prose("NAVLINK", 80) + "</a></nav></main></body>",
       {"STANDFIRST", "BODY1", "BODY3"},
       {"NAVLINK"}},
      {"an article cut into boxes alike",
       "<body><div class=page>" + chunks + "</div></body>",
       {"PART1", "PART2", "PART3"},
       {}},
      {"a comment thread with more prose than the article",
       "<body><div class=entry><ul><li>" + prose("ITEM1") + "</li><li>" + prose("ITEM2") +
           "</li></ul><p>" + prose("OWN", 200) + "</p></div><section id=comments><p>" +
           prose("REPLY1") + "</p><p>" + prose("REPLY2") + "</p><p>" + prose("REPLY3") +
           "</p></section></body>",
       {"ITEM1", "OWN"},
       {"REPLY1", "REPLY3"}},
      // A thread's posts are named as comments, the first one too: the
      // comments are the page's text, short ones included.
      {"a thread of posts named as comments",
       "<body><nav><a href=/>Home</a></nav><h1>A topic</h1><div class=feed>" +
           [] {
             std::string posts;
             for (int i = 1; i <= 4; ++i) {
               const std::string k = std::to_string(i);
               posts += "<article class=ipsComment id=elComment_" + k + "><div id=comment-" + k +
                        "_wrap><div class=comment-content><p>" +
                        prose("POST" + k, i == 3 ? 90 : 400) + "</p></div></div></article>";
             }
             return posts;
           }() +
           "</div><div class=side><p><a href=/t>" + prose("OTHERTOPIC", 80) +
           "</a></p></div></body>",
       {"POST1", "POST2", "POST3", "POST4"},
       {"OTHERTOPIC"}},
      // A form around the page (or around a thread, for its moderators'
      // tools) is no chrome; a small one is.
      {"a form around the page",
       "<body><form method=post action=/page><div class=story><p>" + prose("INFORM1") + "</p><p>" +
           prose("INFORM2") + "</p><p>" + prose("INFORM3") + "</p></div>" +
           "<div class=bar><a href=/a>About</a></div></form></body>",
       {"INFORM1", "INFORM3"},
       {}},
      {"a small form beside the article",
       "<body><div class=story><p>" + prose("STORY1") + "</p><p>" + prose("STORY2") + "</p><p>" +
           prose("STORY3") + "</p></div><form action=/join><p>" + prose("FORMTEXT", 120) +
           "</p><input name=email></form></body>",
       {"STORY1", "STORY3"},
       {"FORMTEXT"}},
  };
  for (const Case& c : cases) {
    const Page p = reduce(c.html);
    ASSERT_FALSE(p.Article.empty()) << c.what;
    const std::string text = viewText(p.Article);
    for (const std::string& m : c.in)
      EXPECT_NE(text.find(m), std::string::npos) << c.what << ": " << m;
    for (const std::string& m : c.out)
      EXPECT_EQ(text.find(m), std::string::npos) << c.what << ": " << m;
    if (c.in.size() > 1) {
      EXPECT_LT(text.find(c.in.front()), text.find(c.in.back())) << c.what << ": in order";
    }
  }
}

// A thread reads as all its posts in order, each headed by its author and
// its date; the posters' statistics and the other topics are left out.
TEST(ArticleThread, EachPostHeadedByItsAuthor) {
  struct Post {
    std::string author, date, text;
  };
  const std::vector<Post> posts = {{"ALICE", "Feb 20, 2010", prose("POSTONE", 800)},
                                   {"BOB", "Feb 21, 2010", prose("POSTTWO", 800)},
                                   {"CAROL", "Feb 22, 2010", "SHORT, ok."},
                                   {"DAVE", "Feb 23, 2010", prose("POSTFOUR", 800)}};
  const std::string side =
      "<div class=side><p><a href=/t>" + prose("OTHERTOPIC", 80) + "</a></p></div>";
  // Post bodies as article elements, the author beside them in the post's
  // box: long ones (the best of them is chosen), short ones beside a box of
  // prose (the element chosen holds a small share of the page's prose).
  std::vector<Post> shortPosts = posts;
  for (Post& p : shortPosts) p.text = p.text.substr(0, 600);
  auto messages = [&](const std::vector<Post>& thread) {
    std::string bodies = "<body><h1>A topic</h1><div class=thread>";
    for (const Post& p : thread) {
      bodies += "<div class=message data-author=\"" + p.author +
                "\"><div class=message-user><h4><a class=username href=/u>" + p.author +
                "</a></h4><dl><dt>Joined</dt><dd>STATS 2009</dd></dl></div><div class=cell><div "
                "class=main><time>" +
                p.date + "</time><article class=\"message-body js-quote\"><div class=bb>" + p.text +
                "</div></article></div></div></div>";
    }
    bodies += "</div>" + side;
    if (&thread == &shortPosts) {
      bodies += "<div class=about><p>" + prose("ABOUT1", 350) + "</p><p>" + prose("ABOUT2", 350) +
                "</p></div>";
    }
    return bodies + "</body>";
  };
  // Posts as article elements named as comments, the author's pane inside;
  // one post highlighted by a class of its own. (A post of a few words
  // beside its author's pane is a scrap there.)
  std::vector<Post> commentPosts = posts;
  commentPosts[2].text = "SHORTPOST thanks, that helps.";
  std::string comments = "<body><h1>A topic</h1><div class=feed>";
  for (size_t i = 0; i < commentPosts.size(); ++i) {
    const Post& p = commentPosts[i];
    comments += std::string("<article class=\"cPost ipsComment") +
                (i == 1 ? " ipsComment_highlighted" : "") + "\" id=elComment_" + std::to_string(i) +
                "><aside class=ipsComment_author><h3 class=cAuthorPane_author>" + p.author +
                "</h3><ul><li>STATS 300 posts</li></ul></aside><div id=comment-" +
                std::to_string(i) + "_wrap><div class=ipsComment_meta><time>" + p.date +
                "</time></div><div class=comment-content><p>" + p.text +
                "</p></div></div></article>";
  }
  comments += "</div>" + side + "</body>";
  const std::pair<std::string, const std::vector<Post>*> pages[] = {
      {messages(posts), &posts}, {messages(shortPosts), &shortPosts}, {comments, &commentPosts}};
  for (const auto& [html, thread] : pages) {
    const Page page = reduce(html);
    const std::string text = viewText(page.Article);
    size_t at = 0;
    for (const Post& p : *thread) {
      const std::string head = p.author + " \u00B7 " + p.date + "\n";
      const size_t h = text.find(head, at);
      ASSERT_NE(h, std::string::npos) << head << "\n" << text;
      const size_t words = text.find(p.text.substr(0, 9), h);
      EXPECT_EQ(words, h + head.size()) << p.author << "\n" << text;
      at = h + head.size();
    }
    EXPECT_EQ(text.find("STATS"), std::string::npos) << text;
    EXPECT_EQ(text.find("OTHERTOPIC"), std::string::npos) << text;
  }
}

// A page that is not one article reads as the whole page without its
// menus; an article that holds most of the page's prose reads alone.
TEST(ArticleChoice, PagesOfSectionsReadWhole) {
  const std::string nav =
      "<nav><a href=/>Home</a> <a href=/pricing>Pricing</a> <a href=/blog>NAVMENU blog</a></nav>";
  // A section in boxes of its own kind, as landing pages build them.
  auto section = [](const std::string& m, size_t bytes = 260) {
    return "<section><div class=" + m + "-box><h2>" + m + " heading</h2><p>" + prose(m, bytes) +
           "</p><p>" + prose(m + "B", 200) + "</p></div></section>";
  };
  std::string items;
  for (int i = 0; i < 14; ++i) {
    const std::string k = std::to_string(i);
    items += "<li><a href=/item/" + k + ">ITEM" + k + " a story of the harbour and the hills</a> " +
             "a short summary of what the story tells, its place and its people</li>";
  }
  std::string bigNav = "<nav><a href=/>NAVMENU</a><ul>";  // 300 words and more of menus
  for (int i = 0; i < 60; ++i)
    bigNav += "<li><a href=/s" + std::to_string(i) + ">section of the site " + std::to_string(i) +
              "</a></li>";
  bigNav += "</ul></nav>";
  struct Case {
    const char* what;
    std::string html;
    std::vector<std::string> in, out;  // markers in the reading view and not
  };
  const Case cases[] = {
      {"a landing page of sections",
       "<body>" + nav + "<main>" + section("HERO", 800) + section("FEATURES") + section("PRICING") +
           section("QUESTIONS") + "</main></body>",
       {"HERO", "FEATURES", "PRICING", "QUESTIONS"},
       {"NAVMENU"}},
      {"a list's main element",
       "<body>" + nav +
           "<div class=strip>STRIP offers of the week<br>Free returns</div><main><ul>" + items +
           "</ul></main><div class=bottom>BOTTOM of the page<br>Contact us</div></body>",
       {"ITEM0", "ITEM13"},
       {"STRIP", "BOTTOM", "NAVMENU"}},
      {"a short list beside long menus",
       "<body>" + bigNav + "<h1>Stories</h1><ul class=list>" + items.substr(0, items.size() / 2) +
           "</ul></body>",
       {"ITEM0", "ITEM6"},
       {"NAVMENU", "site 59"}},
      {"a list of stories with no article",
       "<body>" + nav + "<h1>Stories</h1><ul class=list>" + items +
           "</ul><div class=newsletter>NEWSBOX: our letter every week</div><form><label>FORMBOX"
           "<input name=q></label></form></body>",
       {"ITEM0", "ITEM7", "ITEM13"},
       {"NAVMENU", "NEWSBOX", "FORMBOX"}},
      {"an article with a longer comment thread",
       "<body>" + nav + "<article><h1>OWNHEAD</h1><p>" + prose("OWN1", 400) + "</p><p>" +
           prose("OWN2", 400) + "</p></article><div id=comments><p>" + prose("REPLY1") + "</p><p>" +
           prose("REPLY2") + "</p><p>" + prose("REPLY3") + "</p></div></body>",
       {"OWNHEAD", "OWN1", "OWN2"},
       {"REPLY1", "NAVMENU"}},
      {"a consent dialog longer than the article",
       "<body>" + nav + "<div id=consent-center><h2>CONSENT centre</h2><p>" + prose("COOKIES1") +
           "</p><p>" + prose("COOKIES2") + "</p><p>" + prose("COOKIES3") +
           "</p></div><div class=story><p>" + prose("STORY1", 400) + "</p><p>" +
           prose("STORY2", 400) + "</p></div></body>",
       {"STORY1", "STORY2"},
       {"CONSENT", "COOKIES1", "NAVMENU"}},
      {"an article that is most of the page",
       "<body>" + nav + "<div><div class=story><p>" + prose("BODY1", 500) + "</p><p>" +
           prose("BODY2", 500) + "</p><p>" + prose("BODY3", 500) + "</p></div></div>" +
           section("ASIDE") + "</body>",
       {"BODY1", "BODY3"},
       {"ASIDE", "NAVMENU"}},
  };
  for (const Case& c : cases) {
    const Page p = reduce(c.html);
    ASSERT_FALSE(p.Article.empty()) << c.what;
    const std::string text = viewText(p.Article), full = viewText(p.Full);
    for (const std::string& m : c.in) {
      EXPECT_NE(text.find(m), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(full.find(m), std::string::npos) << c.what << ": " << m;
    }
    for (const std::string& m : c.out)
      EXPECT_EQ(text.find(m), std::string::npos) << c.what << ": " << m;
    EXPECT_LT(text.find(c.in.front()), text.find(c.in.back())) << c.what << ": in order";
    // The whole page is as it was: every word, the menus at its end.
    EXPECT_NE(full.find("NAVMENU"), std::string::npos) << c.what;
  }
  // A thin page has no reading view: the whole page is all there is (and
  // the reader offers the full browser).
  EXPECT_TRUE(reduce("<body>" + nav + section("THIN") + "</body>").Article.empty());
}

// A short article stands under the floor of 700 bytes when the choice is
// plain, never on a thin page.
TEST(ArticleChoice, ShortArticlesPlainlyChosen) {
  std::string menu = "<nav><ul>";  // 300 words of menus: the page is no thin one
  for (int i = 0; i < 60; ++i)
    menu += "<li><a href=/s" + std::to_string(i) + ">section of the site " + std::to_string(i) +
            "</a></li>";
  menu += "</ul></nav>";
  std::string links = "<div class=teasers>";
  for (int i = 0; i < 24; ++i)
    links += "<div><a href=/t" + std::to_string(i) + ">OTHER1 a story of the harbour " +
             std::to_string(i) + "</a> and more</div>";
  links += "</div>";
  const std::string shortText =
      "<p>" + prose("SHORT1", 230) + "</p><p>" + prose("SHORT2", 200) + "</p>";
  struct Case {
    const char* what;
    std::string html;
    bool article;  // the short text is the reading view
  };
  const Case cases[] = {
      {"marked as the article's body, beside more text of links",
       menu + "<div><div itemprop=articleBody>" + shortText + "</div></div>" + links, true},
      {"not marked, beside more text of links",
       menu + "<div><div class=story>" + shortText + "</div></div>" + links, false},
      {"most of the page's text", menu + "<div class=story>" + shortText + "</div>", true},
      {"a part of the page among others",
       menu + "<div class=story>" + shortText + "</div><div class=more><p>" + prose("OTHER1", 300) +
           "</p></div><div class=more2><p>" + prose("OTHER2", 300) + "</p></div>",
       false},
      {"a thin page", "<nav><a href=/>Home</a></nav><div class=story>" + shortText + "</div>",
       false},
  };
  for (const Case& c : cases) {
    const Page p = reduce("<title>Short | Example</title><body>" + c.html + "</body>");
    const std::string text = viewText(p.Article);
    const bool alone = !p.Article.empty() && text.find("SHORT1") != std::string::npos &&
                       text.find("OTHER1") == std::string::npos &&
                       text.find("section of the site") == std::string::npos;
    EXPECT_EQ(alone, c.article) << c.what << "\n" << text;
  }
}

// A heading's permalink mark is left out of both views (and so of the
// contents); links with words stay.
TEST(ArticleHeadings, PermalinkMarksLeftOut) {
  struct Case {
    const char* heading;
    const char* want;
  };
  const Case cases[] = {
      {"<h2 id=s1>Setting up<a class=headerlink href=#s1>\u00B6</a></h2>", "Setting up"},
      {"<h2><a href=#s2 aria-hidden=true>#</a> Setting up</h2>", "Setting up"},
      {"<h3 id=s3>Setting up <a href=\"#s3\">\u00A7</a></h3>", "Setting up"},
      {"<h2 id=s4><a href=#s4><svg></svg></a>Setting up</h2>", "Setting up"},
      // words that link are the heading's own
      {"<h2><a href=#s5>Setting up</a></h2>", "Setting up"},
      {"<h2>Step <a href=#n2>2</a></h2>", "Step 2"},
      {"<h2>Setting up <a href=/other>\u00B6</a></h2>", "Setting up \u00B6"},
  };
  for (const Case& c : cases) {
    const Page p = reduce(std::string("<body><article><h1>Guide</h1><p>") + prose("ONE", 400) +
                          "</p>" + c.heading + "<p>" + prose("TWO", 400) + "</p></article></body>");
    for (const std::vector<Block>* view : {&p.Article, &p.Full}) {
      auto it = std::ranges::find_if(
          *view, [](const Block& b) { return b.Kind == KindHeading && b.Level > 1; });
      ASSERT_NE(it, view->end()) << c.heading;
      EXPECT_EQ(it->Text, c.want) << c.heading;
    }
  }
}

// The headline once, never a caption.
TEST(ArticleHeadings, HeadlineOnceNeverACaption) {
  const std::string caption = prose("CAPTION of a photo of the mill", 300);
  struct Case {
    const char* what;
    std::string top;       // what stands before the article's paragraphs
    std::string headline;  // the first block's words
    int times;             // how often the headline's words are read
  };
  const Case cases[] = {
      {"a print header", "<h1>Floods in the valley</h1><h1>Floods in the valley</h1>",
       "Floods in the valley", 1},
      {"a sticky bar", "<h1>Floods in the valley</h1><div class=bar>Floods in the valley</div>",
       "Floods in the valley", 1},
      {"words only alike", "<h1>Floods in the valley</h1><h2>Floods in the valley: what next</h2>",
       "Floods in the valley", 1},
      {"a slideshow's caption set as a heading", "<h1>" + caption + "</h1>", "Floods | Example", 0},
  };
  for (const Case& c : cases) {
    const Page p =
        reduce("<title>Floods | Example</title><body><article>" + c.top + "<p>" +
               prose("ONE", 400) + "</p><p>" + prose("TWO", 400) + "</p></article></body>");
    ASSERT_FALSE(p.Article.empty()) << c.what;
    EXPECT_EQ(p.Article[0].Kind, KindHeading) << c.what;
    EXPECT_EQ(p.Article[0].Text, c.headline) << c.what;
    const auto times = std::ranges::count_if(
        p.Article, [](const Block& b) { return b.Text == "Floods in the valley"; });
    EXPECT_EQ(times, c.times) << c.what;
    // The caption stays, as a caption.
    if (c.times == 0) {
      EXPECT_TRUE(std::ranges::any_of(
          p.Article, [&](const Block& b) { return b.Kind == KindCaption && b.Text == caption; }));
    }
  }
}

TEST(ArticleTitle, WithoutTheSiteName) {
  struct Case {
    const char* title;
    const char* site;
    const char* host;
    const char* want;
  };
  const Case cases[] = {
      {"Whales strand on the coast of Taranaki again | Eleanor Roy | Environment | The Guardian",
       "the Guardian", "www.theguardian.com", "Whales strand on the coast of Taranaki again"},
      {"BBC News - Obama admits gun laws are his frustration", "BBC News", "www.bbc.co.uk",
       "Obama admits gun laws are his frustration"},
      {"Friday Facts #282 - 0.17 in sight | Factorio", "Factorio.com", "factorio.com",
       "Friday Facts #282 - 0.17 in sight"},
      {"A story of the hills \u2014 Example", "", "www.example.com", "A story of the hills"},
      {"Libération : un titre \u00B7 Libération", "Libération.fr", "www.liberation.fr",
       "Libération : un titre"},
      // the far part stays when it is shorter than the one beside the site's name
      {"2019 - 2020 season preview - ESPN", "ESPN", "www.espn.com", "2019 - 2020 season preview"},
      // no part names the site: the title as it is
      {"Get your code covered | Code | Nicolas Perriault", "", "nicolas.perriault.net",
       "Get your code covered | Code | Nicolas Perriault"},
      {"The Guardian", "the Guardian", "www.theguardian.com", "The Guardian"},
      {"Example | Example", "Example", "example.com", "Example"},
      {"Tabs | - | lost", "Site", "site.org", "Tabs | - | lost"},
      // whichever separator carries the site's name
      {"Mozilla - Wikipedia", "Wikipedia", "en.wikipedia.org", "Mozilla"},
      {"The lost river \u203A Salon.com", "", "www.salon.com", "The lost river"},
      {"Salon.com \u00AB The lost river", "", "www.salon.com", "The lost river"},
      {"The lost river ~ TMZ.com", "", "www.tmz.com", "The lost river"},
      {"The lost river \u2022 Example", "Example", "example.org", "The lost river"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(titleWithoutSite(c.title, c.site, c.host), c.want) << c.title;
  }
}

TEST(ArticleTitle, PageTitleFromTheSiteAndTheHeading) {
  const std::string body =
      "<p>" + prose("ONE") + "</p><p>" + prose("TWO") + "</p><p>" + prose("THREE") + "</p>";
  struct Case {
    std::string head, h1, want;
    std::string headline = "";  // the article's heading, when neither h1 nor the title
  };
  const Case cases[] = {
      // the site's name from a meta that a stray text in the head moved into the body
      {"<title>Floods in the valley - Example News</title>x<meta property=og:site_name "
       "content=\"Example News\">",
       "", "Floods in the valley"},
      // the article's own heading, when the title holds it
      {"<title>Breaking: Floods in the valley | Example News</title>", "Floods in the valley",
       "Floods in the valley"},
      {"<title>Floods | Example News</title>", "A heading the title does not hold",
       "Floods | Example News"},
      // the headline the page gives the article, without the site's name, for a heading
      {"<title>Example News: the news of the valley</title><meta property=og:title "
       "content=\"Floods in the valley | Example News\"><meta property=og:site_name "
       "content=\"Example News\">",
       "", "Example News: the news of the valley", "Floods in the valley"},
  };
  for (const Case& c : cases) {
    const std::string h1 = c.h1.empty() ? "" : "<h1>" + c.h1 + "</h1>";
    const Page p = reduce("<html><head>" + c.head + "</head><body><article>" + h1 + body +
                          "</article></body></html>");
    EXPECT_EQ(p.Title, c.want) << c.head;
    ASSERT_FALSE(p.Article.empty());
    EXPECT_EQ(p.Article[0].Kind, KindHeading);
    EXPECT_EQ(p.Article[0].Text, !c.h1.empty() ? c.h1 : !c.headline.empty() ? c.headline : c.want);
  }
}

}  // namespace
}  // namespace page::testing
