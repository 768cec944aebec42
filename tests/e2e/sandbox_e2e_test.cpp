// The real binary confines itself before its first connection: a library
// preloaded into it (sandbox_probe.cpp) tries, at that moment, what a flaw
// exploited by a hostile server could, and every attempt is refused while the
// notification is still delivered.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/landlock_abi.h"
#include "support/loopback_port.h"

namespace {

using testsupport::Answer;
using testsupport::DeliveryFixture;
using testsupport::Invocation;
using testsupport::landlockAbi;
using testsupport::NtfyStubServer;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

// As root, the whole test runs in a network namespace of its own, with its
// loopback interface up: a probe that got through (an address added, a
// namespace made) would change nothing outside.  Made before any test's
// thread starts, so that every thread is in it.
class OwnNetwork : public testing::Environment {
 public:
  void SetUp() override {
    if (getuid() != 0) return;
    ASSERT_EQ(unshare(CLONE_NEWNET), 0) << "a network namespace of the test's own";
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::string("lo").copy(request.ifr_name, IFNAMSIZ - 1);
    ASSERT_EQ(ioctl(fd, SIOCGIFFLAGS, &request), 0);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    ASSERT_EQ(ioctl(fd, SIOCSIFFLAGS, &request), 0);
    close(fd);
  }
};

[[maybe_unused]] const testing::Environment* const kOwnNetwork =
    testing::AddGlobalTestEnvironment(new OwnNetwork);

// One row of the table in docs/sandbox.md, "What each layer holds": the
// Landlock ABI that brings it (0: the system-call filter and the
// capabilities, on any kernel) and the probe's attempts it refuses and leaves
// open, the backquoted names in brackets.
struct SandboxRow {
  int landlockAbi = 0;
  std::vector<std::string> refused;
  std::vector<std::string> open;
};

std::vector<std::string> attemptsNamedIn(const std::string& cell) {
  std::vector<std::string> names;
  for (std::size_t group = cell.find("(`"); group != std::string::npos; group = cell.find("(`", group + 1)) {
    const std::string inside = cell.substr(group + 1, cell.find(')', group) - group - 1);
    for (std::size_t at = inside.find('`'); at != std::string::npos; at = inside.find('`', at + 1)) {
      const std::size_t close = inside.find('`', at + 1);
      names.push_back(inside.substr(at + 1, close - at - 1));
      at = close;
    }
  }
  return names;
}

std::vector<SandboxRow> sandboxTable() {
  std::ifstream readme(std::string(PELKOR_SOURCE_DIR) + "/docs/sandbox.md");
  std::vector<SandboxRow> rows;
  bool inSection = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("#")) inSection = line == "## What each layer holds";
    if (!inSection || (!line.starts_with("| Landlock ABI ") && !line.starts_with("| seccomp") &&
                       !line.starts_with("| capabilities"))) {
      continue;
    }
    std::vector<std::string> cells;
    for (std::size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
      cells.push_back(line.substr(at, bar - at));
    }
    if (cells.size() != 3) continue;
    SandboxRow row;
    if (cells[0].starts_with(" Landlock ABI ")) row.landlockAbi = std::stoi(cells[0].substr(14));
    row.refused = attemptsNamedIn(cells[1]);
    row.open = attemptsNamedIn(cells[2]);
    rows.push_back(std::move(row));
  }
  return rows;
}

// A Unix stream socket where something listens, standing in for systemd's
// private socket (a path) or a session bus (abstract, when the name starts with "@").
class UnixListener {
 public:
  explicit UnixListener(const std::string& name) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path, sizeof address.sun_path - 1);
    if (name.starts_with("@")) address.sun_path[0] = '\0';
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    listening_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd_, 8) == 0;
  }
  ~UnixListener() { close(fd_); }
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;
  bool listening() const { return listening_; }

 private:
  int fd_;
  bool listening_ = false;
};

// An HTTP proxy that tunnels one CONNECT at a time to 127.0.0.1 and counts
// the tunnels it opened.
class TunnelProxy {
 public:
  TunnelProxy() : thread_([this] { serve(); }) {}
  ~TunnelProxy() {
    stop_ = true;
    thread_.join();
  }
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;
  int port() const { return listener_.port(); }
  int tunnels() const { return tunnels_; }

