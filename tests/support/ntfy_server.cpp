#include "support/ntfy_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ntfy_server_json.h"

namespace testsupport {
namespace {

constexpr std::chrono::seconds kStartLimit{15};

bool sameName(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(left[i])) !=
        std::tolower(static_cast<unsigned char>(right[i])))
      return false;
  }
  return true;
}

// Reads the first line the child writes, which is its port; 0 on failure.
int readPort(int fd) {
  std::string line;
  const auto giveUp = std::chrono::steady_clock::now() + kStartLimit;
  while (line.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return 0;
    char buffer[64];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got > 0) line.append(buffer, static_cast<std::size_t>(got));
  }
  int port = 0;
  std::from_chars(line.data(), line.data() + line.find('\n'), port);
  return port;
}

// Debian's interpreter, which install-deps provides, when it is there: a
// version manager's shim on PATH can take longer to start than the test runs.
std::string pythonInterpreter() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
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
  const std::string stub = std::string(PELKOR_TEST_SUPPORT_DIR) + "/ntfy_stub.py";
  std::vector<std::string> words = {pythonInterpreter(),
                                    stub,
                                    "serve",
                                    "--script",
                                    scriptFile,
                                    "--cert",
                                    credentials.certificateFile,
                                    "--key",
                                    credentials.keyFile,
                                    "--record",
                                    recordFile_};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server must not outlive a test process that crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(output[1], 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  if (pid_ > 0) port_ = readPort(output[0]);
  close(output[0]);
}

NtfyStubServer::~NtfyStubServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string NtfyStubServer::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> NtfyStubServer::requests() const {
  return parseServerLog(readFile(recordFile_)).requests;
}

int NtfyStubServer::handshakeFailures() const {
  return parseServerLog(readFile(recordFile_)).handshakeFailures;
}

bool NtfyStubServer::waitForHandshakeFailures(int count, std::chrono::milliseconds timeout) const {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  while (handshakeFailures() < count) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace testsupport
