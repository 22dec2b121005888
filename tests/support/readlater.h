// Stand-ins for two read-later services on loopback, written from their
// published API documents: Wallabag's API v2 (OAuth2 tokens, entries in
// pages) and Readeck's (a bearer token, bookmarks and their articles). Each
// keeps its entries in memory, serves their pictures, records what it was
// asked, and answers the faults a test sets: refusals, failures, web pages
// instead of JSON, answers of 50 MB, tokens that expired.
#pragma once

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/server.h"

namespace testing_support {

// What failNext() can put in the place of a route's own answer. The token is checked before the
// fault is answered, so even Unauthorized goes to a request whose token was right.
enum class ApiFault {
  None,
  Unauthorized,  // 401, whatever the token
  ServerError,   // 500
  Html,          // 200 with a login page as text/html
  Huge,          // 200 with 50 MB of JSON
};

// A picture of 8 by 8 pixels in grey, a whole PNG made with zlib: what
// the entries' articles show.
inline const std::string& TinyPng() {
  // Built on the first call and kept for the rest of the program, so the reference returned stays
  // good. Its initialisation is safe when several server threads come at once.
  static const std::string png = [] {
    // A PNG chunk: the length of the data alone, the type, the data, and a CRC over type and data
    // but not over the length.
    auto chunk = [](const std::string& type, const std::string& data) {
      std::string out;
      auto be32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
      };
      be32(static_cast<uint32_t>(data.size()));
      std::string body = type + data;
      out += body;
      be32(static_cast<uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
      return out;
    };
    std::string raw;
    // Each row is a filter byte of 0, for no filter, and 8 pixels of one grey, from 0x80 in the
    // first row to 0xB8 in the last: 9 bytes a row, 72 in all.
    for (int y = 0; y < 8; ++y) raw += '\0' + std::string(8, static_cast<char>(0x80 + y * 8));
    // compressBound gives the most room the packed data can need. compress then writes the true
    // length into size, and packed is cut to it.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    packed.resize(size);
    // The length 13 is given because the text holds zero bytes, at which a plain conversion from a
    // literal would stop.
    const std::string ihdr("\0\0\0\x08\0\0\0\x08\x08\0\0\0\0", 13);  // 8x8, 8-bit grey
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) +
           chunk("IEND", "");
  }();
  return png;
}

// What both stand-ins share: the server, the faults, the record of requests
// and the pictures.
class ReadLaterStandIn {
 public:
  struct Item {
    std::string id;
    std::string url, title, content;  // content: the article's HTML ("" for none)
    bool archived = false;
    int progress = 0;
    std::vector<std::string> tags;
    // In seconds since 1970. insert() takes 0 to mean now.
    int64_t updated = 0;
  };

  virtual ~ReadLaterStandIn() { web_.stop(); }

  int start() { return web_.start(); }
  void stop() { web_.stop(); }
  std::string url(const std::string& path = "") const { return web_.url(path); }

