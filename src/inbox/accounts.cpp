/*
 * Turns the text of services.txt into accounts and back, and loads and saves that file. Load opens
 * it, tightens its mode, reads it up to a size limit and hands the text to ParseAccounts; Save
 * refuses values that hold line breaks and writes what FormatAccounts returns. Formatter and
 * parser share one grammar, so a key added to one must be added to the other. What a person may
 * see, Redacted's line and the Problems list, gives addresses through shownAddress and leaves
 * secrets out.
 */
#include "inbox/accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "page/text.h"
#include "sys/fd.h"
#include "sys/whole.h"

namespace inbox {
namespace {

// The address without a user or password written into it.
std::string shownAddress(const std::string& url) {
  // After the scheme, "me:pw@host/a?k=v" becomes "…@host/a": the user part is replaced, and the
  // query and fragment, which may carry a token, are dropped.
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url.size() > 80 ? url.substr(0, 80) + "…" : url;
  size_t hostStart = scheme + 3;
  size_t end = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, end == std::string::npos ? end : end - hostStart);
  // The last "@" is the one that counts, so a password that itself holds an "@" is hidden whole.
  if (size_t at = authority.rfind('@'); at != std::string::npos) {
    authority = "…@" + authority.substr(at + 1);
  }
  return url.substr(0, hostStart) + authority +
         (end == std::string::npos ? "" : url.substr(end, url.find_first_of("?#", end) - end));
}

bool webAddress(std::string_view url) {
  std::string lower = page::Lower(url.substr(0, 8));
  return (lower.starts_with("http://") || lower.starts_with("https://")) &&
         url.find_first_of(" \t\r\n") == std::string_view::npos && url.size() > 8;
}

}  // namespace

std::string Account::Name() const {
  return Type == Kind::Wallabag ? "Wallabag" : "Readeck";
}

// The values go over by position, so their order here must follow WallabagAccount's. Type is not
// checked; that is left to the caller.
WallabagAccount Account::AsWallabag() const {
  return {URL, ClientId, ClientSecret, Username, Password};
}

ReadeckAccount Account::AsReadeck() const {
  return {URL, Token};
}

std::string Redacted(const Account& a) {
  auto set = [](const std::string& s) { return s.empty() ? "(not set)" : "(set)"; };
  std::string out = a.Name() + " " + shownAddress(a.URL);
  if (a.Type == Kind::Wallabag) {
    out += " user " + (a.Username.empty() ? std::string("(not set)") : a.Username) +
           ", client id " + set(a.ClientId) + ", client secret " + set(a.ClientSecret) +
           ", password " + set(a.Password);
  } else {
    out += std::string(", token ") + set(a.Token);
  }
  return out;
}

// The text is built from the list alone: comments, unknown keys and accounts that ParseAccounts
// left out are not in it.
std::string FormatAccounts(const std::vector<Account>& accounts) {
  std::string out =
      "# The read-later services Tolvane reads from. This file holds passwords and\n"
      "# tokens: it is kept readable by its owner only.\n";
  for (const Account& a : accounts) {
    out += "\n";
    if (a.Type == Kind::Wallabag) {
      out += "[wallabag]\nurl = " + a.URL + "\nclient_id = " + a.ClientId +
             "\nclient_secret = " + a.ClientSecret + "\nusername = " + a.Username +
             "\npassword = " + a.Password + "\n";
    } else {
      out += "[readeck]\nurl = " + a.URL + "\ntoken = " + a.Token + "\n";
    }
    // Written only when set, since an account read without the key has AddSaved false.
    if (a.AddSaved) out += "add_saved = yes\n";
  }
  return out;
}

