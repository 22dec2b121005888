/*
 * Maps the Service calls onto Readeck's HTTP API. Requests pass through call, which adds the token
 * and leaves the judging of the status to api::Call; Archive and Progress share patch, which also
 * demands a JSON answer. Bookmarks become entries in ReadeckEntry, and Unread gathers them page by
 * page. The kind of error matters as much as the failure: the action queue keeps or drops an
 * action by it.
 */
#include "inbox/readeck.h"

#include <algorithm>

#include "inbox/api.h"

namespace inbox {
namespace {

using nlohmann::json;

Error badId() {
  // Rejected is a kind that Retry declines, so a queued action with such an id is dropped and does
  // not block the later ones. Status 0 shows that no request was made.
  return Error{ErrorKind::Rejected, 0, net::ErrorKind::Other, "bad bookmark id"};
}

}  // namespace

std::optional<Entry> ReadeckEntry(const json& item) {
  if (!item.is_object()) return std::nullopt;
  Entry e;
  e.Id = api::Text(item, "id");
  e.URL = api::Text(item, "url");
  // The id is later put into request paths, so an entry whose id could not be used there is left
  // out from the start.
  if (!api::SafeId(e.Id) || e.URL.empty()) return std::nullopt;
  e.Title = api::Text(item, "title");
  if (auto a = item.find("is_archived"); a != item.end() && a->is_boolean()) e.Archived = *a;
  if (auto p = item.find("read_progress"); p != item.end() && p->is_number()) {
    // Clamped as a double first, because converting one outside int's range is undefined. The cast
    // drops the fraction: 99.9 becomes 99, so an entry shows 100 only when the service says at
    // least that.
    e.Progress = static_cast<int>(std::clamp(p->get<double>(), 0.0, 100.0));
  }
  if (auto labels = item.find("labels"); labels != item.end() && labels->is_array()) {
    for (const auto& l : *labels) {
      if (l.is_string() && !l.get<std::string>().empty()) e.Tags.push_back(l);
    }
  }
  e.Updated = api::ParseTime(api::Text(item, "updated"));
  return e;
}

std::expected<net::Response, Error> Readeck::call(const std::string& method,
                                                  const std::string& path, const std::string& body,
                                                  const char* accept, std::stop_token stop) {
  net::Request req;
  req.URL = api::Join(account_.URL, path);
  req.Method = method;
  req.Body = body;
  req.Headers = {{"Authorization", "Bearer " + account_.Token}, {"Accept", accept}};
  // Only requests with a body declare its type; the GETs here pass an empty one.
  if (!body.empty()) req.Headers.emplace_back("Content-Type", "application/json");
  auto res = api::Call(client_, std::move(req), stop);
  // The token is made by hand in the service's settings: nothing renews it.
  if (!res && res.error().Kind == ErrorKind::Refused) {
    res.error().Message += ": the service refused the account";
  }
  return res;
}

std::expected<std::vector<Entry>, Error> Readeck::Unread(int64_t since, std::stop_token stop) {
  std::vector<Entry> out;
  // Offsets go 0, 50, 100 and so on. The cap of 40 pages ends the loop after 2000 bookmarks even
  // if full pages keep coming.
  for (int page = 0; page < kMaxPages; ++page) {
    std::string path =
        "/api/bookmarks?is_archived=false&read_status=unread&read_status=reading"
        "&sort=created&limit=" +
        std::to_string(kPageSize) + "&offset=" + std::to_string(page * kPageSize);
    if (since > 0) path += "&updated_since=" + api::FormatTime(since);
    auto res = call("GET", path, "", "application/json", stop);
    // One failed page fails the whole call, so a caller never takes a partial list for a complete
    // one.
    if (!res) return std::unexpected(res.error());
    auto list = api::Json(*res);
    if (!list) return std::unexpected(list.error());
    if (!list->is_array()) {
      return std::unexpected(Error{ErrorKind::NotJson, res->Status, net::ErrorKind::Other,
                                   "GET /api/bookmarks: the answer is not a list"});
    }
    for (const auto& item : *list) {
      if (auto e = ReadeckEntry(item); e && !e->Archived) out.push_back(std::move(*e));
    }
    // The raw list is counted, not the entries kept from it: a full page with some items passed
    // over must not end the paging. With exactly 50 bookmarks, a second, empty page is what ends
    // it.
    if (list->size() < static_cast<size_t>(kPageSize)) break;
  }
  return out;
}

std::expected<std::string, Error> Readeck::Article(const Entry& entry, std::stop_token stop) {
  if (!api::SafeId(entry.Id)) return std::unexpected(badId());
  auto res = call("GET", "/api/bookmarks/" + entry.Id + "/article", "", "text/html", stop);
  if (!res) {
    // A bookmark whose page could not be saved has no article.
    if (res.error().Status == 404) res.error().Kind = ErrorKind::NoContent;
    return std::unexpected(res.error());
  }
  // An answer of nothing but white space counts as no article, the same NoContent as a 404, so
  // callers have one case to handle.
  if (res->Body.find_first_not_of(" \t\r\n") == std::string::npos) {
    return std::unexpected(Error{ErrorKind::NoContent, res->Status, net::ErrorKind::Other,
                                 "bookmark " + entry.Id + " has no article"});
  }
  return std::move(res->Body);
}

std::expected<void, Error> Readeck::patch(const std::string& id, const json& change,
                                          std::stop_token stop) {
  // The id becomes part of the path: a "/" or "?" in it would point the request at something else.
  if (!api::SafeId(id)) return std::unexpected(badId());
  auto res = call("PATCH", "/api/bookmarks/" + id, change.dump(), "application/json", stop);
  if (!res) return std::unexpected(res.error());
  // A login page in the API's place (a proxy in front of the service) is
  // no change made: the action must stay queued.
  if (auto body = api::Json(*res); !body) return std::unexpected(body.error());
  return {};
}

std::expected<void, Error> Readeck::Archive(const std::string& id, std::stop_token stop) {
  return patch(id, {{"is_archived", true}}, stop);
}

std::expected<void, Error> Readeck::Progress(const std::string& id, int percent,
                                             std::stop_token stop) {
  percent = std::clamp(percent, 0, 100);
  json change = {{"read_progress", percent}};
  // Both fields travel in one request, so an entry cannot end up fully read but unarchived because
  // a second call failed.
  if (percent == 100) change["is_archived"] = true;
  return patch(id, change, stop);
}

std::expected<std::string, Error> Readeck::Add(const std::string& url, const std::string& title,
                                               const std::vector<std::string>& tags,
                                               std::stop_token stop) {
  json body = {{"url", url}};
  if (!title.empty()) body["title"] = title;
  if (!tags.empty()) body["labels"] = tags;
  auto res =
      call("POST", "/api/bookmarks", body.dump(-1, ' ', false, json::error_handler_t::replace),
           "application/json", stop);
  if (!res) return std::unexpected(res.error());
  // 202: the page is fetched by the service later; the new id is in a header.
  std::string id = res->Header("bookmark-id");
  if (id.empty()) {
    std::string location = res->Header("location");
    // The last path segment: "/api/bookmarks/abc" gives "abc". Without a slash, rfind returns npos
    // and adding 1 wraps to 0, so the whole text is taken; an empty header stays empty and fails
    // the check below.
    id = location.substr(location.rfind('/') + 1);
  }
  if (!api::SafeId(id)) {
    return std::unexpected(Error{ErrorKind::NotJson, res->Status, net::ErrorKind::Other,
                                 "POST /api/bookmarks: no id in the answer"});
  }
  return id;
}

}  // namespace inbox