  // The next n answers of the API (not of the token endpoint) carry fault.
  void failNext(ApiFault fault, int n = 1) {
    // Replaces a fault still pending rather than queueing behind it: failNext(ServerError, 2)
    // followed at once by failNext(Html) leaves a single Html answer.
    std::lock_guard lock(mu_);
    fault_ = fault;
    faultsLeft_ = n;
  }
  // Each request as "METHOD /path?query body", in order.
  std::vector<std::string> requests() const {
    // Copied under the lock, since the server's threads may be adding lines meanwhile.
    std::lock_guard lock(mu_);
    return log_;
  }
  std::vector<Item> items() const {
    std::lock_guard lock(mu_);
    return items_;
  }
  // Leaves the entry's updated time alone, unlike a PATCH through the API, so a listing filtered
  // by time does not show this change as new. An unknown id changes nothing.
  void archive(const std::string& id, bool archived = true) {
    std::lock_guard lock(mu_);
    for (Item& i : items_) {
      if (i.id == id) i.archived = archived;
    }
  }
  // The entry deleted, as another device of the user's may.
  void remove(const std::string& id) {
    std::lock_guard lock(mu_);
    std::erase_if(items_, [&](const Item& i) { return i.id == id; });
  }
  // Returns a copy, which stays good after the lock is released even if the entry is removed.
  // Takes mu_ itself, so it must not be called with mu_ held.
  std::optional<Item> item(const std::string& id) const {
    std::lock_guard lock(mu_);
    for (const Item& i : items_) {
      if (i.id == id) return i;
    }
    return std::nullopt;
  }
  // An article with a heading, paragraphs and a picture served here.
  std::string article(const std::string& words) const {
    // The words go into the HTML and the picture's address as they are. They must hold no slash,
    // since the picture route matches a single path segment, and no markup.
    return "<h2>" + words + "</h2><p>" + words +
           " is the first paragraph of the article, long "
           "enough to be read as prose.</p><p><img src=\"" +
           url("/pictures/" + words + ".png") +
           "\" alt=\"A picture\"></p><p>The last paragraph of " + words + ".</p>";
  }

 protected:
  ReadLaterStandIn() {
    // Registered without api(), so a picture needs no token, is not recorded and does not use up a
    // fault. Every name ending in .png gets the same picture.
    web_.routes().Get(R"(/pictures/[^/]+\.png)",
                      [](const httplib::Request&, httplib::Response& res) {
                        res.set_content(TinyPng(), "image/png");
                      });
  }

  httplib::Server& routes() { return web_.routes(); }

  // The API's routes: each request recorded, its token checked, the fault
  // due answered, and only then the handler.
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // These three send the handler through api(). A route registered on routes() directly has to do
  // its own recording and checking.
  void get(const std::string& pattern, Handler h) { routes().Get(pattern, api(std::move(h))); }
  void post(const std::string& pattern, Handler h) { routes().Post(pattern, api(std::move(h))); }
  void patch(const std::string& pattern, Handler h) { routes().Patch(pattern, api(std::move(h))); }
  // Answers 401 for a request without the right token. Called while the
  // server runs: a stand-in stops its server before it goes.
  virtual bool authorized(const httplib::Request& req, httplib::Response& res) = 0;