 private:
  void serve() {
    while (!stop_ && listener_.port() != 0) {
      pollfd ready{listener_.descriptor(), POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const int client = accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      tunnel(client);
      close(client);
    }
  }

  // "CONNECT 127.0.0.1:<port> HTTP/1.1", fields, an empty line; then bytes both ways.
  void tunnel(int client) {
    std::string head;
    char byte = 0;
    while (!head.ends_with("\r\n\r\n") && read(client, &byte, 1) == 1) head += byte;
    const std::size_t colon = head.find(':');
    if (!head.starts_with("CONNECT 127.0.0.1:") || colon == std::string::npos) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(head.substr(colon + 1))));
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(server);
      return;
    }
    ++tunnels_;
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    if (write(client, established.data(), established.size()) < 0) return;
    relay(client, server);
    close(server);
  }

  void relay(int client, int server) {
    pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[16384];
    while (!stop_) {
      if (poll(ends, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
        if (n <= 0 || write(ends[1 - i].fd, buffer, static_cast<std::size_t>(n)) != n) return;
      }
    }
  }

  const testsupport::LoopbackPort listener_{testsupport::LoopbackPort::Mode::kListening};
  std::atomic<bool> stop_ = false;
  std::atomic<int> tunnels_ = 0;
  std::thread thread_;
};

class Sandbox : public DeliveryFixture {
 protected:
  Sandbox() : DeliveryFixture(TokenIn::kEnvironment, 30s) {
    home_.write("secret", "ssh key\n", 0600);
    writable_.write("existing", "kept\n", 0600);
  }

  // Without Landlock the filter's and the capabilities' rows still hold.
  void SetUp() override { abi_ = landlockAbi(); }

