/*
 * Checks that the certificate bundle carried in the program can be turned into OpenSSL stores, and
 * that system roots are added to it rather than replacing it. Bundle gives the PEM text, AddPem
 * loads it block by block, and BuildPool joins it with the roots that a SystemRoots names.
 */
#include "certs/certs.h"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <fstream>
#include <sstream>

#include "support/tls.h"

namespace certs {
namespace {

// The object list still belongs to the store, so it is not freed here. A store can hold revocation
// lists too, hence the type check.
int countCerts(X509_STORE* store) {
  STACK_OF(X509_OBJECT)* objs = X509_STORE_get0_objects(store);
  int n = 0;
  for (int i = 0; i < sk_X509_OBJECT_num(objs); ++i) {
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objs, i)) == X509_LU_X509) ++n;
  }
  return n;
}

TEST(Certs, BundleIsCarriedInside) {
  std::string_view bundle = Bundle();
  EXPECT_GT(bundle.size(), 100'000u);
  EXPECT_TRUE(bundle.starts_with("#"));
  Store store = BuildPool({}, bundle);
  EXPECT_GT(countCerts(store.get()), 100);
}

TEST(Certs, PoolIsBuiltOnce) {
  // Equal handles show that the second call gave back the first call's store.
  EXPECT_EQ(Pool(), Pool());
  EXPECT_NE(Pool(), nullptr);
}

TEST(Certs, BrokenBlocksAreSkipped) {
  Store store(X509_STORE_new());
  std::string bundle(Bundle());
  // The marker is 27 characters long, so offset 40 falls inside the base64 body, where an
  // exclamation mark is not valid. Both markers stay whole.
  size_t first = bundle.find("-----BEGIN CERTIFICATE-----");
  // Damage the first certificate's body: it is left out, the rest still load.
  bundle.replace(first + 40, 20, "!!!!!!!!!!!!!!!!!!!!");
  int good = AddPem(store.get(), bundle);
  EXPECT_GT(good, 100);
  EXPECT_EQ(AddPem(store.get(), "no certificates here"), 0);
}

TEST(Certs, SystemRootsJoinTheBundle) {
  testing_support::TestAuthority ca;
  auto dir = std::filesystem::temp_directory_path() / ("certs-test-" + std::to_string(::getpid()));
  ASSERT_TRUE(ca.make(dir));
  SystemRoots system;
  system.file = ca.caCert;
  Store with = BuildPool(system);
  Store without = BuildPool({});
  EXPECT_EQ(countCerts(with.get()), countCerts(without.get()) + 1);
  // A store that does not exist leaves the bundle alone.
  system.file = (dir / "missing.pem").string();
  system.dirs = {(dir / "missing").string()};
  EXPECT_EQ(countCerts(BuildPool(system).get()), countCerts(without.get()));
  std::filesystem::remove_all(dir);
}

TEST(Certs, SystemRootsFromEnvironment) {
  ::setenv("SSL_CERT_FILE", "/x/file.pem", 1);
  ::setenv("SSL_CERT_DIR", "/a:/b::/c", 1);
  SystemRoots r = SystemRoots::FromEnvironment();
  ::unsetenv("SSL_CERT_FILE");
  ::unsetenv("SSL_CERT_DIR");
  EXPECT_EQ(r.file, "/x/file.pem");
  // The empty entry between the two colons is dropped.
  EXPECT_EQ(r.dirs, (std::vector<std::string>{"/a", "/b", "/c"}));
}

}  // namespace
}  // namespace certs