  // The UTC time, its offset written as zone ("Z", "+0000").
  static std::string formatTime(int64_t seconds, const std::string& zone) {
    // The time takes 19 characters and a zero, so 40 is ample. Second 0 with zone "Z" gives
    // 1970-01-01T00:00:00Z. The zone is only appended: the time itself is always UTC.
    char out[40];
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &tm);
    return out + zone;
  }

  // The query is put together again from the decoded parameters, so its escapes and order may
  // differ from what was sent. Fields of a form body are parameters too and thus appear twice, as
  // query and as body.
  void record(const httplib::Request& req) {
    std::string line = req.method + " " + req.path;
    std::string query;
    for (const auto& [k, v] : req.params) query += (query.empty() ? "?" : "&") + k + "=" + v;
    line += query;
    if (!req.body.empty()) line += " " + req.body;
    // Locked only for the append. The mutex is not recursive, so record() must be called without
    // holding it.
    std::lock_guard lock(mu_);
    log_.push_back(line);
  }

  // Answers the fault due, if any: true when it did.
  bool fault(httplib::Response& res) {
    ApiFault f;
    {
      // The fault is chosen and counted down in one locked step, so requests arriving together
      // cannot both take the last one. The answer is written after the lock is released.
      std::lock_guard lock(mu_);
      if (faultsLeft_ <= 0) return false;
      --faultsLeft_;
      f = fault_;
    }
    switch (f) {
      // Still uses up one of the faults left: failNext(None, 3) gives three ordinary answers.
      case ApiFault::None:
        return false;
      case ApiFault::Unauthorized:
        res.status = 401;
        res.set_content(R"({"error":"access_denied"})", "application/json");
        return true;
      case ApiFault::ServerError:
        res.status = 500;
        res.set_content("Internal Server Error", "text/plain");
        return true;
      case ApiFault::Html:
        // No status is set, so it goes out as 200, and only the type and the body tell a client
        // that this is not the API's answer.
        res.set_content("<!doctype html><html><body><form>Log in</form></body></html>",
                        "text/html; charset=utf-8");
        return true;
      case ApiFault::Huge: {
        constexpr size_t kSize = 50u << 20;
        // The body is made piece by piece, at most 64 KiB at a time, so the 52,428,800 bytes are
        // never in memory here at once. They are one '[' and then spaces: an array that never
        // closes, which a parser can refuse only at the end.
        res.set_content_provider(kSize, "application/json",
                                 [](size_t offset, size_t length, httplib::DataSink& sink) {
                                   std::string chunk(std::min<size_t>(length, 64 * 1024), ' ');
                                   if (offset == 0) chunk[0] = '[';
                                   return sink.write(chunk.data(), chunk.size());
                                 });
        return true;
      }
    }
    return false;
  }

  // Whole seconds, so two changes within the same second carry equal times.
  static int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

  // A new entry, its id the prefix and a number; updated now unless given.
  Item insert(const std::string& prefix, const std::string& url, const std::string& title,
              const std::string& content, std::vector<std::string> tags, int64_t updated) {
    // Takes the lock itself: a caller already holding mu_ would block for good.
    std::lock_guard lock(mu_);
    Item i;
    // Numbers are not used again after a remove(). The prefix "" gives "1", "2" and so on, the
    // prefix "Bk" gives "Bk1".
    i.id = prefix + std::to_string(nextId_++);
    i.url = url;
    i.title = title;
    i.content = content;
    i.tags = std::move(tags);
    i.updated = updated != 0 ? updated : now();
    items_.push_back(i);
    return i;
  }

  // The order matters. Recording comes first, so refused requests are in the record too. The token
  // comes before the fault, so a refused request does not use one up. mu_ is free again when the
  // handler runs, and the handler locks it where it needs to.
  Handler api(Handler h) {
    return [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
      record(req);
      if (!authorized(req, res) || fault(res)) return;
      h(req, res);
    };
  }

  // Guards the entries, the record, the pending fault and Wallabag's tokens and counts. Mutable so
  // that the const readers can lock it.
  mutable std::mutex mu_;
  std::vector<Item> items_;
  int nextId_ = 1;

 private:
  WebServer web_;
  ApiFault fault_ = ApiFault::None;
  int faultsLeft_ = 0;
  std::vector<std::string> log_;
};

// Wallabag's API v2: tokens from /oauth/v2/token (password and refresh
// grants of the client made in the settings), entries under /api/entries.
class WallabagStandIn : public ReadLaterStandIn {
 public:
  std::string clientId = "1_client", clientSecret = "client-secret";
  // The space and the & in the password test the client's form encoding: sent unescaped, the value
  // would end at the & and the grant would be refused.
  std::string username = "reader", password = "pass word&1";
  // Only reported to the client. No clock ends a token here: expireTokens() does.
  int expiresIn = 3600;

