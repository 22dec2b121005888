/*
 * Checks how addresses are parsed, resolved against a base and given new queries. Two tables of
 * references run through expectResolves, which resolves each against the same base: one holds the
 * RFC 3986 examples, the other the loose forms found in pages. The remaining tests read single
 * parts of an address and cover query decoding and encoding.
 */
#include "page/url.h"

#include <gtest/gtest.h>

namespace page {
namespace {

// One reference and the full address it must give against the base in expectResolves.
struct Case {
  const char* ref;
  const char* want;  // nullptr: does not resolve
};

// RFC 3986 section 5.4, normal and abnormal examples.
const Case kRfcExamples[] = {
    {"g:h", "g:h"},
    {"g", "http://a/b/c/g"},
    {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"},
    {"/g", "http://a/g"},
    {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"},
    {"g?y", "http://a/b/c/g?y"},
    {"#s", "http://a/b/c/d;p?q#s"},
    {"g#s", "http://a/b/c/g#s"},
    {"g?y#s", "http://a/b/c/g?y#s"},
    {";x", "http://a/b/c/;x"},
    {"g;x", "http://a/b/c/g;x"},
    {"g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"", "http://a/b/c/d;p?q"},
    {".", "http://a/b/c/"},
    {"./", "http://a/b/c/"},
    {"..", "http://a/b/"},
    {"../", "http://a/b/"},
    {"../g", "http://a/b/g"},
    {"../..", "http://a/"},
    {"../../", "http://a/"},
    {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"},
    {"../../../../g", "http://a/g"},
    {"/./g", "http://a/g"},
    {"/../g", "http://a/g"},
    {"g.", "http://a/b/c/g."},
    {".g", "http://a/b/c/.g"},
    {"g..", "http://a/b/c/g.."},
    {"..g", "http://a/b/c/..g"},
    {"./../g", "http://a/b/g"},
    {"./g/.", "http://a/b/c/g/"},
    {"g/./h", "http://a/b/c/g/h"},
    {"g/../h", "http://a/b/c/h"},
    {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"g;x=1/../y", "http://a/b/c/y"},
    {"g?y/./x", "http://a/b/c/g?y/./x"},
    {"g?y/../x", "http://a/b/c/g?y/../x"},
    {"g#s/./x", "http://a/b/c/g#s/./x"},
    {"g#s/../x", "http://a/b/c/g#s/../x"},
    {"http:g", "http:g"},
};

// What pages write that RFC 3986 does not allow, escaped as browsers do.
const Case kLooseReferences[] = {
    {"a b", "http://a/b/c/a%20b"},
    {"caf\xC3\xA9", "http://a/b/c/caf%C3%A9"},
    {"100%", "http://a/b/c/100%25"},
    {"%41x", "http://a/b/c/%41x"},
    {"x\n y\t", "http://a/b/c/x%20y"},
    {"/p[1]?q=\"{}\"", "http://a/p%5B1%5D?q=%22%7B%7D%22"},
    {"g#a#b", "http://a/b/c/g#a%23b"},
    {"HTTPS://Example.com/X", "https://Example.com/X"},
    {"http://[::1]:8080/x", "http://[::1]:8080/x"},
    {"http://[bad", nullptr},
    {"http://a:8x/", nullptr},
    {"http://a]b/", nullptr},
    {"http://[1.2.3.4]/", nullptr},
    {"1a:b", nullptr},
    {"//g:81/x/../y", "http://g:81/y"},
    {"http://u:p@h:8/x", "http://u:p@h:8/x"},
    {"HTTP://[0:0::1]/", "http://[::1]/"},
    {"http://[v7.a:b]/", "http://[v7.a:b]/"},
    // A path that dot removal leaves starting with "//" stays a path.
    {"x:.///evil.example/p", "x:/.//evil.example/p"},
};

void expectResolves(const Case& c) {
  auto base = Url::Parse("http://a/b/c/d;p?q");
  ASSERT_TRUE(base);
  auto got = base->Resolve(c.ref);
  if (c.want == nullptr) {
    // The message is built only when the check fails, which is when got holds a value to print.
    EXPECT_FALSE(got) << c.ref << " gave " << got->Text();
  } else {
    // Must stop here on failure, since the next line reads the value.
    ASSERT_TRUE(got) << c.ref;
    EXPECT_EQ(got->Text(), c.want) << c.ref;
  }
}

TEST(Url, ResolvesRfc3986Examples) {
  for (const auto& c : kRfcExamples) expectResolves(c);
}

TEST(Url, EscapesLooseReferences) {
  for (const auto& c : kLooseReferences) expectResolves(c);
}

TEST(Url, Parts) {
  // The scheme comes back in lower case, while the host keeps its spelling and excludes the user
  // and port. The path stays escaped, and the query ends before the "#".
  auto u = Url::Parse("HTTPS://user@Example.com:8443/p/a%20th?q=1&r#frag");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Scheme(), "https");
  EXPECT_EQ(u->Host(), "Example.com");
  EXPECT_EQ(u->Path(), "/p/a%20th");
  EXPECT_EQ(u->Query(), "q=1&r");
  EXPECT_TRUE(u->IsHttp());

  auto v6 = Url::Parse("http://[2001:db8::1]:80/");
  ASSERT_TRUE(v6);
  // The brackets belong to the address syntax and are not part of the host.
  EXPECT_EQ(v6->Host(), "2001:db8::1");

  // With no "//" after the scheme there is no authority, hence an empty host.
  auto mail = Url::Parse("mailto:a@b.c");
  ASSERT_TRUE(mail);
  EXPECT_EQ(mail->Host(), "");
  EXPECT_FALSE(mail->IsHttp());
}

TEST(Url, ParseNeedsAScheme) {
  // A relative reference has no meaning alone; it has to go through Resolve on a parsed base.
  EXPECT_FALSE(Url::Parse("example.com/page"));
  EXPECT_FALSE(Url::Parse("/page"));
  EXPECT_FALSE(Url::Parse(""));
}

TEST(Url, QueryValue) {
  auto u = Url::Parse("https://x/l/?a=1&uddg=https%3A%2F%2Fy%2F%3Fq%3Da+b&uddg=second");
  ASSERT_TRUE(u);
  // The first of two equal names wins. The value is decoded once: %3A, %2F, %3F and %3D become
  // ":", "/", "?" and "=", and "+" becomes a space.
  EXPECT_EQ(u->QueryValue("uddg"), "https://y/?q=a b");
  EXPECT_EQ(u->QueryValue("a"), "1");
  EXPECT_EQ(u->QueryValue("missing"), std::nullopt);
  EXPECT_EQ(Url::Parse("https://x/")->QueryValue("a"), std::nullopt);
}

TEST(Url, WithQuery) {
  struct Row {
    const char* address;
    const char* query;
    const char* want;
  };
  // The query is replaced as a whole and the fragment stays. An empty query takes the "?" away
  // too, and an address without a path gains no slash.
  const Row rows[] = {
      {"https://x/s?old=1#top", "q=a", "https://x/s?q=a#top"},
      {"https://x/s", "q=a", "https://x/s?q=a"},
      {"https://x/s?old=1", "", "https://x/s"},
      {"https://x?old", "q=1", "https://x?q=1"},
  };
  for (const Row& r : rows) {
    auto u = Url::Parse(r.address);
    ASSERT_TRUE(u) << r.address;
    auto got = u->WithQuery(r.query);
    EXPECT_EQ(got.Text(), r.want) << r.address;
    EXPECT_EQ(got.Query(), r.query) << r.address;
  }
}

TEST(Url, QueryEscapeAndFormEncode) {
  // Escaping works on UTF-8 bytes, so é turns into two escapes, %C3%A9. A space becomes "+", and ~
  // . _ - stand as they are.
  EXPECT_EQ(QueryEscape("a b&c=d/é~._-"), "a+b%26c%3Dd%2F%C3%A9~._-");
  EXPECT_EQ(QueryEscape(""), "");
  // Names sorted; repeated names keep the order of their values.
  EXPECT_EQ(FormEncode({{"q", "x y"}, {"b", "2"}, {"a", "1"}, {"b", "1"}}), "a=1&b=2&b=1&q=x+y");
  EXPECT_EQ(FormEncode({}), "");
}

}  // namespace
}  // namespace page
