// The accounts in services.txt: read, written 0600, and never shown with
// their secrets.
#include "inbox/accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/tool.h"

namespace inbox {
namespace {

namespace fs = std::filesystem;

fs::path tempDir(const std::string& tag) {
  return testing_support::ScratchDir("accounts-test-" + tag);
}

int modeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

Account wallabag() {
  Account a;
  a.Type = Kind::Wallabag;
  a.URL = "https://wallabag.example";
  a.ClientId = "1_client";
  a.ClientSecret = "SECRET-client";
  a.Username = "reader";
  a.Password = "SECRET-password";
  return a;
}

Account readeck() {
  Account a;
  a.Type = Kind::Readeck;
  a.URL = "https://readeck.example/";
  a.Token = "SECRET-token";
  return a;
}

TEST(Accounts, Parse) {
  Accounts got = ParseAccounts(
      "# mine\n"
      "[wallabag]\n"
      "url = https://wallabag.example\n"
      "client_id=1_client\n"
      "  client_secret =  SECRET-client  \n"
      "username = reader\n"
      "password = SECRET-password\n"
      "\n"
      "[Readeck]\r\n"
      "url = https://readeck.example/\r\n"
      "token = SECRET-token\r\n"
      "pasword = SECRET-typo\n"
      "SECRET-alone\n"
      "[pocket]\n"
      "token = SECRET-other\n"
      "[readeck]\n"
      "url = http://lan.example\n"
      "token = SECRET-lan\n"
      "[wallabag]\n"
      "url = ftp://x\n");
  ASSERT_EQ(got.List.size(), 3u);
  EXPECT_EQ(got.List[0], wallabag());
  EXPECT_EQ(got.List[1], readeck());
  EXPECT_EQ(got.List[2].URL, "http://lan.example");
  const std::vector<std::string> problems = {
      "services.txt line 12: unknown key 'pasword'",
      "services.txt line 13: not a 'key = value' line",
      "services.txt line 14: unknown service 'pocket'",
      "services.txt line 15: 'token' outside a [wallabag] or [readeck] section",
      "Readeck at http://lan.example is reached over http: its token crosses the network "
      "unencrypted",
      "Wallabag needs an http or https url, client_id, client_secret, username and password in "
      "services.txt",
  };
  EXPECT_EQ(got.Problems, problems);
  for (const auto& p : got.Problems) EXPECT_EQ(p.find("SECRET"), std::string::npos) << p;
}

TEST(Accounts, Redacted) {
  Account w = wallabag();
  w.URL = "https://me:SECRET-inline@wallabag.example/app?key=SECRET-query";
  const std::string shown = Redacted(w);
  EXPECT_EQ(shown,
            "Wallabag https://…@wallabag.example/app user reader, client id (set), client secret "
            "(set), password (set)");
  EXPECT_EQ(Redacted(readeck()), "Readeck https://readeck.example/, token (set)");
  Account empty = readeck();
  empty.Token.clear();
  EXPECT_EQ(Redacted(empty), "Readeck https://readeck.example/, token (not set)");
}

// Written whole with the owner's permissions only, read back as written; a
// file found readable by others is made the owner's; an unreadable file is
// an error, never no accounts.
TEST(Accounts, Store) {
  fs::path dir = tempDir("store");
  AccountStore store((dir / kServicesFile).string());
  auto missing = store.Load();
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->List.empty());

  ::umask(022);
  ASSERT_TRUE(store.Save({wallabag(), readeck()}));
  EXPECT_EQ(modeOf(dir / kServicesFile), 0600);
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename(), kServicesFile) << "no temporary file left";
  }
  auto back = store.Load();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->List, (std::vector<Account>{wallabag(), readeck()}));
  EXPECT_TRUE(back->Problems.empty());

  fs::permissions(dir / kServicesFile, fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  auto opened = store.Load();
  ASSERT_TRUE(opened);
  EXPECT_EQ(modeOf(dir / kServicesFile), 0600);
  ASSERT_EQ(opened->Problems.size(), 1u);
  EXPECT_NE(opened->Problems[0].find("is now its owner's alone"), std::string::npos);

  // A value that would make a line of its own is refused, the file as it was.
  Account bad = readeck();
  bad.Token = "a\nurl = https://evil.example";
  auto refused = store.Save({bad});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message.find("evil"), std::string::npos);
  EXPECT_EQ(store.Load()->List.size(), 2u);

  if (::geteuid() != 0) {  // root reads whatever the permissions say
    fs::permissions(dir / kServicesFile, fs::perms::none);
    auto unreadable = store.Load();
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().Kind, StoreFailure::Unreadable);
    fs::permissions(dir / kServicesFile, fs::perms::owner_read | fs::perms::owner_write);
  }
  std::ofstream(dir / kServicesFile, std::ios::trunc) << std::string(kMaxServicesFile + 1, '#');
  auto huge = store.Load();
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().Kind, StoreFailure::Unreadable);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace inbox