  // Stops the server here and not just in the base: by the time the base's destructor runs, the
  // tokens and this class's authorized() are gone, and a request still running would need them.
  ~WallabagStandIn() override { stop(); }
  WallabagStandIn() {
    // Registered on routes() directly, as a client has no token yet when it asks for one. The
    // request is therefore recorded by hand, and a pending fault is left for the next API call.
    routes().Post("/oauth/v2/token", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      token(req, res);
    });
    get("/api/entries.json",
        [this](const httplib::Request& req, httplib::Response& res) { list(req, res); });
    post("/api/entries.json",
         [this](const httplib::Request& req, httplib::Response& res) { add(req, res); });
    get(R"(/api/entries/(\d+)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      for (const Item& i : items_) {
        if (i.id == req.matches[1]) return res.set_content(json(i).dump(), "application/json");
      }
      notFound(res);
    });
    patch(R"(/api/entries/(\d+)\.json)",
          [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mu_);
            for (Item& i : items_) {
              if (i.id != req.matches[1]) continue;
              // An archive that is absent or empty leaves the flag alone; "1" and "true" set it,
              // anything else clears it. The time is renewed in each case, so the entry shows up
              // in a later listing by since.
              std::string archive = param(req, "archive");
              if (!archive.empty()) i.archived = archive == "1" || archive == "true";
              i.updated = now();
              return res.set_content(json(i).dump(), "application/json");
            }
            notFound(res);
          });
  }

  // The empty prefix matters: the routes match digits only, and json() turns the id into a number.
  Item addEntry(const std::string& url, const std::string& title, const std::string& content,
                std::vector<std::string> tags = {}, int64_t updated = 0) {
    return insert("", url, title, content, std::move(tags), updated);
  }
  // Every access token given so far has expired; the refresh tokens still work
  // unless refreshToo.
  void expireTokens(bool refreshToo = false) {
    std::lock_guard lock(mu_);
    // From here on API requests get 401 until token() gives out a new access token.
    access_.clear();
    if (refreshToo) refresh_.clear();
  }
  // Counts the requests for a grant, refused ones included, since token() counts before it checks.
  // A type never asked for gives 0.
  int grants(const std::string& type) const {
    std::lock_guard lock(mu_);
    auto it = grants_.find(type);
    return it == grants_.end() ? 0 : it->second;
  }

 private:
  // Looks among the query and form parameters first, then in a JSON body. Values there that are
  // not strings are returned as JSON text, so true becomes "true" and 1 becomes "1". A missing key
  // gives "".
  static std::string param(const httplib::Request& req, const std::string& key) {
    if (req.has_param(key)) return req.get_param_value(key);
    // A JSON body, as some clients send.
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    // The parse was told not to throw: a body that is not JSON gives a discarded value, which is
    // no object and falls through to the empty result.
    if (body.is_object() && body.contains(key)) {
      return body[key].is_string() ? body[key].get<std::string>() : body[key].dump();
    }
    return {};
  }
  static void notFound(httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"error":{"code":404,"message":"Not Found"}})", "application/json");
  }

  // Takes no lock, so the handlers can call it while holding mu_.
  nlohmann::json json(const Item& i) const {
    nlohmann::json tags = nlohmann::json::array();
    // Tag ids start at 1 in each entry, so the same label can have different ids in two entries.
    int tagId = 1;
    for (const auto& t : i.tags) tags.push_back({{"id", tagId++}, {"label", t}, {"slug", t}});
    const std::string updated = formatTime(i.updated, "+0000");
    nlohmann::json j = {{"id", std::stoi(i.id)},
                        {"url", i.url},
                        {"title", i.title},
                        {"is_archived", i.archived ? 1 : 0},
                        {"is_starred", 0},
                        {"tags", tags},
                        {"updated_at", updated},
                        {"reading_time", 3},
                        {"domain_name", "example.com"}};
    // An entry without an article has null here, not an empty string.
    j["content"] = i.content.empty() ? nlohmann::json(nullptr) : nlohmann::json(i.content);
    return j;
  }

  void token(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    const std::string type = req.get_param_value("grant_type");
    ++grants_[type];
    // Both grants need the right client id and secret; the type then adds its own condition, and
    // an unknown type is refused.
    bool ok = req.get_param_value("client_id") == clientId &&
              req.get_param_value("client_secret") == clientSecret;
    if (type == "password") {
      ok = ok && req.get_param_value("username") == username &&
           req.get_param_value("password") == password;
    } else if (type == "refresh_token") {
      // A refresh token is not used up: it keeps working until expireTokens(true) clears it.
      ok = ok && std::find(refresh_.begin(), refresh_.end(),
                           req.get_param_value("refresh_token")) != refresh_.end();
    } else {
      ok = false;
    }
    if (!ok) {
      res.status = 400;
      res.set_content(R"({"error":"invalid_grant","error_description":"Invalid credentials."})",
                      "application/json");
      return;
    }
    // Counts successful grants only. The third one gives "access-3" and "refresh-3", and the
    // tokens given before stay valid beside them.
    const std::string n = std::to_string(++issued_);
    access_.push_back("access-" + n);
    refresh_.push_back("refresh-" + n);
    res.set_content(nlohmann::json{{"access_token", access_.back()},
                                   {"expires_in", expiresIn},
                                   {"token_type", "bearer"},
                                   {"scope", nullptr},
                                   {"refresh_token", refresh_.back()}}
                        .dump(),
                    "application/json");
  }

  bool authorized(const httplib::Request& req, httplib::Response& res) override {
    std::lock_guard lock(mu_);
    std::string auth = req.get_header_value("Authorization");
    // "Bearer " is 7 characters long, and the rest must equal one of the tokens given out. A
    // missing header, an unknown token and an expired one all get the same 401.
    if (auth.starts_with("Bearer ") &&
        std::find(access_.begin(), access_.end(), auth.substr(7)) != access_.end()) {
      return true;
    }
    res.status = 401;
    res.set_content(
        R"({"error":"invalid_grant","error_description":"The access token provided has expired."})",
        "application/json");
    return false;
  }

  void list(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    // Points into items_, so the lock is held until the answer is built.
    std::vector<const Item*> found;
    const std::string archive = req.get_param_value("archive");
    // Without since, 0 lets all times through. An entry updated exactly at since is kept, so a
    // client asking from its last time on sees that second again.
    const int64_t since = req.has_param("since") ? std::stoll(req.get_param_value("since")) : 0;
    for (const Item& i : items_) {
      if (archive == "0" && i.archived) continue;
      if (archive == "1" && !i.archived) continue;
      if (i.updated < since) continue;
      found.push_back(&i);
    }
    // Newest first unless asc is asked for. The stable sort keeps entries with equal times in the
    // order they were added, so the pages do not change between requests.
    if (req.get_param_value("order") == "asc") {
      std::stable_sort(found.begin(), found.end(),
                       [](const Item* a, const Item* b) { return a->updated < b->updated; });
    } else {
      std::stable_sort(found.begin(), found.end(),
                       [](const Item* a, const Item* b) { return a->updated > b->updated; });
    }
    // At least 1, as the page count divides by it.
    const int perPage =
        req.has_param("perPage") ? std::max(1, std::stoi(req.get_param_value("perPage"))) : 30;
    const int page =
        req.has_param("page") ? std::max(1, std::stoi(req.get_param_value("page"))) : 1;
    // Rounded up: 31 entries at 30 a page give (31 + 29) / 30 = 2 pages. With no entries the
    // division gives 0, and max makes it one empty page.
    const int pages = std::max<int>(1, (static_cast<int>(found.size()) + perPage - 1) / perPage);
    nlohmann::json items = nlohmann::json::array();
    // Page 2 at 30 a page covers the entries 30 to 59, counted from 0. A page past the end gets an
    // empty list and still a 200.
    for (size_t k = static_cast<size_t>((page - 1) * perPage);
         k < found.size() && k < static_cast<size_t>(page * perPage); ++k) {
      items.push_back(json(*found[k]));
    }
    res.set_content(nlohmann::json{{"page", page},
                                   {"limit", perPage},
                                   {"pages", pages},
                                   {"total", found.size()},
                                   {"_embedded", {{"items", items}}}}
                        .dump(),
                    "application/json");
  }

  void add(const httplib::Request& req, httplib::Response& res) {
    const std::string url = param(req, "url");
    if (url.empty()) {
      res.status = 400;
      res.set_content(R"({"error":"url is required"})", "application/json");
      return;
    }
    std::vector<std::string> tags;
    std::string all = param(req, "tags");
    // Splits at the commas and drops empty parts: "a,,b" gives "a" and "b". Spaces are kept. For
    // the last part comma is set to the end, so b steps past it and the loop ends.
    for (size_t b = 0; b < all.size();) {
      size_t comma = all.find(',', b);
      if (comma == std::string::npos) comma = all.size();
      if (comma > b) tags.push_back(all.substr(b, comma - b));
      b = comma + 1;
    }
    std::string title = param(req, "title");
    // addEntry() locks mu_ itself, so the lock below is taken only after it. The same url sent
    // twice makes two entries.
    Item i = addEntry(url, title.empty() ? url : title, article("Added"), tags);
    std::lock_guard lock(mu_);
    res.set_content(json(i).dump(), "application/json");
  }

  // Filled together by token() but cleared separately by expireTokens(), which is how a test makes
  // a client use its refresh token.
  std::vector<std::string> access_, refresh_;
  std::map<std::string, int> grants_;
  int issued_ = 0;
};

