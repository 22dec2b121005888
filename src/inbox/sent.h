// The pages sent to the tablet from a computer or a phone, waiting in the
// queue of the user's renderer: taken with its token, then confirmed, after
// which the renderer drops them.
#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "inbox/service.h"
#include "net/client.h"

namespace inbox {

struct SentPage {
  std::string Id;  // the renderer's, which the confirmation names
  std::string URL;
  std::string Title;
  bool operator==(const SentPage&) const = default;
};

// The address of one of the renderer's paths for its address line
// ("http://192.168.1.20:8723/?token=..."): the same scheme, host and query
// (the token), the path replaced.
std::string RendererPath(std::string_view renderer, std::string_view path);

// The pages waiting, oldest first; those without an id or an http(s)
// address are passed over.
std::expected<std::vector<SentPage>, Error> TakeSent(const net::Client& client,
                                                     const std::string& renderer,
                                                     std::stop_token stop);
// Tells the renderer these pages are kept here: it drops them.
std::expected<void, Error> ConfirmSent(const net::Client& client, const std::string& renderer,
                                       const std::vector<std::string>& ids, std::stop_token stop);

}  // namespace inbox
