// What the two services' clients share: one call to an API, its answer
// judged (status, size, JSON), and the few formats they both read.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>

#include "inbox/service.h"
#include "net/client.h"

namespace inbox::api {

// The request made, its answer judged: a network failure, 401 and 403
// (Refused), 5xx (Server), another status of 400 or more (Rejected), a
// redirect (NotJson: never followed, the request carries the account's
// secret), an answer over kMaxAnswer (TooLarge). The answer as it came
// otherwise.
std::expected<net::Response, Error> Call(const net::Client& client, net::Request request,
                                         std::stop_token stop);

// The answer's body as JSON: NotJson when it is not JSON (a web page: the
// address is not the service's, or a proxy answered).
std::expected<nlohmann::json, Error> Json(const net::Response& response);

// A service's address without its trailing slashes, joined to a path.
std::string Join(std::string_view base, std::string_view path);

// Seconds since 1970 of the services' RFC 3339 times, 0 when it is not one.
int64_t ParseTime(std::string_view s);
// A time as UTC in RFC 3339, "2024-05-01T08:00:00Z".
std::string FormatTime(int64_t seconds);

// Whether an id may go into a path: letters, digits, "-" and "_", at most
// 64 of them. The services' ids are never anything else; anything else is
// not sent.
bool SafeId(std::string_view id);

// A JSON field as text: a string as it is, a number written out, else "".
std::string Text(const nlohmann::json& object, std::string_view key);

}  // namespace inbox::api
