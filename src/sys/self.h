// Where the running program lies: the folder its data files are shipped
// in beside it (fonts, hyphenation patterns).
#pragma once

#include <filesystem>
#include <system_error>

namespace sys {

// The folder of the running program, or empty when it cannot be told.
inline std::filesystem::path ProgramDir() {
  std::error_code err;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", err);
  return err ? std::filesystem::path() : self.parent_path();
}

}  // namespace sys
