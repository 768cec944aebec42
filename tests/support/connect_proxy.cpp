/*
 * Runs a Python proxy as a child process and reads back what it recorded. The constructor creates
 * an empty record file, hands its path to the child and keeps the port the child printed. The
 * queries reread the whole file on each call, so a later call sees lines added in between.
 */
#include "support/connect_proxy.h"

#include <gtest/gtest.h>

#include <fstream>

namespace testsupport {

ConnectProxy::ConnectProxy(std::optional<CertificateKind> certificate)
    : recordFile_(directory_.write("events.log", "")), tls_(certificate.has_value()) {
  std::vector<std::string> words = {pythonInterpreter(), supportScript("connect_proxy.py"), "--record",
                                    recordFile_};
  if (certificate) {
    const ServerCredentials credentials = serverCredentials(*certificate);
    words.insert(words.end(), {"--cert", credentials.certificateFile, "--key", credentials.keyFile});
  }
  child_ = startListeningChild(std::move(words));
  if (!ready()) ADD_FAILURE() << "the proxy stand-in did not start (see its error output above)";
}

// The child is killed and reaped here, before the members go, so it no longer runs when directory_
// is destroyed.
ConnectProxy::~ConnectProxy() { stopListeningChild(child_); }

std::string ConnectProxy::url() const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(child_.port);
}

// The rest of each line "<kind> <rest>" of the record.
std::vector<std::string> ConnectProxy::records(const std::string& kind) const {
  std::vector<std::string> found;
  std::ifstream file(recordFile_);
  for (std::string line; std::getline(file, line);) {
    // The space belongs to the prefix, so "connect" does not match "connected x"; "connect
    // host:443" gives "host:443".
    if (line.starts_with(kind + " ")) found.push_back(line.substr(kind.size() + 1));
  }
  return found;
}

std::vector<std::string> ConnectProxy::tunnels() const { return records("connect"); }

int ConnectProxy::handshakeFailures() const { return static_cast<int>(records("tls_error").size()); }

bool ConnectProxy::waitForHandshakeFailures(int count, std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return handshakeFailures() >= count; }, timeout);
}

}  // namespace testsupport
