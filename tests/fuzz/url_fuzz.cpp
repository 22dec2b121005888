// Address parsing and resolution: a base address, a line feed, a reference.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "page/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string_view base = in.substr(0, nl),
                   ref = nl == std::string_view::npos ? "" : in.substr(nl + 1);
  auto u = page::Url::Parse(base);
  (void)page::PercentDecode(ref);
  (void)page::FormValue(ref, "q");
  if (!u) return 0;
  (void)u->Host();
  (void)u->Path();
  (void)u->QueryValue("url");
  if (auto r = u->Resolve(ref)) {
    // What resolution gives is an address again.
    if (!page::Url::Parse(r->Text())) __builtin_trap();
  }
  return 0;
}
