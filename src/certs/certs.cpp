/*
 * Gathers trusted roots into one OpenSSL store. Pool() looks up the system's locations on its
 * first call and hands them to BuildPool(), which loads the system file and folders and then feeds
 * the built-in PEM text through AddPem(). Both BuildPool() and AddPem() call InitCrypto() before
 * they touch OpenSSL.
 */
#include "certs/certs.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdlib>

extern "C" const char tolvane_root_bundle[];
extern "C" const char tolvane_root_bundle_end[];

namespace certs {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> splitColons(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  // An empty piece is dropped: "a::b" gives "a" and "b". After the last piece start is s.size() +
  // 1, which ends the loop.
  while (start <= s.size()) {
    size_t colon = s.find(':', start);
    if (colon == std::string::npos) colon = s.size();
    if (colon > start) out.push_back(s.substr(start, colon - start));
    start = colon + 1;
  }
  return out;
}

}  // namespace

std::string_view Bundle() {
  return {tolvane_root_bundle, static_cast<size_t>(tolvane_root_bundle_end - tolvane_root_bundle)};
}

SystemRoots SystemRoots::FromEnvironment() {
  SystemRoots roots;
  // A variable that is set wins even when empty: file then stays empty and BuildPool() loads none.
  if (const char* file = std::getenv("SSL_CERT_FILE")) {
    roots.file = file;
  } else {
    for (const char* f :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
          "/etc/ssl/ca-bundle.pem", "/etc/pki/tls/cacert.pem",
          "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/cert.pem"}) {
      if (exists(f)) {
        roots.file = f;
        break;
      }
    }
  }
  if (const char* dirs = std::getenv("SSL_CERT_DIR")) {
    roots.dirs = splitColons(dirs);
  } else {
    for (const char* d : {"/etc/ssl/certs", "/etc/pki/tls/certs"}) {
      if (exists(d)) roots.dirs.emplace_back(d);
    }
  }
  return roots;
}

void InitCrypto() {
  // A static local is initialised once, even with several threads calling.
  static const bool started = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  (void)started;
}

int AddPem(X509_STORE* store, std::string_view pem) {
  InitCrypto();
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return 0;
  int added = 0;
  // PEM_read_bio_X509 skips text between blocks (the names and comments); a
  // block that does not parse ends that read, so go on after it.
  for (;;) {
    size_t before = BIO_ctrl_pending(bio.get());
    X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
    if (cert == nullptr) {
      unsigned long err = ERR_peek_last_error();
      ERR_clear_error();
      bool stuck = BIO_ctrl_pending(bio.get()) == before;
      // Stops when no further block starts, at the end of the text, or when a failed read consumed
      // nothing, since repeating it would loop forever.
      if (ERR_GET_REASON(err) == PEM_R_NO_START_LINE || BIO_eof(bio.get()) || stuck) break;
      continue;
    }
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    // The store holds its own reference, so this one is released whether or not the add succeeded.
    X509_free(cert);
  }
  ERR_clear_error();
  return added;
}

Store BuildPool(const SystemRoots& system, std::string_view bundle) {
  InitCrypto();
  Store store(X509_STORE_new());
  if (!system.file.empty()) X509_STORE_load_file(store.get(), system.file.c_str());
  for (const auto& dir : system.dirs) X509_STORE_load_path(store.get(), dir.c_str());
  ERR_clear_error();  // a missing or broken system store only leaves the bundle
  AddPem(store.get(), bundle);
  return store;
}

X509_STORE* Pool() {
  // Released from its owner and so never freed, the store stays valid while the process exits.
  static X509_STORE* pool = BuildPool(SystemRoots::FromEnvironment()).release();
  return pool;
}

}  // namespace certs
