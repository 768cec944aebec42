// The throwaway certificate authority of one test process: made once, with the
// openssl command line (make_test_ca.sh), in a temporary directory that is
// removed when the process exits.
#pragma once

#include <string>

namespace testsupport {

// Which certificate the local server presents.
enum class CertificateKind {
  kTrusted,    // for 127.0.0.1, ::1, localhost and xn--bcher-kva.test, signed by the test authority
  kUntrusted,  // the same names, signed by an authority nobody trusts
  kExpired,    // signed by the test authority, no longer valid
  kWrongHost,  // signed by the test authority for another host name
};

struct ServerCredentials {
  std::string certificateFile;
  std::string keyFile;
};

// The authority's certificate, to put in SSL_CERT_FILE.
std::string testAuthorityFile();

ServerCredentials serverCredentials(CertificateKind kind);

}  // namespace testsupport
