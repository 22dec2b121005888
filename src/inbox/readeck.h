// Readeck's API: a bearer token made in the service's settings, bookmarks
// in pages with their articles as HTML, how far each was read, archiving,
// adding.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "inbox/service.h"

namespace inbox {

struct ReadeckAccount {
  std::string URL;    // the service's address, "https://readeck.example"
  std::string Token;  // an API token of the account
};

class Readeck final : public Service {
 public:
  // client outlives this.
  Readeck(ReadeckAccount account, const net::Client& client)
      : account_(std::move(account)), client_(client) {}

  std::expected<std::vector<Entry>, Error> Unread(int64_t since, std::stop_token stop) override;
  std::expected<std::string, Error> Article(const Entry& entry, std::stop_token stop) override;
  std::expected<void, Error> Archive(const std::string& id, std::stop_token stop) override;
  // read_progress, and at 100 archived as well.
  std::expected<void, Error> Progress(const std::string& id, int percent,
                                      std::stop_token stop) override;
  std::expected<std::string, Error> Add(const std::string& url, const std::string& title,
                                        const std::vector<std::string>& tags,
                                        std::stop_token stop) override;

 private:
  std::expected<net::Response, Error> call(const std::string& method, const std::string& path,
                                           const std::string& json, const char* accept,
                                           std::stop_token stop);
  std::expected<void, Error> patch(const std::string& id, const nlohmann::json& change,
                                   std::stop_token stop);

  ReadeckAccount account_;
  const net::Client& client_;
};

// One of Readeck's bookmarks as the reader keeps it; nothing when it has no
// id or no address. Content stays empty: the article is asked for apart.
std::optional<Entry> ReadeckEntry(const nlohmann::json& item);

}  // namespace inbox
