// The qtfb wire format, shared by the client and the tablet simulator that
// plays the server: message types and sizes, little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qtfb::wire {

inline constexpr size_t kMessageSize = 24;  // every message from the client
inline constexpr size_t kReceiveSize = 32;  // the buffer for a message from the server

enum : uint8_t {
  kInit = 0,
  kUpdate = 1,
  kTerminate = 3,
  kInput = 4,
  kRefreshMode = 5,
  kDeepRefresh = 6,
  kRotate7 = 7,
  kRotate8 = 8,
};

// An input event that only the tablet simulator sends: a key typed on the
// computer. Its X is the character's Unicode code point, or one of the
// codes below for the keys that edit.
inline constexpr int32_t kInputKey = 64;
inline constexpr int32_t kKeyBackspace = 8, kKeyEnter = 13, kKeyEscape = 27;
inline constexpr int32_t kKeyLeft = 0x110000, kKeyRight = 0x110001;  // past Unicode

inline uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(U32(p));
}
inline uint64_t U64(const uint8_t* p) {
  return uint64_t{U32(p)} | uint64_t{U32(p + 4)} << 32;
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace qtfb::wire
