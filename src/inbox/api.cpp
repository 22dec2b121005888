#include "inbox/api.h"

#include <cctype>
#include <ctime>

#include "feed/date.h"

namespace inbox::api {
namespace {

Error networkError(const net::Error& e) {
  Error out;
  out.Kind = e.Kind == net::ErrorKind::Cancelled ? ErrorKind::Cancelled : ErrorKind::Network;
  out.Net = e.Kind;
  out.Message = e.Message;
  return out;
}

}  // namespace

std::expected<net::Response, Error> Call(const net::Client& client, net::Request request,
                                         std::stop_token stop) {
  // One byte more than allowed tells an answer at the limit from a larger one.
  request.MaxBody = kMaxAnswer + 1;
  // The account's token or password is in the request: never sent on to
  // another address.
  request.NoRedirects = true;
  const std::string what = request.Method + " " + request.URL.substr(0, request.URL.find('?'));
  auto res = client.Send(request, stop);
  if (!res) return std::unexpected(networkError(res.error()));
  const int status = res->Status;
  auto failed = [&](ErrorKind kind, const std::string& why) {
    return std::unexpected(Error{kind, status, net::ErrorKind::Other, what + ": " + why});
  };
  if (status == 401 || status == 403) return failed(ErrorKind::Refused, std::to_string(status));
  if (status >= 500) return failed(ErrorKind::Server, std::to_string(status));
  if (status >= 400) return failed(ErrorKind::Rejected, std::to_string(status));
  if (status >= 300) {
    // Most often http sent on to https: the address in services.txt is to
    // be the final one. Kept for another try meanwhile, like a web page.
    return failed(ErrorKind::NotJson, "sent on to another address (" + std::to_string(status) +
                                          "): write the final address in services.txt");
  }
  if (res->Body.size() > kMaxAnswer) {
    return failed(ErrorKind::TooLarge, "answer over " + std::to_string(kMaxAnswer >> 20) + " MiB");
  }
  return std::move(*res);
}

std::expected<nlohmann::json, Error> Json(const net::Response& response) {
  auto notJson = [&](const std::string& why) {
    return std::unexpected(Error{ErrorKind::NotJson, response.Status, net::ErrorKind::Other,
                                 response.URL.substr(0, response.URL.find('?')) + ": " + why});
  };
  std::string type = response.ContentType.substr(0, response.ContentType.find(';'));
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  if (type.find("html") != std::string::npos) return notJson("a web page instead of JSON");
  // The parser is iterative: deep nesting cannot exhaust the stack.
  nlohmann::json value = nlohmann::json::parse(response.Body, nullptr, false);
  if (value.is_discarded()) return notJson("the answer is not JSON");
  return value;
}

std::string Join(std::string_view base, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

int64_t ParseTime(std::string_view s) {
  return feed::ParseDate(s).value_or(0);
}

std::string FormatTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

bool SafeId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

std::string Text(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  return {};
}

}  // namespace inbox::api
