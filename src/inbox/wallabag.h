// Wallabag's API (version 2): an OAuth2 password grant for a bearer token,
// renewed by its refresh token, entries in pages with their articles, and
// archiving and adding.
#pragma once

#include <chrono>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "inbox/service.h"

namespace inbox {

struct WallabagAccount {
  std::string URL;                     // the service's address, "https://wallabag.example"
  std::string ClientId, ClientSecret;  // the API client made in the service's settings
  std::string Username, Password;
};

class Wallabag final : public Service {
 public:
  // client outlives this.
  Wallabag(WallabagAccount account, const net::Client& client)
      : account_(std::move(account)), client_(client) {}

  std::expected<std::vector<Entry>, Error> Unread(int64_t since, std::stop_token stop) override;
  std::expected<std::string, Error> Article(const Entry& entry, std::stop_token stop) override;
  std::expected<void, Error> Archive(const std::string& id, std::stop_token stop) override;
  // Wallabag keeps no progress: only an entry read to its end changes (archived).
  std::expected<void, Error> Progress(const std::string& id, int percent,
                                      std::stop_token stop) override;
  std::expected<std::string, Error> Add(const std::string& url, const std::string& title,
                                        const std::vector<std::string>& tags,
                                        std::stop_token stop) override;

 private:
  struct Tokens {
    std::string access, refresh;
    std::chrono::steady_clock::time_point expires{};
  };
  // A call with the bearer token, the token got or renewed first when
  // needed, and once more after a 401 with a fresh one.
  std::expected<net::Response, Error> call(const std::string& method, const std::string& path,
                                           const std::string& form, std::stop_token stop);
  // A token from the refresh token, or from the password when there is none
  // or it is refused.
  std::expected<Tokens, Error> authorize(const Tokens& old, std::stop_token stop);
  std::expected<Tokens, Error> grant(const std::string& form, std::stop_token stop);

  WallabagAccount account_;
  const net::Client& client_;
  std::mutex mu_;  // guards tokens_
  Tokens tokens_;
};

// One of Wallabag's entries as the reader keeps it; nothing when it has no
// id or no address.
std::optional<Entry> WallabagEntry(const nlohmann::json& item);

}  // namespace inbox
