// A certificate authority made at test time, and a server certificate for
// 127.0.0.1, localhost and any further names given, that it signs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testing_support {

struct TestAuthority {
  std::filesystem::path dir;
  std::string caCert, serverCert, serverKey;

  // Runs the openssl tool; false when any step fails.
  bool make(const std::filesystem::path& where, const std::string& extraName = "") {
    dir = where;
    std::filesystem::create_directories(dir);
    caCert = (dir / "ca.pem").string();
    serverCert = (dir / "server.pem").string();
    serverKey = (dir / "server.key").string();
    std::string d = dir.string();
    std::string script =
        "cd " + d +
        " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj '/CN=Tolvane Test Authority' >/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
        "-subj '/CN=localhost' >/dev/null 2>&1 && "
        "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost" +
        (extraName.empty() ? "" : ",DNS:" + extraName) +
        "\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
        "-out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1";
    return std::system(script.c_str()) == 0;
  }
};

}  // namespace testing_support
