// The real binary when the name servers never answer: the server's or the
// proxy's name never resolves, and the run still ends within the request
// limit, whatever time-outs and retries resolv.conf asks of the resolver.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/delivery_fixture.h"
#include "support/case_name.h"

namespace {

using testsupport::DeliveryFixture;
using testsupport::Invocation;
using testsupport::kDeliveryFailed;
using testsupport::NtfyStubServer;
using testsupport::RunResult;
using testsupport::TokenIn;
using namespace std::chrono_literals;

constexpr auto kRequestLimit = 10s;
// Starting the namespace, the shell and the program: scheduling, not waiting.
constexpr auto kSlack = 750ms;

// A shell line that puts its $0 over /etc/resolv.conf and its $1 over
// /etc/nsswitch.conf, then runs the rest of its arguments.
constexpr const char* kBindResolverFiles =
    "mount --bind \"$0\" /etc/resolv.conf && mount --bind \"$1\" /etc/nsswitch.conf && shift && exec \"$@\"";

// Name servers on loopback addresses that take every query and never answer:
// a UDP socket and a listening TCP socket on port 53 that are never read, so
// a query is neither answered nor refused (no "port unreachable" either).
class SilentNameServers {
 public:
  // Binding port 53 needs root; fewer addresses than asked for means it failed.
  explicit SilentNameServers(std::size_t count) {
    // 127.83.0.0/24: loopback addresses that nothing else here uses; one
    // taken by a test running beside this one is passed over.
    for (int host = 1; host < 255 && addresses_.size() < count; ++host) {
      const std::string address = "127.83.0." + std::to_string(host);
      const int datagram = bound(SOCK_DGRAM, address);
      if (datagram < 0 && errno != EADDRINUSE) return;
      const int stream = datagram < 0 ? -1 : bound(SOCK_STREAM, address);
      if (stream < 0 || listen(stream, 16) != 0) {
        if (datagram >= 0) close(datagram);
        if (stream >= 0) close(stream);
        continue;
      }
      sockets_.insert(sockets_.end(), {datagram, stream});
      addresses_.push_back(address);
    }
  }
  ~SilentNameServers() {
    for (const int socket : sockets_) close(socket);
  }
  SilentNameServers(const SilentNameServers&) = delete;
  SilentNameServers& operator=(const SilentNameServers&) = delete;

  const std::vector<std::string>& addresses() const { return addresses_; }

 private:
  static int bound(int type, const std::string& address) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_port = htons(53);
    inet_pton(AF_INET, address.c_str(), &name.sin_addr);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    return fd;
  }

  std::vector<int> sockets_;
  std::vector<std::string> addresses_;
};

// The resolver's options: glibc's defaults (5 s, two tries), several
// servers, and time-outs far longer than the request limit.
struct ResolverCase {
  const char* name;
  std::size_t servers;
  std::string options;  // the "options" line, empty for none
};

// Which name goes unresolved.
enum class Unresolved { kServer, kProxy };

struct UnresolvedCase {
  const char* name;
  Unresolved which;
};

using SilentCase = std::tuple<ResolverCase, UnresolvedCase>;

class SilentResolver : public DeliveryFixture, public testing::WithParamInterface<SilentCase> {
 protected:
  SilentResolver() : DeliveryFixture(TokenIn::kEnvironment, 30s) {}

  // Runs the program in its own mount namespace, where resolv.conf names the
  // silent servers and host names are looked up in /etc/hosts, then DNS.
  std::vector<std::string> withPrivateResolver(const SilentNameServers& servers,
                                               const std::string& options) const {
    std::string resolvConf;
    for (const std::string& address : servers.addresses()) resolvConf += "nameserver " + address + "\n";
    if (!options.empty()) resolvConf += "options " + options + "\n";
    return {"/usr/bin/unshare",
            "--mount",
            "--",
            "/bin/sh",
            "-c",
            kBindResolverFiles,
            home_.write("resolv.conf", resolvConf, 0644),
            home_.write("nsswitch.conf", "hosts: files dns\n", 0644)};
  }

  static bool launcherWorks(const std::vector<std::string>& launcher) {
    testsupport::RunOptions options;
    options.binary = launcher.front();
    options.args.assign(launcher.begin() + 1, launcher.end());
    options.args.push_back("/bin/true");
    options.env = testsupport::minimalEnvironment("/");
    return testsupport::run(options).status == 0;
  }
};

TEST_P(SilentResolver, EndsWithinTheRequestLimit) {
  const auto& [resolver, unresolved] = GetParam();
  const SilentNameServers nameServers(resolver.servers);
  if (nameServers.addresses().size() < resolver.servers) {
    GTEST_SKIP() << "needs root to listen on port 53 of a loopback address";
  }
  Invocation invocation;
  invocation.launcher = withPrivateResolver(nameServers, resolver.options);
  if (!launcherWorks(invocation.launcher)) {
    GTEST_SKIP() << "needs a private mount namespace (root): unshare --mount or mount --bind failed";
  }
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  if (unresolved.which == Unresolved::kServer) {
    invocation.serverUrl = "https://ntfy.silent.test:" + std::to_string(server.port());
  } else {
    invocation.env = {{"https_proxy", "http://proxy.silent.test:3128"}};
  }

  const RunResult result = send(server, invocation);

  expectFailure(result, 4, kDeliveryFailed);
  // Less would mean the name failed for another reason than silence.
  EXPECT_GT(result.elapsed, kRequestLimit - 1s);
  EXPECT_LT(result.elapsed, kRequestLimit + kSlack);
  EXPECT_TRUE(server.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Resolvers, SilentResolver,
    testing::Combine(testing::Values(ResolverCase{"DefaultTimeouts", 1, ""},
                                     ResolverCase{"ThreeServers", 3, ""},
                                     ResolverCase{"ThirtySecondsOnce", 1, "timeout:30 attempts:1"},
                                     ResolverCase{"TwentyFiveSecondsTwice", 1, "timeout:25 attempts:2"}),
                     testing::Values(UnresolvedCase{"ForTheServer", Unresolved::kServer},
                                     UnresolvedCase{"ForTheProxy", Unresolved::kProxy})),
    testsupport::CaseName());

}  // namespace
