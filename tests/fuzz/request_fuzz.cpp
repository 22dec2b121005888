// The desktop renderer's reading of a request: the head, the query
// parameters, the address check and the token comparison.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/renderer/service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view head(reinterpret_cast<const char*>(data), size);
  auto req = renderer::ParseHead(head);
  if (!req) return 0;
  std::string url = renderer::QueryParam(req->target, "url");
  (void)renderer::IsWebAddress(url);
  (void)renderer::TokenEquals(renderer::QueryParam(req->target, "token"),
                              "0123456789abcdef01234567");
  return 0;
}