// Readeck's API: a bearer token made in the user's settings, bookmarks under
// /api/bookmarks with their articles as HTML.
class ReadeckStandIn : public ReadLaterStandIn {
 public:
  // Compared at each request, so a test that changes it makes the token a client already has stop
  // working.
  std::string token = "readeck-token-1";

  ~ReadeckStandIn() override { stop(); }
  ReadeckStandIn() {
    get("/api/bookmarks",
        [this](const httplib::Request& req, httplib::Response& res) { list(req, res); });
    post("/api/bookmarks", [this](const httplib::Request& req, httplib::Response& res) {
      nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
      // A body that is no JSON, is no object, or has no url as a string gets 422 before anything
      // is stored.
      if (!body.is_object() || !body.contains("url") || !body["url"].is_string()) {
        res.status = 422;
        res.set_content(R"({"is_valid":false,"fields":{"url":{"errors":["field is required"]}}})",
                        "application/json");
        return;
      }
      std::vector<std::string> labels;
      if (body.contains("labels") && body["labels"].is_array()) {
        for (const auto& l : body["labels"]) {
          if (l.is_string()) labels.push_back(l);
        }
      }
      std::string title = body.value("title", std::string());
      std::string id =
          addBookmark(body["url"], title.empty() ? body["url"].get<std::string>() : title,
                      article("Added"), labels)
              .id;
      res.status = 202;
      // The new id is given in the headers alone: the body holds just a message, so a client has
      // to read it from here.
      res.set_header("Bookmark-Id", id);
      res.set_header("Location", url("/api/bookmarks/" + id));
      res.set_content(R"({"message":"Link submited","status":202})", "application/json");
    });
    get(R"(/api/bookmarks/([A-Za-z0-9_-]+)/article)",
        [this](const httplib::Request& req, httplib::Response& res) {
          // item() locks and returns a copy, so no lock is needed here. An unknown bookmark and
          // one without an article get the same 404.
          auto i = item(req.matches[1]);
          if (!i || i->content.empty()) {
            res.status = 404;
            res.set_content(R"({"status":404,"message":"Not found"})", "application/json");
            return;
          }
          res.set_content(i->content, "text/html; charset=utf-8");
        });
    routes().Patch(R"(/api/bookmarks/([A-Za-z0-9_-]+))", [this](const httplib::Request& req,
                                                                httplib::Response& res) {
      record(req);
      // The same steps in the same order as in api(). They must come before the lock below, since
      // record() and fault() lock mu_ themselves.
      if (!authorized(req, res) || fault(res)) return;
      nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
      if (!body.is_object()) {
        res.status = 400;
        res.set_content(R"({"status":400,"message":"Bad Request"})", "application/json");
        return;
      }
      std::lock_guard lock(mu_);
      for (Item& i : items_) {
        if (i.id != req.matches[1]) continue;
        // The answer names the bookmark and the fields that were taken from the request. A field
        // with the wrong type is passed over without an error and is missing here.
        nlohmann::json changed = {{"href", url("/api/bookmarks/" + i.id)}, {"id", i.id}};
        if (body.contains("is_archived") && body["is_archived"].is_boolean()) {
          i.archived = body["is_archived"];
          changed["is_archived"] = i.archived;
        }
        if (body.contains("read_progress") && body["read_progress"].is_number_integer()) {
          int p = body["read_progress"];
          if (p < 0 || p > 100) {
            res.status = 422;
            res.set_content(R"({"is_valid":false})", "application/json");
            return;
          }
          i.progress = p;
          changed["read_progress"] = p;
        }
        i.updated = now();
        return res.set_content(changed.dump(), "application/json");
      }
      res.status = 404;
      res.set_content(R"({"status":404,"message":"Not found"})", "application/json");
    });
  }

