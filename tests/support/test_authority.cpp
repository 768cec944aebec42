#include "support/test_authority.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/listening_child.h"
#include "support/process.h"

namespace testsupport {
namespace {

class Authority {
 public:
  Authority() {
    const std::string script = supportScript("make_test_ca.sh");
    const std::string command = "'" + script + "' '" + directory_.path() + "'";
    const int status = std::system(command.c_str());
    if (status != 0 || !std::filesystem::exists(file("ca.pem"))) {
      ADD_FAILURE() << "cannot make the test certificates: " << command << " ended with " << status;
    }
  }
  std::string file(const std::string& name) const { return directory_.path() + "/" + name; }

 private:
  TempDir directory_;
};

// A function-local static: made on first use, removed at exit.
const Authority& authority() {
  static Authority instance;
  return instance;
}

std::string baseName(CertificateKind kind) {
  switch (kind) {
    case CertificateKind::kTrusted:
      return "trusted";
    case CertificateKind::kUntrusted:
      return "untrusted";
    case CertificateKind::kExpired:
      return "expired";
    case CertificateKind::kWrongHost:
      return "wrong-host";
  }
  return "trusted";
}

}  // namespace

std::string testAuthorityFile() { return authority().file("ca.pem"); }

ServerCredentials serverCredentials(CertificateKind kind) {
  const std::string name = baseName(kind);
  return {authority().file(name + ".pem"), authority().file(name + ".key")};
}

}  // namespace testsupport
