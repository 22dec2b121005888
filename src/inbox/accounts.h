// The read-later accounts in "services.txt" in the state folder: the file's
// one reader and writer. It holds passwords and tokens, so it is written
// readable by its owner alone, made so when found otherwise, and nothing
// here ever prints a secret: diagnostics go through Redacted.
//
//   # wallabag: the API client made under "API clients management"
//   [wallabag]
//   url = https://wallabag.example
//   client_id = 1_abc
//   client_secret = ...
//   username = me
//   password = ...
//
//   [readeck]
//   url = https://readeck.example
//   token = ...
//   add_saved = yes     # SAVE on a page adds it to this service too
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "inbox/readeck.h"
#include "inbox/wallabag.h"

namespace inbox {

inline constexpr const char* kServicesFile = "services.txt";
inline constexpr size_t kMaxServicesFile = 64 * 1024;

enum class Kind { Wallabag, Readeck };

struct Account {
  Kind Type = Kind::Wallabag;
  std::string URL;
  std::string ClientId, ClientSecret, Username, Password;  // Wallabag
  std::string Token;                                       // Readeck
  bool AddSaved = false;  // a page bookmarked on the tablet is added to the service too
  bool operator==(const Account&) const = default;

  // The service's name as the reader shows it, and its tag on the home screen.
  [[nodiscard]] std::string Name() const;
  [[nodiscard]] WallabagAccount AsWallabag() const;
  [[nodiscard]] ReadeckAccount AsReadeck() const;
};

// The account for diagnostics: the service and its address (without a
// user or password written in it), the user name, and which secrets are
// set; never their values.
std::string Redacted(const Account& a);

struct Accounts {
  std::vector<Account> List;
  // Lines that could not be taken, said without their values ("line 4:
  // unknown key 'pasword'"), and warnings (a password sent over http).
  std::vector<std::string> Problems;
};

enum class StoreFailure {
  Unreadable,  // there but not readable (permissions, I/O), or larger than a services file is
  Unwritable,
};
struct StoreError {
  StoreFailure Kind;
  int Errno = 0;
  std::string Message;  // names the file, never its content
};

class AccountStore {
 public:
  explicit AccountStore(std::string path) : path_(std::move(path)) {}

  // The accounts; none when the file is missing. A file others may read is
  // made the owner's alone first (a warning among the problems when that
  // fails).
  std::expected<Accounts, StoreError> Load() const;
  // Writes the accounts whole (mode 0600 from the first byte).
  std::expected<void, StoreError> Save(const std::vector<Account>& accounts) const;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file's text for these accounts, and the accounts of a file's text.
std::string FormatAccounts(const std::vector<Account>& accounts);
Accounts ParseAccounts(std::string_view text);

}  // namespace inbox
