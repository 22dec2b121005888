// The outside addresses the program starts with, in one place: the search
// it sends words to, the reading service it can ask, the search engine whose
// own result pages it turns away from, and the first bookmarks.
#pragma once

#include <array>
#include <string_view>

namespace app {

// DuckDuckGo's results without JavaScript; "%s" is where the escaped words go.
inline constexpr std::string_view kDefaultSearch = "https://html.duckduckgo.com/html/?q=%s";
// Jina Reader: the page's address is appended to it unchanged.
inline constexpr std::string_view kDefaultRescue = "https://r.jina.ai/";

// Google's result pages need JavaScript: searches sent there go to the
// configured search instead. The name also covers its national domains
// ("google.de", "google.co.uk").
inline constexpr std::string_view kDetourEngine = "google";
inline constexpr std::string_view kDetourDomain = "google.com";

// A bare domain name shown in the keyboard's hint.
inline constexpr std::string_view kSampleDomain = "wikipedia.org";

struct DefaultMark {
  std::string_view Title;
  std::string_view URL;
};

// Sites that serve their text as plain HTML.
inline constexpr std::array<DefaultMark, 4> kDefaultMarks = {{
    {"Wikipedia", "https://en.wikipedia.org/wiki/Main_Page"},
    {"Hacker News", "https://news.ycombinator.com/"},
    {"CBC Lite", "https://www.cbc.ca/lite/news"},
    {"NPR Text", "https://text.npr.org/"},
}};

}  // namespace app
