/*
 * Runs the Python server as a child process and turns its log file into the requests a test
 * checks. start writes the script and an empty log before launching the child, which gets both
 * paths, the certificate and the key as arguments. From then on the log file is the channel back:
 * requests and handshakeFailures each read and parse it afresh.
 */
#include "support/ntfy_server.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "support/listening_child.h"
#include "support/ntfy_server_json.h"

namespace testsupport {
namespace {

bool sameName(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    // tolower needs a value in the unsigned char range; a plain char above 0x7f could be negative.
    if (std::tolower(static_cast<unsigned char>(left[i])) !=
        std::tolower(static_cast<unsigned char>(right[i])))
      return false;
  }
  return true;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (sameName(field, name)) return value;
  }
  return "";
}

int RecordedRequest::headerCount(std::string_view name) const {
  int count = 0;
  // Unlike header, this sees repeats: two fields "X-A" and "x-a" count as 2.
  for (const auto& field : headers) count += sameName(field.first, name) ? 1 : 0;
  return count;
}

NtfyStubServer::NtfyStubServer(std::vector<Answer> script, CertificateKind kind) {
  start(script, kind);
  if (!ready()) ADD_FAILURE() << "the ntfy stand-in did not start (see its error output above)";
}

void NtfyStubServer::start(const std::vector<Answer>& script, CertificateKind kind) {
  const std::string scriptFile = directory_.write("script.json", scriptJson(script));
  recordFile_ = directory_.write("requests.jsonl", "");
  const ServerCredentials credentials = serverCredentials(kind);
  child_ = startListeningChild({pythonInterpreter(), supportScript("ntfy_stub.py"), "serve", "--script",
                                scriptFile, "--cert", credentials.certificateFile, "--key",
                                credentials.keyFile, "--record", recordFile_});
}

NtfyStubServer::~NtfyStubServer() { stopListeningChild(child_); }

std::string NtfyStubServer::url() const { return "https://127.0.0.1:" + std::to_string(child_.port); }

std::vector<RecordedRequest> NtfyStubServer::requests() const {
  return parseServerLog(readFile(recordFile_)).requests;
}

int NtfyStubServer::handshakeFailures() const {
  return parseServerLog(readFile(recordFile_)).handshakeFailures;
}

bool NtfyStubServer::waitForHandshakeFailures(int count, std::chrono::milliseconds timeout) const {
  // Each poll reparses the whole log; the test is >= because more failures than count may be
  // logged between two polls.
  return waitUntil([&] { return handshakeFailures() >= count; }, timeout);
}

}  // namespace testsupport
