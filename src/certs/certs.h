// The pool of trusted roots: the system's roots, when it has any, plus the
// public web roots carried inside the program, so that HTTPS works on a
// device whose own store is missing or out of date.
#pragma once

#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace certs {

struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
using Store = std::unique_ptr<X509_STORE, StoreFree>;

// Starts OpenSSL without reading any configuration file: the device's
// openssl.cnf may belong to another OpenSSL. Every use of OpenSSL in the
// program begins here, since the first call of any OpenSSL function would
// otherwise start it with the configuration. Safe to call often.
void InitCrypto();

// The PEM text of the public roots carried inside the program.
std::string_view Bundle();

// Where the system keeps its roots. From the environment as OpenSSL and Go
// read it (SSL_CERT_FILE; SSL_CERT_DIR, colon-separated), else the first
// well-known bundle file that exists and the well-known folders.
struct SystemRoots {
  std::string file;               // empty: none
  std::vector<std::string> dirs;  // hashed certificate folders
  static SystemRoots FromEnvironment();
};

// A new store: the system's roots, then every certificate of the bundle.
// Blocks that do not parse are left out; nothing is reported.
Store BuildPool(const SystemRoots& system, std::string_view bundle = Bundle());

// The process-wide pool, built on first use (safe from several threads at
// once) and never changed afterwards.
X509_STORE* Pool();

// Certificates in PEM text added to the store; the count that parsed.
int AddPem(X509_STORE* store, std::string_view pem);

}  // namespace certs
