// Keys typed on the simulator's computer, as the on-screen keyboard's values.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cmd/reader/loop.h"
#include "qtfb/wire.h"
#include "ui/keys.h"

namespace {

TEST(KeyValue, CharactersAndEditingKeys) {
  using namespace qtfb::wire;
  struct Case {
    int32_t code;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {'a', "a"},
      {'/', "/"},
      {' ', " "},
      {0xE9, "\xC3\xA9"},             // é
      {0x20AC, "\xE2\x82\xAC"},       // €
      {0x1F600, "\xF0\x9F\x98\x80"},  // beyond the basic plane
      {kKeyBackspace, std::string(1, ui::KeyDelete)},
      {kKeyEnter, std::string(1, ui::KeySubmit)},
      {kKeyEscape, std::string(1, ui::KeyCancel)},
      {kKeyLeft, std::string(1, ui::KeyLeft)},
      {kKeyRight, std::string(1, ui::KeyRight)},
      {'\t', std::nullopt},  // a control character
      {0x7F, std::nullopt},
      {0x85, std::nullopt},
      {0xD800, std::nullopt},    // a surrogate
      {0x110002, std::nullopt},  // beyond Unicode
      {-1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(reader::KeyValue(c.code), c.value) << c.code;
}

}  // namespace
