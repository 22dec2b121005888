/*
 * Turns reader actions into authenticated JSON requests and turns the answers into entries,
 * article text or errors. Unread, Article, Archive and Add all go through call, which takes a copy
 * of the shared tokens, asks authorize for new ones when needed, and stores them back under the
 * mutex. authorize picks the form of the grant and grant does the exchange; neither touches the
 * shared tokens. A failure at any step comes back as an Error value, and ErrorKind::Refused is the
 * kind that drives both the fallback to the password and the second try.
 */
#include "inbox/wallabag.h"

#include <algorithm>

#include "inbox/api.h"
#include "page/url.h"

namespace inbox {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A token is renewed this long before the service says it expires, so that
// a slow request never carries one that lapsed on the way.
constexpr auto kTokenMargin = std::chrono::seconds(60);

// Flags are accepted as a boolean, an integer or a string, so 1, true, "1" and "true" all count as
// set. Null, fractions, arrays and objects count as not set.
bool truthy(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<int64_t>() != 0;
  if (v.is_string()) return v.get<std::string>() == "1" || v.get<std::string>() == "true";
  return false;
}

}  // namespace

std::optional<Entry> WallabagEntry(const json& item) {
  if (!item.is_object()) return std::nullopt;
  Entry e;
  e.Id = api::Text(item, "id");
  e.URL = api::Text(item, "url");
  if (e.URL.empty()) e.URL = api::Text(item, "given_url");
  // The id is later placed in request paths by Article and Archive, so an entry whose id fails the
  // check is dropped here.
  if (!api::SafeId(e.Id) || e.URL.empty()) return std::nullopt;
  e.Title = api::Text(item, "title");
  e.Content = api::Text(item, "content");
  if (auto a = item.find("is_archived"); a != item.end()) e.Archived = truthy(*a);
  // A tag may be an object with a label or a plain string. Other shapes give an empty label and
  // are skipped without losing the entry.
  if (auto tags = item.find("tags"); tags != item.end() && tags->is_array()) {
    for (const auto& t : *tags) {
      std::string label = t.is_object()   ? api::Text(t, "label")
                          : t.is_string() ? t.get<std::string>()
                                          : "";
      if (!label.empty()) e.Tags.push_back(std::move(label));
    }
  }
  e.Updated = api::ParseTime(api::Text(item, "updated_at"));
  return e;
}

std::expected<Wallabag::Tokens, Error> Wallabag::grant(const std::string& form,
                                                       std::stop_token stop) {
  net::Request req;
  req.URL = api::Join(account_.URL, "/oauth/v2/token");
  req.Method = "POST";
  req.Body = form;
  req.Headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                 {"Accept", "application/json"}};
  auto res = api::Call(client_, std::move(req), stop);
  if (!res) {
    // The token endpoint says a wrong password or client with 400 or 401.
    if (res.error().Kind == ErrorKind::Rejected || res.error().Kind == ErrorKind::Refused) {
      // Both kinds become Refused because authorize tests for that one kind when it decides to
      // fall back from the refresh token to the password.
      res.error().Kind = ErrorKind::Refused;
      res.error().Message += ": the service refused the account";
    }
    return std::unexpected(res.error());
  }
  auto body = api::Json(*res);
  if (!body) return std::unexpected(body.error());
  Tokens t;
  t.access = api::Text(*body, "access_token");
  t.refresh = api::Text(*body, "refresh_token");
  if (t.access.empty()) {
    return std::unexpected(
        Error{ErrorKind::Refused, res->Status, net::ErrorKind::Other,
              "the token answer holds no token: the service refused the account"});
  }
  // Used when the answer gives no integer lifetime.
  int64_t seconds = 3600;
  if (auto e = body->find("expires_in"); e != body->end() && e->is_number_integer()) {
    // The bounds keep a negative or huge lifetime from upsetting the time arithmetic below.
    seconds = std::clamp<int64_t>(e->get<int64_t>(), 0, 365LL * 24 * 3600);
  }
  // A lifetime of 3600 seconds is used for 3540. With 60 or less the token counts as expired at
  // once: the call that got it still sends it, but the next call renews first.
  t.expires = Clock::now() + std::chrono::seconds(seconds) - kTokenMargin;
  return t;
}

