/*
 * Posts the saved highlights as one Markdown text to the address made from the configured renderer
 * line. The text is made before the task starts, so the background work holds its own copy and its
 * share of the client, and does not touch the store.
 */
#include "app/highlights_send.h"

#include "app/stores/stores.h"
#include "net/client.h"
#include "page/url.h"

namespace app {

namespace {

constexpr size_t kMostSent = 4 << 20;  // the renderer takes no larger body

}  // namespace

std::string highlightsAddress(std::string_view renderer) {
  const auto u = page::Url::Parse(renderer);
  if (!u || !u->IsHttp() || u->HostPort().empty()) return {};
  std::string out =
      std::string(u->Scheme()) + "://" + std::string(u->HostPort()) + "/highlights.md";
  if (auto token = u->QueryValue("token")) out += "?token=" + page::QueryEscape(*token);
  return out;
}

void SendHighlights(Host& host, std::stop_token ctx) {
  const Config& cfg = host.Cfg();
  const std::string to = highlightsAddress(cfg.Renderer);
  const HighlightStore& store = host.Store().highlights;
  if (to.empty() || !cfg.Client || store.All().empty()) return;
  std::string md = page::highlightsMarkdown(store.All());
  if (md.size() > kMostSent) return;
  (void)host.Go(ctx, [client = cfg.Client, to, md = std::move(md)](const Task& t) {
    net::Request req;
    req.URL = to;
    req.Method = "POST";
    req.Body = md;
    req.Headers = {{"Content-Type", "text/markdown; charset=utf-8"}};
    req.SecretQuery = true;  // the token
    req.MaxBody = 4096;
    (void)client->Send(req, t.Token());
  });
}

}  // namespace app