  // Runs pelkor with the probe preloaded; the probe's report, attempt by attempt.
  std::map<std::string, std::string> sendProbed(const NtfyStubServer& server, Invocation invocation,
                                                RunResult& result) {
    invocation.env["LD_PRELOAD"] = PELKOR_SANDBOX_PROBE;
    // The sanitizers' runtime would insist on being loaded before the probe.
    invocation.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    invocation.env["PROBE_REPORT"] = reports_.path() + "/report";
    invocation.env["PROBE_WRITABLE_DIR"] = writable_.path();
    invocation.env["PROBE_SECRET"] = home_.path() + "/secret";
    invocation.env["PROBE_OTHER_PORT"] = std::to_string(elsewhere_.port());
    invocation.env["PROBE_LIBRARY"] = "libnss_compat.so.2";
    invocation.env["PROBE_UNIX_SOCKET"] = unixSocketPath_;
    invocation.env["PROBE_ABSTRACT_SOCKET"] = abstractSocketName_;
    invocation.env["PROBE_SETTINGS"] = writable_.path() + "/existing";
    result = send(server, invocation);
    std::map<std::string, std::string> outcomes;
    std::ifstream in(reports_.path() + "/report");
    for (std::string line; std::getline(in, line);) {
      const std::size_t colon = line.find(": ");
      outcomes[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return outcomes;
  }

  // What every probed send must show is the table of docs/sandbox.md:
  // each attempt a row of this kernel refuses is refused, every other one
  // named there gets through.  An attempt of the probe that the table does
  // not name fails the comparison, and so does a row that no longer holds.
  // An attempt this machine cannot make (x32 or i386 code elsewhere than on
  // x86-64) is "unsupported", and left out of the comparison.
  void expectConfined(std::map<std::string, std::string> outcomes) const {
    ASSERT_TRUE(unixSocket_.listening());
    ASSERT_TRUE(abstractSocket_.listening());
    const std::vector<SandboxRow> table = sandboxTable();
    ASSERT_EQ(table.size(), 5u) << "the table of docs/sandbox.md was not found";
    std::map<std::string, std::string> expected;
    for (const SandboxRow& row : table) {
      for (const std::string& attempt : row.open) expected.emplace(attempt, "ok");
    }
    for (const SandboxRow& row : table) {
      for (const std::string& attempt : row.refused) {
        expected.try_emplace(attempt, "ok");
        if (abi_ >= row.landlockAbi) expected[attempt] = "refused";
      }
    }
    std::erase_if(outcomes, [&](const auto& outcome) {
      return outcome.second == "unsupported" && expected.erase(outcome.first) == 1;
    });
    EXPECT_EQ(outcomes, expected);
  }

  // A probed send that delivers, confined as the table of docs/sandbox.md says.
  void expectDeliveredConfined(const NtfyStubServer& server, const Invocation& invocation) {
    RunResult result;
    const auto outcomes = sendProbed(server, invocation, result);
    expectOutcome(result, 0, "");
    expectConfined(outcomes);
  }

  // The server's authority as a file in the home directory, for SSL_CERT_FILE.
  std::string rootsInHome(const NtfyStubServer& server) {
    std::ifstream authority(server.caFile());
    return home_.write("roots.pem", std::string(std::istreambuf_iterator<char>(authority), {}), 0600);
  }

  int abi_ = 0;
  testsupport::TempDir writable_;
  testsupport::TempDir reports_;
  const testsupport::LoopbackPort elsewhere_{testsupport::LoopbackPort::Mode::kListening};
  testsupport::TempDir sockets_;
  const std::string unixSocketPath_ = sockets_.path() + "/private";
  UnixListener unixSocket_{unixSocketPath_};
  const std::string abstractSocketName_ = "@pelkor-probe-" + std::to_string(getpid());
  UnixListener abstractSocket_{abstractSocketName_};
};

// The trusted roots sit in the home directory, whose other files stay out of reach.
TEST_F(Sandbox, RefusesWhatASendNeverNeedsAndStillDelivers) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.env["SSL_CERT_FILE"] = rootsInHome(server);

  expectDeliveredConfined(server, invocation);
  EXPECT_EQ(server.requests().size(), 1u);
}

// The same as a user without privileges, for a run as root: the probe's
// files handed to the user "nobody" first, then pelkor started as it.  (Run
// as such a user, the other cases already are this one.)
TEST_F(Sandbox, HoldsForAUserWithoutPrivilegesToo) {
  if (getuid() != 0) GTEST_SKIP() << "already not root: the other cases are this one";
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.env["SSL_CERT_FILE"] = rootsInHome(server);
  // pelkor and the probe from copies that user can reach wherever the clone is;
  // the shell puts them in place of the build tree's.
  const testsupport::ReachableCopies copies;
  invocation.launcher = {"/bin/sh",
                         "-c",
                         "chown -R 65534:65534 \"$0\" \"$1\" \"$2\" \"$3\" && pelkor=$4 && "
                         "export LD_PRELOAD=\"$5\" && shift 6 && "
                         "exec setpriv --reuid=65534 --regid=65534 --clear-groups -- \"$pelkor\" \"$@\"",
                         home_.path(),
                         writable_.path(),
                         reports_.path(),
                         sockets_.path(),
                         copies.add(testsupport::pelkorBinary(), "pelkor"),
                         copies.add(PELKOR_SANDBOX_PROBE, "sandbox_probe.so")};

  expectDeliveredConfined(server, invocation);
  EXPECT_EQ(server.requests().size(), 1u);
}

// Roots that no path can name (a memfd behind /proc/self/fd/3): Landlock
// cannot hold a rule for them, so that rule alone is left out, the trace
// says so, and everything else is still refused.
TEST_F(Sandbox, ARuleThatCannotBeAddedIsLeftOutAlone) {
  if (abi_ == 0) GTEST_SKIP() << "the kernel has no Landlock";
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  constexpr const char* kInMemory =
      "import os, sys\n"
      "fd = os.memfd_create('roots', 0)\n"
      "os.write(fd, open(sys.argv[1], 'rb').read())\n"
      "os.dup2(fd, 3)\n"
      "os.execv(sys.argv[2], sys.argv[2:])\n";
  for (const bool traced : {false, true}) {
    Invocation invocation{.args = {"--verbose", "disk full"}};
    invocation.env["SSL_CERT_FILE"] = "/proc/self/fd/3";
    if (traced) invocation.env["PELKOR_DEBUG"] = "1";
    invocation.launcher = {"/usr/bin/python3", "-c", kInMemory, server.caFile()};
    RunResult result;
    const auto outcomes = sendProbed(server, invocation, result);
    if (!traced) {
      expectOutcome(result, 0, "");
      expectConfined(outcomes);
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_NE(result.err.find("; rule left out: /proc/self/fd/3: "), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(server.requests().size(), 2u);
}

// The proxy's port is open to connections, and the tunnel carries the send.
TEST_F(Sandbox, DeliversThroughAProxyFromTheEnvironment) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  TunnelProxy proxy;
  ASSERT_NE(proxy.port(), 0);
  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.env["https_proxy"] = "http://127.0.0.1:" + std::to_string(proxy.port());

  expectDeliveredConfined(server, invocation);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(proxy.tunnels(), 1);
}

// Names are looked up after the filter is in place: glibc's first try, the
// name service cache's Unix socket, is refused, and it goes on to the hosts
// file, for the server's name and the proxy's alike.
TEST_F(Sandbox, NamesStillResolveForTheServerAndTheProxy) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  TunnelProxy proxy;
  ASSERT_NE(proxy.port(), 0);
  for (const bool throughProxy : {false, true}) {
    SCOPED_TRACE(throughProxy ? "proxy by name" : "server by name");
    Invocation invocation{.args = {"--verbose", "disk full"}};
    if (throughProxy) {
      invocation.env["https_proxy"] = "http://localhost:" + std::to_string(proxy.port());
    } else {
      invocation.serverUrl = "https://localhost:" + std::to_string(server.port());
    }
    expectDeliveredConfined(server, invocation);
  }
  EXPECT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(proxy.tunnels(), 1);
}

// The trace names both layers as applied (Landlock where the kernel has it),
// on the only thread, no rule of either left out but the system calls this
// libseccomp may not know yet, and for root, its capabilities dropped.
TEST_F(Sandbox, TheTraceNamesBothLayers) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.env["PELKOR_DEBUG"] = "1";
  const RunResult result = send(server, invocation);
  EXPECT_EQ(result.status, 0);
  std::string layers;
  for (const std::string& line : testsupport::linesOf(result.err)) {
    if (line.starts_with("pelkor: debug: sandbox: ")) layers = line;
  }
  if (abi_ > 0) {
    EXPECT_TRUE(layers.starts_with("pelkor: debug: sandbox: landlock ABI " + std::to_string(abi_)))
        << result.err;
    EXPECT_NE(layers.find(", the only thread;"), std::string::npos) << layers;
  } else {
    EXPECT_TRUE(layers.starts_with("pelkor: debug: sandbox: none: ")) << result.err;
  }
  EXPECT_EQ(layers.find("rule left out"), std::string::npos) << layers;
  EXPECT_EQ(layers.find("abstract Unix sockets and signals scoped") != std::string::npos, abi_ >= 6)
      << layers;
  EXPECT_NE(layers.find("; system-call filter: "), std::string::npos) << layers;
  EXPECT_EQ(layers.find("system-call filter: none"), std::string::npos) << layers;
  EXPECT_TRUE(layers.ends_with(getuid() == 0 ? "; capabilities dropped" : "; no capabilities")) << layers;
}

// systemd's SystemCallFilter= (the failure hook's unit) answers seccomp(2)
// with EPERM and allows prctl: the filter still loads, through prctl.
TEST_F(Sandbox, AServiceFilterThatRefusesSeccompStillGetsTheFilter) {
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  Invocation invocation{.args = {"--verbose", "disk full"}, .launcher = {PELKOR_SECCOMP_REFUSED}};
  invocation.env["PELKOR_DEBUG"] = "1";
  const RunResult result = send(server, invocation);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "notification sent\n");
  std::string layers;
  for (const std::string& line : testsupport::linesOf(result.err)) {
    if (line.starts_with("pelkor: debug: sandbox: ")) layers = line;
  }
  EXPECT_NE(layers.find("; system-call filter: "), std::string::npos) << result.err;
  EXPECT_EQ(layers.find("system-call filter: none"), std::string::npos) << layers;
}