std::expected<Wallabag::Tokens, Error> Wallabag::authorize(const Tokens& old,
                                                           std::stop_token stop) {
  // Starts with an ampersand because it follows the grant_type field in both forms. The values are
  // escaped so that a reserved character in a secret cannot split the form.
  const std::string client = "&client_id=" + page::QueryEscape(account_.ClientId) +
                             "&client_secret=" + page::QueryEscape(account_.ClientSecret);
  if (!old.refresh.empty()) {
    auto fresh = grant(
        "grant_type=refresh_token" + client + "&refresh_token=" + page::QueryEscape(old.refresh),
        stop);
    // Only a refusal leads on to the password. A timeout or an unreachable service is returned as
    // it is, since the refresh token may still be good.
    if (fresh || fresh.error().Kind != ErrorKind::Refused) return fresh;
    // The refresh token lapsed too: the password makes a new pair.
  }
  return grant("grant_type=password" + client +
                   "&username=" + page::QueryEscape(account_.Username) +
                   "&password=" + page::QueryEscape(account_.Password),
               stop);
}

std::expected<net::Response, Error> Wallabag::call(const std::string& method,
                                                   const std::string& path, const std::string& form,
                                                   std::stop_token stop) {
  Tokens tokens;
  {
    // Works on a copy so that the mutex is not held during network requests.
    std::lock_guard lock(mu_);
    tokens = tokens_;
  }
  bool renewed = false;
  // Tokens start out empty, so the first call always authorizes.
  if (tokens.access.empty() || Clock::now() >= tokens.expires) {
    auto fresh = authorize(tokens, stop);
    if (!fresh) return std::unexpected(fresh.error());
    tokens = *fresh;
    renewed = true;
  }
  for (;;) {
    net::Request req;
    req.URL = api::Join(account_.URL, path);
    req.Method = method;
    req.Body = form;
    req.Headers = {{"Authorization", "Bearer " + tokens.access}, {"Accept", "application/json"}};
    if (method != "GET")
      req.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    auto res = api::Call(client_, std::move(req), stop);
    // Setting renewed limits the loop to two requests: a token that was just granted is not
    // replaced again, even if it is refused.
    if (res || res.error().Kind != ErrorKind::Refused || renewed) {
      // New tokens are stored whatever the request's outcome, so a timeout here does not cost the
      // next call another grant. When authorize itself fails, the stored tokens stay as they were.
      if (renewed) {
        std::lock_guard lock(mu_);
        tokens_ = tokens;
      }
      if (!res && res.error().Kind == ErrorKind::Refused) {
        res.error().Message += ": the service refused the account";
      }
      return res;
    }
    // Refused with the token kept: it may have been revoked or have lapsed
    // early. One fresh token, one more try.
    auto fresh = authorize(tokens, stop);
    if (!fresh) return std::unexpected(fresh.error());
    tokens = *fresh;
    renewed = true;
  }
}

