// The token that guards the service: made from the system's secure random
// source, kept in a file of the owner's alone, compared in constant time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace renderer {

inline constexpr std::string_view kTokenFile = ".reader-renderer-token";
inline constexpr size_t kMinTokenLength = 16;
// The token kept in file (trimmed, when 16 characters or longer), or a fresh
// one, which is then written to file with mode 0600 (a failed write is
// ignored: the fresh token is used all the same).
std::string LoadToken(const std::filesystem::path& file);
// 24 lowercase hex digits from 12 bytes of the system's secure random source.
std::string MakeToken();
// The token file: in the home directory, or the working directory without one.
std::filesystem::path TokenPath();

// Equal length and equal bytes; the time taken does not depend on where the
// first difference lies.
bool TokenEquals(std::string_view got, std::string_view want);

}  // namespace renderer