Accounts ParseAccounts(std::string_view text) {
  Accounts out;
  Account* current = nullptr;
  int lineNo = 0;
  auto problem = [&](const std::string& what) {
    out.Problems.push_back("services.txt line " + std::to_string(lineNo) + ": " + what);
  };
  while (!text.empty()) {
    ++lineNo;
    size_t eol = text.find('\n');
    // On a last line without a newline eol is npos, and substr then takes all that is left.
    std::string_view line = page::Trim(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[') && line.ends_with(']')) {
      std::string section = page::Lower(page::Trim(line.substr(1, line.size() - 2)));
      if (section == "wallabag" || section == "readeck") {
        Account a;
        a.Type = section == "wallabag" ? Kind::Wallabag : Kind::Readeck;
        out.List.push_back(std::move(a));
        // push_back may move the whole vector, so the pointer is taken anew after each one; an
        // older pointer into the list must not be kept.
        current = &out.List.back();
      } else {
        // Keys under an unknown section must not land in the account before it; with no current
        // account each is reported instead.
        current = nullptr;
        problem("unknown service '" + section.substr(0, 40) + "'");
      }
      continue;
    }
    // The first "=" splits the line, so a value may hold more of them: "token = ab==" gives
    // "ab==".
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem("not a 'key = value' line");  // its text may be a secret: not shown
      continue;
    }
    std::string key = page::Lower(page::Trim(line.substr(0, eq)));
    std::string value(page::Trim(line.substr(eq + 1)));
    if (current == nullptr) {
      problem("'" + key.substr(0, 40) + "' outside a [wallabag] or [readeck] section");
      continue;
    }
    if (key == "add_saved") {
      const std::string v = page::Lower(value);
      if (v == "yes" || v == "true" || v == "1") {
        current->AddSaved = true;
      } else if (v == "no" || v == "false" || v == "0") {
        current->AddSaved = false;
      } else {
        problem("add_saved is yes or no");
      }
      continue;
    }
    // Stays null for a key that the account's kind does not have, so a token under [wallabag] is
    // reported as unknown. A key given twice keeps its last value.
    std::string* field = nullptr;
    if (key == "url") field = &current->URL;
    if (current->Type == Kind::Wallabag) {
      if (key == "client_id") field = &current->ClientId;
      if (key == "client_secret") field = &current->ClientSecret;
      if (key == "username") field = &current->Username;
      if (key == "password") field = &current->Password;
    } else if (key == "token") {
      field = &current->Token;
    }
    if (field == nullptr) {
      problem("unknown key '" + key.substr(0, 40) + "'");
      continue;
    }
    *field = std::move(value);
  }
  // Accounts that cannot work are said, and left out.
  std::vector<Account> usable;
  // Checked only now, as the keys of a section may come in any order. A Readeck account with
  // neither key set gives "Readeck needs an http or https url, a token in services.txt".
  for (Account& a : out.List) {
    std::string missing;
    if (!webAddress(a.URL)) missing = "an http or https url";
    if (a.Type == Kind::Wallabag && (a.ClientId.empty() || a.ClientSecret.empty() ||
                                     a.Username.empty() || a.Password.empty())) {
      missing += std::string(missing.empty() ? "" : ", ") +
                 "client_id, client_secret, username and password";
    }
    if (a.Type == Kind::Readeck && a.Token.empty()) {
      missing += std::string(missing.empty() ? "" : ", ") + "a token";
    }
    if (!missing.empty()) {
      out.Problems.push_back(a.Name() + " needs " + missing + " in services.txt");
      continue;
    }
    // Only a warning: the account is still kept. It has to come before the move below, which
    // empties the account's strings.
    if (page::Lower(a.URL.substr(0, 7)) == "http://") {
      out.Problems.push_back(
          a.Name() + " at " + shownAddress(a.URL) + " is reached over http: its " +
          (a.Type == Kind::Wallabag ? "password" : "token") + " crosses the network unencrypted");
    }
    usable.push_back(std::move(a));
  }
  out.List = std::move(usable);
  return out;
}

std::expected<Accounts, StoreError> AccountStore::Load() const {
  // O_NOFOLLOW makes the open fail when the path itself is a symbolic link, which is then reported
  // as Unreadable.
  sys::Fd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) {
    if (errno == ENOENT) return Accounts{};
    return std::unexpected(
        StoreError{StoreFailure::Unreadable, errno, path_ + ": " + std::strerror(errno)});
  }
  std::vector<std::string> warnings;
  struct stat st {};
  // 077 covers every group and other bit: mode 0644 leaves 044 and is tightened to 0600. Both
  // calls use the descriptor, so they act on the file that was opened even if the path now names
  // another.
  if (::fstat(fd.get(), &st) == 0 && (st.st_mode & 077) != 0) {
    if (::fchmod(fd.get(), 0600) == 0) {
      warnings.push_back(path_ + " was readable by others; it is now its owner's alone");
    } else {
      warnings.push_back(path_ +
                         " is readable by others and cannot be changed: " + std::strerror(errno));
    }
  }
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return std::unexpected(
          StoreError{StoreFailure::Unreadable, errno, path_ + ": " + std::strerror(errno)});
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Tested after each block, so memory stays bounded whatever the file's size: at most 64 KiB
    // plus one 8 KiB buffer. A file of exactly 64 KiB passes.
    if (text.size() > kMaxServicesFile) {
      return std::unexpected(
          StoreError{StoreFailure::Unreadable, EFBIG, path_ + ": larger than a services file is"});
    }
  }
  Accounts out = ParseAccounts(text);
  out.Problems.insert(out.Problems.begin(), warnings.begin(), warnings.end());
  return out;
}

std::expected<void, StoreError> AccountStore::Save(const std::vector<Account>& accounts) const {
  // All accounts are checked before anything is written, so a refusal leaves the file as it was.
  // Fields that the account's kind does not use are checked too.
  for (const Account& a : accounts) {
    // A line break in a value would make a line of its own when read back.
    for (const std::string* v :
         {&a.URL, &a.ClientId, &a.ClientSecret, &a.Username, &a.Password, &a.Token}) {
      if (v->find_first_of("\r\n") != std::string::npos) {
        return std::unexpected(
            StoreError{StoreFailure::Unwritable, EINVAL, path_ + ": a value holds a line break"});
      }
    }
  }
  if (auto w = sys::WriteWhole(path_, FormatAccounts(accounts), 0600); !w) {
    return std::unexpected(StoreError{StoreFailure::Unwritable, w.error().value(),
                                      path_ + ": " + w.error().message()});
  }
  return {};
}

}  // namespace inbox