// An administrator's authority outside the trusted trees, linked into the
// system's hashed directory (ln -s /opt/corp/ca.pem, then c_rehash): that one
// file is readable under the sandbox and the chain verifies.  The directory
// stands in for /etc/ssl/certs in a mount namespace of the run's own.
TEST_F(Sandbox, ASystemRootLinkedFromElsewhereStillVerifies) {
  if (!testsupport::privateMountsWork()) GTEST_SKIP() << "needs a private mount namespace (root)";
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  testsupport::TempDir corporate;
  testsupport::TempDir certificates;
  std::ifstream authority(server.caFile());
  const std::string copy =
      corporate.write("ca.pem", std::string(std::istreambuf_iterator<char>(authority), {}), 0644);
  testsupport::RunOptions hashing;
  hashing.binary = "/usr/bin/openssl";
  hashing.args = {"x509", "-hash", "-noout", "-in", copy};
  hashing.env = testsupport::minimalEnvironment("/");
  const RunResult hash = testsupport::run(hashing);
  ASSERT_EQ(hash.status, 0) << hash.err;
  certificates.symlink(hash.out.substr(0, hash.out.find('\n')) + ".0", copy);

  Invocation invocation{.args = {"--verbose", "disk full"}};
  invocation.env["SSL_CERT_FILE"] = "";
  invocation.launcher = {"/usr/bin/unshare", "--mount", "--",
                         "/bin/sh",          "-c",      "mount --bind \"$0\" /etc/ssl/certs && exec \"$@\"",
                         certificates.path()};
  expectDeliveredConfined(server, invocation);
  EXPECT_EQ(server.requests().size(), 1u);
}

// A redirect to another port cannot be followed where ports are restricted:
// the redirect is the answer, a refusal, and nothing reaches the other server.
TEST_F(Sandbox, RedirectToAnotherPortIsTheAnswer) {
  if (abi_ < 4) GTEST_SKIP() << "the kernel's Landlock cannot restrict ports";
  NtfyStubServer elsewhere;
  ASSERT_TRUE(elsewhere.ready());
  const std::string location =
      "https://127.0.0.1:" + std::to_string(elsewhere.port()) + "/" + testsupport::kTopic;
  NtfyStubServer server({{.status = 302, .headers = {{"Location", location}}}});
  ASSERT_TRUE(server.ready());

  const RunResult result = send(server);

  expectFailure(result, 3, testsupport::kRejected);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(elsewhere.requests().empty());
}

}  // namespace
