#include "inbox/api.h"

#include <cctype>
#include <cstdio>
#include <ctime>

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
  int y, mo, d, h, mi, sec;
  int used = 0;
  std::string text(s.substr(0, 64));
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) !=
          6 ||
      mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60 || y < 1970) {
    return 0;
  }
  std::string_view rest = std::string_view(text).substr(static_cast<size_t>(used));
  if (rest.starts_with('.')) {
    size_t digits = 1;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
    rest.remove_prefix(digits);
  }
  int offset = 0;
  if (rest.size() >= 5 && (rest[0] == '+' || rest[0] == '-')) {
    std::string_view z = rest.substr(1);
    std::string digits;
    for (char c : z) {
      if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
    }
    if (digits.size() >= 4) {
      offset = ((digits[0] - '0') * 10 + (digits[1] - '0')) * 3600 +
               ((digits[2] - '0') * 10 + (digits[3] - '0')) * 60;
      if (rest[0] == '-') offset = -offset;
    }
  }
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  return static_cast<int64_t>(::timegm(&tm)) - offset;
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
