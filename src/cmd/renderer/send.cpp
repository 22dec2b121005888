/*
 * Keeps a queue of web pages in a text file and answers the HTTP requests that add, list and
 * remove them. AnswerSend checks the token, then routes by path and method: a POST to /send goes
 * through addPage to SendQueue::Add, /sent lists, and the rest goes to confirm, which removes by
 * id. Queue operations lock the mutex, load the file and, to change it, store it whole. An entry
 * stays until its id is confirmed. The HTML pages' scripts run only if their nonce matches the one
 * in the reply's headers.
 */
#include "cmd/renderer/send.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "cmd/renderer/log.h"
#include "cmd/renderer/query.h"
#include "cmd/renderer/token.h"
#include "page/text.h"
#include "page/url.h"
#include "sys/whole.h"

namespace renderer {
namespace {

// First line of the queue file. load refuses a non-empty file that does not start with it, so
// changing this text makes queues already on disk unreadable.
constexpr std::string_view kQueueHeader = "tolvane-send 1";

// The result must satisfy isId, or parseLine would drop the entry the next time the file is
// loaded: the token has to begin with 16 lowercase hex digits.
std::string randomId() {
  return MakeToken().substr(0, 16);
}

bool isId(std::string_view s) {
  return s.size() == 16 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// One line of the file: id, time, address and title, split by tabs (none of
// them holds a tab or a line break). Nothing for a line that is not one.
std::optional<Sent> parseLine(std::string_view line) {
  // Only the first three tabs split the line; whatever follows is the title, and CleanTitle turns
  // a further tab in it into a space.
  std::string_view f[4];
  for (int i = 0; i < 3; ++i) {
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    f[i] = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  f[3] = line;
  // Eighteen digits at most keep the time below 10^18, which fits a signed 64-bit integer, so the
  // sum below cannot overflow. The address passes the same tests as in addPage, so an entry
  // accepted there reads back here.
  if (!isId(f[0]) || f[1].empty() || f[1].size() > 18 ||
      f[1].find_first_not_of("0123456789") != std::string_view::npos || f[2].size() > kMaxSentUrl ||
      !IsWebAddress(f[2])) {
    return std::nullopt;
  }
  Sent s{std::string(f[0]), std::string(f[2]), CleanTitle(f[3]), 0};
  for (char c : f[1]) s.at = s.at * 10 + (c - '0');
  return s;
}

// Bytes of a %XX escape for everything but letters, digits and "-_.~".
std::string percentAll(std::string_view s) {
  // The high four bits pick the first digit and the low four the second: "/" is 0x2F and becomes
  // "%2F".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

constexpr std::string_view kStyle =
    "body{font:18px/1.5 system-ui,sans-serif;max-width:40em;margin:2em auto;padding:0 1em}"
    "input{font:inherit;width:100%;box-sizing:border-box;margin:.2em 0 1em}"
    "button{font:inherit;padding:.3em 1.5em}"
    "a.b{display:inline-block;padding:.3em 1em;border:2px solid;border-radius:.4em;"
    "text-decoration:none;font-weight:bold}"
    "code{word-break:break-all}";

// Leaves the body element open: SendPage and SentPage append their content and then the closing
// tags. The inline style needs the 'unsafe-inline' that htmlReply grants to styles.
std::string pageHead(std::string_view title) {
  return "<!doctype html><html lang=en><head><meta charset=utf-8>"
         "<meta name=viewport content=\"width=device-width,initial-scale=1\"><title>" +
         HtmlEscape(title) + "</title><style>" + std::string(kStyle) + "</style></head><body>";
}

}  // namespace

std::filesystem::path QueuePath() {
  return TokenPath().parent_path() / kQueueFile;
}

// Control characters become spaces because a tab or line break in a title would split its line in
// the queue file. The limit counts bytes, not characters.
std::string CleanTitle(std::string_view title) {
  std::string out;
  for (char c : title) {
    auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7F) ? ' ' : c;
  }
  if (out.size() > kMaxSentTitle) {
    // If the cut falls on the second byte of "é" (C3 A9), out[cut] is a continuation byte, so the
    // cut moves back to C3 and the whole character is dropped.
    size_t cut = kMaxSentTitle;
    // Back to the start of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // Trimming comes after the cut, so a space left at the end by the cut goes too. A title of
  // nothing but spaces becomes empty.
  size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return out.substr(b, out.find_last_not_of(' ') - b + 1);
}

// Takes no lock itself: Add, List and Confirm hold mu_ around it, and around the store that may
// follow, so that no other change slips in between. A file that does not exist is an empty queue,
// not an error.
std::expected<std::vector<Sent>, QueueError> SendQueue::load() const {
  std::vector<Sent> out;
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return out;
    return std::unexpected(
        QueueError{QueueFailure::Unreadable, file_.string() + ": " + std::strerror(errno)});
  }
  // Read no further than just past the limit, whatever the file holds.
  std::string text;
  char buf[16384];
  // Stops at the first read that passes the limit, so text exceeds it by at most one buffer. The
  // last read is usually short, hence gcount rather than the buffer's size.
  while (in && text.size() <= kMaxQueueFile) {
    in.read(buf, sizeof buf);
    text.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    return std::unexpected(QueueError{QueueFailure::Unreadable, file_.string() + ": read error"});
  }
  // An empty file passes as an empty queue. Failing here also keeps Add and Confirm from storing
  // over a file that is something else.
  if (text.size() > kMaxQueueFile || (!text.empty() && !text.starts_with(kQueueHeader))) {
    // Not written by this program: left as it is rather than replaced.
    return std::unexpected(
        QueueError{QueueFailure::Unreadable, file_.string() + ": not a queue of sent pages"});
  }
  std::string_view rest(text);
  std::set<std::string, std::less<>> seen;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line == kQueueHeader) continue;
    // A line cut by a crash is passed over; the file is written whole, so
    // that is a file edited by hand.
    if (auto s = parseLine(line); s && out.size() < kMaxQueued && seen.insert(s->id).second) {
      out.push_back(std::move(*s));
    }
  }
  return out;
}

// Needs mu_ held by the caller. Fields are written unescaped, so none may hold a tab or line
// break: IsWebAddress rejects them in addresses and CleanTitle replaces them in titles. The mode
// lets only the owner read or write the file.
std::expected<void, QueueError> SendQueue::store(const std::vector<Sent>& entries) const {
  std::string text(kQueueHeader);
  text += '\n';
  for (const Sent& s : entries) {
    text += s.id + "\t" + std::to_string(s.at) + "\t" + s.url + "\t" + s.title + "\n";
  }
  if (auto w = sys::WriteWhole(file_.string(), text, 0600); !w) {
    return std::unexpected(
        QueueError{QueueFailure::Unwritable, file_.string() + ": " + w.error().message()});
  }
  return {};
}

// Does not check the address: the caller must have done so, as addPage does. An address already
// queued keeps its id, time and place, and a new title replaces the old one only if it is not
// empty.
std::expected<Sent, QueueError> SendQueue::Add(std::string_view url, std::string_view title) {
  std::lock_guard lock(mu_);
  auto entries = load();
  if (!entries) return std::unexpected(entries.error());
  std::string clean = CleanTitle(title);
  for (Sent& s : *entries) {
    if (s.url != url) continue;
    if (!clean.empty()) s.title = clean;
    if (auto w = store(*entries); !w) return std::unexpected(w.error());
    return s;
  }
  // Tested after the search for the same address, so a page already waiting can be sent again even
  // when the queue is full.
  if (entries->size() >= kMaxQueued) {
    return std::unexpected(
        QueueError{QueueFailure::Full,
                   std::to_string(kMaxQueued) +
                       " pages are waiting for the tablet already: let it take them first"});
  }
  Sent s{randomId(), std::string(url), std::move(clean), static_cast<int64_t>(std::time(nullptr))};
  entries->push_back(s);
  if (auto w = store(*entries); !w) return std::unexpected(w.error());
  return s;
}

std::expected<std::vector<Sent>, QueueError> SendQueue::List() {
  std::lock_guard lock(mu_);
  return load();
}

// Returns how many entries were removed and how many are left. Unknown ids are ignored, so
// repeating a confirmation does no harm: with five entries, two known ids and one unknown give {2,
// 3}, and the same call again gives {0, 3}.
std::expected<std::pair<size_t, size_t>, QueueError> SendQueue::Confirm(
    std::span<const std::string> ids) {
  std::lock_guard lock(mu_);
  auto entries = load();
  if (!entries) return std::unexpected(entries.error());
  // Holds views into the caller's strings, which stay in place for the whole call.
  std::set<std::string_view> drop(ids.begin(), ids.end());
  size_t before = entries->size();
  std::erase_if(*entries, [&](const Sent& s) { return drop.contains(s.id); });
  size_t removed = before - entries->size();
  // With nothing removed the file is not written again.
  if (removed > 0) {
    if (auto w = store(*entries); !w) return std::unexpected(w.error());
  }
  return std::pair{removed, entries->size()};
}

// Bookmarklet puts the host unescaped inside a quoted JavaScript string, so the character lists
// here must never admit a quote, backslash or space. "[::1]:8723" and "example.com" pass; "[]" and
// "example.com:" do not.
bool IsHostHeader(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  std::string_view port;
  if (host.starts_with('[')) {
    size_t close = host.find(']');
    if (close == std::string_view::npos || close == 1 ||
        host.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") !=
            std::string_view::npos) {
      return false;
    }
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
  } else {
    size_t colon = host.find(':');
    std::string_view name = host.substr(0, colon);
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
    if (name.empty() || name.find_first_not_of(
                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                            std::string_view::npos) {
      return false;
    }
    if (colon != std::string_view::npos && port.empty()) return false;
  }
  return port.size() <= 5 && port.find_first_not_of("0123456789") == std::string_view::npos;
}

// The host must have passed IsHostHeader. The token is escaped twice: a "+" becomes "%2B" by
// percentAll and "%252B" in the loop below; the browser undoes one layer before running the code,
// and the server gets "%2B" in the query.
std::string Bookmarklet(std::string_view host, std::string_view token) {
  // The code as it runs: the token escaped for a query, the page's address
  // and title escaped by the browser. window.open with noopener: the send
  // page and the page read never reach each other.
  std::string code = "void(window.open('http://" + std::string(host) +
                     "/send?token=" + percentAll(token) +
                     "&url='+encodeURIComponent(location.href)+'&title='+"
                     "encodeURIComponent(document.title),'_blank','noopener'))";
  // A javascript: address is percent-decoded before it runs: its escapes
  // (those of the token among them) are escaped once more, and so are the
  // characters an address cannot hold.
  std::string out = "javascript:";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : code) {
    auto u = static_cast<unsigned char>(c);
    if (c == '%' || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || u < 0x21 ||
        u >= 0x7F) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Builds one of two pages: with an address, a filled form that submits itself; without, an empty
// form with the bookmarklet and instructions. Either way the queue changes only when the form's
// POST arrives.
std::string SendPage(std::string_view host, std::string_view token, std::string_view url,
                     std::string_view title, std::string_view nonce) {
  // The token travels in the action's query because AnswerSend looks for it in the request target,
  // not in the body.
  const std::string action = HtmlEscape("/send?token=" + percentAll(token));
  std::string out = pageHead("Send to the tablet");
  out += "<h1>Send a page to the tablet</h1>";
  out += "<form method=post action=\"" + action +
         "\"><label>Address<input name=url type=url required value=\"" + HtmlEscape(url) +
         "\"></label><label>Title (optional)<input name=title value=\"" + HtmlEscape(title) +
         "\"></label><button type=submit>SEND</button></form>";
  // The script calls the form's submit method, which a form control named "submit" would hide.
  if (!url.empty()) {
    // The bookmarklet's visit: sent at once.
    out += "<p>Sending…</p><script nonce=\"" + std::string(nonce) +
           "\">document.forms[0].submit()</script>";
  } else {
    // The bookmarklet holds single quotes and "&", so it is escaped for the attribute as well; the
    // browser undoes that when it reads the href.
    out +=
        "<h2>One click from any page</h2><p>Drag this button to your browser's bookmarks "
        "bar:</p><p><a class=b href=\"" +
        HtmlEscape(Bookmarklet(host, token)) + "\">" + std::string(kBookmarkletWords) +
        "</a></p><p>Then, on a page you want to read on the tablet, click <b>" +
        std::string(kBookmarkletWords) +
        "</b> in the bar. The tablet takes the pages sent at its start and from REFRESH, and "
        "adds each to its bookmarks as New.</p>"
        "<p>The button carries this renderer's token: keep it to your own browser.</p>"
        "<h2>From a phone</h2><p>Post the address to this page's address, for example:</p>"
        "<p><code>curl -d url=https://example.com/article 'http://" +
        HtmlEscape(host) + "/send?token=" + HtmlEscape(percentAll(token)) + "'</code></p>";
  }
  return out + "</body></html>";
}

// Shows the address in place of an empty title, and asks the window to close after two seconds.
std::string SentPage(const Sent& sent, std::string_view nonce) {
  std::string out = pageHead("Sent to the tablet");
  out += "<h1>Sent to the tablet</h1><p><b>" +
         HtmlEscape(sent.title.empty() ? sent.url : sent.title) + "</b><br><code>" +
         HtmlEscape(sent.url) +
         "</code></p><p>It will be among the bookmarks after the tablet's next start or "
         "REFRESH.</p><script nonce=\"" +
         std::string(nonce) + "\">setTimeout(function(){window.close()},2000)</script>";
  return out + "</body></html>";
}

// Works in one pass over the input, so the "&" of an entity it has just written is not escaped
// again. Both kinds of quote are covered, which lets the result stand in a quoted attribute.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace renderer

namespace renderer {
namespace {

using nlohmann::json;

HttpReply textReply(int status, const std::string& message) {
  return {status, "text/plain; charset=utf-8", message + "\n", {{"Cache-Control", "no-store"}}};
}

// Titles are not checked for valid UTF-8, and dump would throw on a bad byte by default; the
// replace handler writes a replacement character instead.
HttpReply jsonReply(const json& value) {
  return {200,
          "application/json",
          value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n",
          {{"Cache-Control", "no-store"}}};
}

// The headers of the pages: nothing but their own style and their own
// script (by its nonce) runs or loads, no address of theirs (the token in
// it) goes to another site, they are never kept in a cache and never shown
// inside another site's frame.
HttpReply htmlReply(std::string body, std::string_view nonce) {
  return {
      200,
      "text/html; charset=utf-8",
      std::move(body),
      {{"Content-Security-Policy",
        "default-src 'none'; style-src 'unsafe-inline'; script-src 'nonce-" + std::string(nonce) +
            "'; form-action 'self'; base-uri 'none'; "
            "frame-ancestors 'none'"},
       {"Referrer-Policy", "no-referrer"},
       {"X-Frame-Options", "DENY"},
       {"Cache-Control", "no-store"}}};
}

// A full queue answers 507, which tells the client that confirming pages will help; other failures
// answer 500.
HttpReply queueFailure(const QueueError& e) {
  Log("sent pages: " + e.message);
  if (e.kind == QueueFailure::Full) return textReply(507, e.message);
  return textReply(500, "the queue of sent pages could not be kept: " + e.message);
}

// Parameters and letter case do not count: "Application/JSON; charset=utf-8" is cut at the
// semicolon, then lowercased, and matches.
bool isJson(std::string_view contentType) {
  std::string type(page::Trim(contentType.substr(0, contentType.find(';'))));
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type == "application/json";
}

json entryJson(const Sent& s) {
  return {{"id", s.id}, {"url", s.url}, {"title", s.title}, {"sent", s.at}};
}

// Takes address and title from the body, JSON or form, and fills each one still empty from the
// query. The answer's form follows the Accept header first, then the body's type.
HttpReply addPage(SendQueue& queue, const HttpRequest& req) {
  std::string query = req.target.substr(std::min(req.target.size(), req.target.find('?') + 1));
  std::string url, title;
  if (isJson(req.contentType)) {
    // With exceptions turned off, bad JSON gives a discarded value, which the next test turns into
    // a 400.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      return textReply(400, "the body is not a JSON object");
    }
    // A member that is missing or not a string leaves the variable empty, so the query may still
    // supply it.
    if (auto u = body.find("url"); u != body.end() && u->is_string()) url = *u;
    if (auto t = body.find("title"); t != body.end() && t->is_string()) title = *t;
  } else {
    url = page::FormValue(req.body, "url").value_or("");
    title = page::FormValue(req.body, "title").value_or("");
  }
  // An address in the query serves a phone's share action that cannot
  // write a body.
  if (url.empty()) url = page::FormValue(query, "url").value_or("");
  if (title.empty()) title = page::FormValue(query, "title").value_or("");
  url = std::string(page::Trim(url));
  // Also keeps control characters out of the queue file, since IsWebAddress refuses them.
  if (url.size() > kMaxSentUrl || !IsWebAddress(url)) {
    return textReply(400, "url must be an http or https address");
  }
  auto sent = queue.Add(url, title);
  if (!sent) return queueFailure(sent.error());
  Log("sent to the tablet: " + sent->url);
  // HTML is tested first, so a browser that posts the form gets a page. A client that sent or
  // accepts JSON gets the entry with its id, and others get a line of text.
  if (req.accept.find("text/html") != std::string::npos) {
    // The same nonce must go to the page and to its headers, or the browser will not run the
    // script.
    std::string nonce = MakeToken();
    return htmlReply(SentPage(*sent, nonce), nonce);
  }
  if (isJson(req.contentType) || req.accept.find("application/json") != std::string::npos) {
    return jsonReply(entryJson(*sent));
  }
  return textReply(200, "sent to the tablet: " + sent->url);
}

// Accepts a JSON object with an "ids" array, or a form whose "ids" value is a comma-separated
// list. An empty list is not an error: it removes nothing and reports what is left.
HttpReply confirm(SendQueue& queue, const HttpRequest& req) {
  std::vector<std::string> ids;
  if (isJson(req.contentType)) {
    json body = json::parse(req.body, nullptr, false);
    auto list = body.is_object() ? body.find("ids") : body.end();
    // The object tests come before list is dereferenced, since for other values it is only an end
    // iterator.
    if (body.is_discarded() || !body.is_object() || list == body.end() || !list->is_array()) {
      return textReply(400, "the body must be a JSON object with a list of ids");
    }
    for (const auto& id : *list) {
      // Entries that are not strings are passed over rather than failing the whole request.
      if (id.is_string()) ids.push_back(id);
    }
  } else {
    const std::string value = page::FormValue(req.body, "ids").value_or("");
    std::string_view all = value;
    // For "a, b" the first pass takes "a" and leaves " b"; the second finds no comma, takes the
    // rest trimmed and ends the loop.
    while (!all.empty()) {
      size_t comma = all.find(',');
      ids.emplace_back(page::Trim(all.substr(0, comma)));
      all = comma == std::string_view::npos ? std::string_view() : all.substr(comma + 1);
    }
  }
  auto done = queue.Confirm(ids);
  if (!done) return queueFailure(done.error());
  return jsonReply({{"removed", done->first}, {"left", done->second}});
}

}  // namespace

// The token is tested before path and method, so a request without it gets 403 whatever else it
// asks. Paths other than /send and /sent are treated as a confirmation, so the caller decides
// which paths come here.
HttpReply AnswerSend(SendQueue& queue, std::string_view token, std::string_view path,
                     const HttpRequest& req) {
  if (!TokenEquals(QueryParam(req.target, "token"), token)) {
    return textReply(403, "wrong or missing token");
  }
  const bool get = req.method == "GET" || req.method == "HEAD";
  auto wrongMethod = [](const char* allowed) {
    HttpReply r = textReply(405, std::string("use ") + allowed);
    r.headers.emplace_back("Allow", allowed);
    return r;
  };
  if (path == "/send") {
    if (req.method == "POST") return addPage(queue, req);
    if (!get) return wrongMethod("GET, POST");
    // Needed because the page builds the bookmarklet's address from this header.
    if (!IsHostHeader(req.host)) return textReply(400, "the request has no usable Host header");
    std::string nonce = MakeToken();
    return htmlReply(SendPage(req.host, token, QueryParam(req.target, "url"),
                              QueryParam(req.target, "title"), nonce),
                     nonce);
  }
  if (path == "/sent") {
    if (!get) return wrongMethod("GET");
    auto entries = queue.List();
    if (!entries) return queueFailure(entries.error());
    // Starting from an explicit array makes an empty queue answer [] rather than null.
    json list = json::array();
    for (const Sent& s : *entries) list.push_back(entryJson(s));
    return jsonReply({{"entries", std::move(list)}});
  }
  if (req.method != "POST") return wrongMethod("POST");
  return confirm(queue, req);
}

}  // namespace renderer