// All or nothing: an error on a later page discards the entries already gathered.
std::expected<std::vector<Entry>, Error> Wallabag::Unread(int64_t since, std::stop_token stop) {
  std::vector<Entry> out;
  // The count starts at 1 and is corrected by each answer: if page 1 reports 3 pages, pages 2 and
  // 3 follow. An answer without a count leaves the last one in force.
  for (int page = 1, pages = 1; page <= pages && page <= kMaxPages; ++page) {
    std::string path = "/api/entries.json?archive=0&sort=updated&order=asc&detail=full&perPage=" +
                       std::to_string(kPageSize) + "&page=" + std::to_string(page);
    if (since > 0) path += "&since=" + std::to_string(since);
    auto res = call("GET", path, "", stop);
    if (!res) return std::unexpected(res.error());
    auto body = api::Json(*res);
    if (!body) return std::unexpected(body.error());
    if (auto p = body->find("pages"); p != body->end() && p->is_number_integer()) {
      // Clamped before narrowing, so the value fits an int and the loop stays bounded.
      pages = static_cast<int>(std::clamp<int64_t>(p->get<int64_t>(), 1, kMaxPages));
    }
    const json* items = nullptr;
    if (auto emb = body->find("_embedded"); emb != body->end() && emb->is_object()) {
      if (auto it = emb->find("items"); it != emb->end() && it->is_array()) items = &*it;
    }
    // A missing list is an error, so the caller cannot mistake it for having nothing unread. An
    // empty list is accepted.
    if (items == nullptr) {
      return std::unexpected(Error{ErrorKind::NotJson, res->Status, net::ErrorKind::Other,
                                   "GET /api/entries.json: no list of entries in the answer"});
    }
    for (const auto& item : *items) {
      // Unusable entries are skipped silently, and the archived flag is checked here as well as in
      // the query.
      if (auto e = WallabagEntry(item); e && !e->Archived) out.push_back(std::move(*e));
    }
  }
  return out;
}

std::expected<std::string, Error> Wallabag::Article(const Entry& entry, std::stop_token stop) {
  std::string content = entry.Content;
  // Content that came with the list saves a request. Content of whitespace alone is not fetched
  // again and ends as NoContent below.
  if (content.empty()) {
    if (!api::SafeId(entry.Id)) {
      return std::unexpected(Error{ErrorKind::Rejected, 0, net::ErrorKind::Other, "bad entry id"});
    }
    auto res = call("GET", "/api/entries/" + entry.Id + ".json", "", stop);
    if (!res) return std::unexpected(res.error());
    auto body = api::Json(*res);
    if (!body) return std::unexpected(body.error());
    content = api::Text(*body, "content");
  }
  if (content.find_first_not_of(" \t\r\n") == std::string::npos) {
    return std::unexpected(Error{ErrorKind::NoContent, 0, net::ErrorKind::Other,
                                 "entry " + entry.Id + " has no content"});
  }
  return content;
}

std::expected<void, Error> Wallabag::Archive(const std::string& id, std::stop_token stop) {
  if (!api::SafeId(id)) {
    return std::unexpected(Error{ErrorKind::Rejected, 0, net::ErrorKind::Other, "bad entry id"});
  }
  auto res = call("PATCH", "/api/entries/" + id + ".json", "archive=1", stop);
  if (!res) return std::unexpected(res.error());
  // A login page in the API's place (a proxy in front of the service) is
  // no change made: the action must stay queued.
  if (auto body = api::Json(*res); !body) return std::unexpected(body.error());
  return {};
}

std::expected<void, Error> Wallabag::Progress(const std::string& id, int percent,
                                              std::stop_token stop) {
  // At 99 percent this succeeds without a request; at 100 the entry is archived.
  if (percent < 100) return {};
  return Archive(id, stop);
}

std::expected<std::string, Error> Wallabag::Add(const std::string& url, const std::string& title,
                                                const std::vector<std::string>& tags,
                                                std::stop_token stop) {
  std::string form = "url=" + page::QueryEscape(url);
  if (!title.empty()) form += "&title=" + page::QueryEscape(title);
  std::string joined;
  // Tags "a" and "b" become "a,b", which is then escaped as a single form value.
  for (const auto& t : tags) joined += (joined.empty() ? "" : ",") + t;
  if (!joined.empty()) form += "&tags=" + page::QueryEscape(joined);
  auto res = call("POST", "/api/entries.json", form, stop);
  if (!res) return std::unexpected(res.error());
  auto body = api::Json(*res);
  if (!body) return std::unexpected(body.error());
  std::string id = api::Text(*body, "id");
  // The id is this method's result, so an answer without one is a failure even though the request
  // itself succeeded.
  if (id.empty()) {
    return std::unexpected(Error{ErrorKind::NotJson, res->Status, net::ErrorKind::Other,
                                 "POST /api/entries.json: no id in the answer"});
  }
  return id;
}

}  // namespace inbox
