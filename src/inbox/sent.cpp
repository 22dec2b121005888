/*
 * Fetches the list of pages waiting at the renderer and later tells it which ones were taken. The
 * two steps are separate so that the caller can store the pages in between: confirming first could
 * lose them, as the renderer then lets them go. Both build their address from the user's renderer
 * line and send it through api::Call.
 */
#include "inbox/sent.h"

#include <nlohmann/json.hpp>

#include "inbox/api.h"

namespace inbox {
namespace {

using nlohmann::json;

bool webAddress(std::string_view url) {
  // The schemes are matched in lower case only, and an address with white space in it is refused.
  return (url.starts_with("http://") || url.starts_with("https://")) && url.size() > 8 &&
         url.find_first_of(" \t\r\n") == std::string_view::npos;
}

net::Request request(const std::string& renderer, std::string_view path) {
  net::Request req;
  req.URL = RendererPath(renderer, path);
  req.SecretQuery = true;  // the renderer's token
  req.Headers = {{"Accept", "application/json"}};
  return req;
}

}  // namespace

std::string RendererPath(std::string_view renderer, std::string_view path) {
  const size_t scheme = renderer.find("://");
  const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  // The host ends at the first "/", "?" or "#". With the path "/sent", "h/x?k=v#f" becomes
  // "h/sent?k=v".
  const size_t end = renderer.find_first_of("/?#", hostStart);
  std::string out(renderer.substr(0, end));
  out += path;
  if (end != std::string_view::npos) {
    if (const size_t q = renderer.find('?', end); q != std::string_view::npos) {
      // The fragment is left off. Without a "#", the count comes from npos and is huge, and substr
      // cuts it to what remains.
      out += renderer.substr(q, renderer.find('#', q) - q);
    }
  }
  return out;
}

std::expected<std::vector<SentPage>, Error> TakeSent(const net::Client& client,
                                                     const std::string& renderer,
                                                     std::stop_token stop) {
  auto res = api::Call(client, request(renderer, "/sent"), stop);
  if (!res) return std::unexpected(res.error());
  auto body = api::Json(*res);
  if (!body) return std::unexpected(body.error());
  const auto list = body->is_object() ? body->find("entries") : body->end();
  if (!body->is_object() || list == body->end() || !list->is_array()) {
    return std::unexpected(Error{ErrorKind::NotJson, res->Status, net::ErrorKind::Other,
                                 "GET /sent: no list of pages in the answer"});
  }
  std::vector<SentPage> out;
  for (const json& item : *list) {
    SentPage p{api::Text(item, "id"), api::Text(item, "url"), api::Text(item, "title")};
    if (!api::SafeId(p.Id) || !webAddress(p.URL)) continue;
    out.push_back(std::move(p));
  }
  return out;
}

std::expected<void, Error> ConfirmSent(const net::Client& client, const std::string& renderer,
                                       const std::vector<std::string>& ids, std::stop_token stop) {
  // Nothing to confirm is a success without a request.
  if (ids.empty()) return {};
  net::Request req = request(renderer, "/sent/confirm");
  req.Method = "POST";
  req.Body = json{{"ids", ids}}.dump();
  req.Headers.emplace_back("Content-Type", "application/json");
  auto res = api::Call(client, std::move(req), stop);
  if (!res) return std::unexpected(res.error());
  // A web page with status 200 is no confirmation, so it is returned as an error.
  if (auto body = api::Json(*res); !body) return std::unexpected(body.error());
  return {};
}

}  // namespace inbox