  // Readeck's ids are short strings of letters and digits.
  Item addBookmark(const std::string& url, const std::string& title, const std::string& content,
                   std::vector<std::string> labels = {}, int64_t updated = 0) {
    return insert("Bk", url, title, content, std::move(labels), updated);
  }

 private:
  bool authorized(const httplib::Request& req, httplib::Response& res) override {
    if (req.get_header_value("Authorization") == "Bearer " + token) return true;
    res.status = 401;
    res.set_content(R"({"status":401,"message":"Unauthorized"})", "application/json");
    return false;
  }

  void list(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu_);
    std::vector<std::string> status;
    // The parameter may be repeated, and a bookmark has to match just one of the values. Without
    // it, all are listed.
    for (size_t k = 0; k < req.get_param_value_count("read_status"); ++k) {
      status.push_back(req.get_param_value("read_status", k));
    }
    const std::string archived = req.get_param_value("is_archived");
    nlohmann::json out = nlohmann::json::array();
    std::vector<const Item*> found;
    for (const Item& i : items_) {
      if (archived == "false" && i.archived) continue;
      if (archived == "true" && !i.archived) continue;
      // Exactly 0 is unread and exactly 100 is read; 1 to 99 is reading.
      std::string readStatus = i.progress == 0 ? "unread" : i.progress == 100 ? "read" : "reading";
      if (!status.empty() && std::find(status.begin(), status.end(), readStatus) == status.end())
        continue;
      if (req.has_param("updated_since")) {
        std::tm tm{};
        if (::strptime(req.get_param_value("updated_since").c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm) ==
            nullptr) {
          res.status = 422;
          res.set_content(R"({"is_valid":false})", "application/json");
          return;
        }
        // timegm reads the parsed time as UTC, whatever the machine's time zone. A bookmark
        // updated exactly at the given second is kept.
        if (i.updated < static_cast<int64_t>(::timegm(&tm))) continue;
      }
      found.push_back(&i);
    }
    // Unlike Wallabag's numbered pages, this counts entries: offset 50 with limit 50 gives the
    // second fifty. An offset past the end gives an empty array.
    const size_t limit = req.has_param("limit") ? std::stoul(req.get_param_value("limit")) : 50;
    const size_t offset = req.has_param("offset") ? std::stoul(req.get_param_value("offset")) : 0;
    for (size_t k = offset; k < found.size() && k < offset + limit; ++k) {
      const Item& i = *found[k];
      const std::string updated = formatTime(i.updated, "Z");
      out.push_back(
          {{"id", i.id},
           {"href", url("/api/bookmarks/" + i.id)},
           {"url", i.url},
           {"title", i.title},
           {"site_name", "example.com"},
           {"updated", updated},
           {"created", updated},
           {"state", 0},
           {"loaded", true},
           {"has_article", !i.content.empty()},
           {"is_archived", i.archived},
           {"is_marked", false},
           {"read_progress", i.progress},
           {"labels", i.tags},
           {"resources", {{"article", {{"src", url("/api/bookmarks/" + i.id + "/article")}}}}}});
    }
    // The number of matches before paging. With 120 found and a limit of 50 the body holds 50 and
    // this says 120, which tells the client to go on.
    res.set_header("Total-Count", std::to_string(found.size()));
    res.set_content(out.dump(), "application/json");
  }
};

}  // namespace testing_support
