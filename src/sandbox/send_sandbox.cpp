#include "sandbox/send_sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "base/directory.h"
#include "base/text.h"
#include "sandbox/capabilities.h"
#include "sandbox/syscall_filter.h"

namespace sandbox {
namespace {

// What a send may still read after the restriction:
//  - the library trees: the resolver loads its NSS modules and OpenSSL its
//    providers and engines lazily (mapping a library needs only the right to read it);
//  - the loader's cache, which dlopen consults for a bare library name;
//  - the system's trust store: /etc/ssl/certs links into the two ca-certificates
//    trees (never the rest of /etc/ssl: /etc/ssl/private holds keys);
//  - what the resolver and TLS read on demand (resolv.conf is followed to its target);
//  - the local time zone, which the C library reads on first use;
//  - the random and null devices;
//  - the process's own /proc entry, read by glibc and by the sanitizers'
//    leak check at exit.
// No home directory, no /etc beyond these files.
constexpr const char* kSystemReadable[] = {
    "/usr/lib",
    "/lib",
    "/usr/lib64",
    "/lib64",
    "/usr/local/lib",
    "/etc/ld.so.cache",
    "/etc/ssl/certs",
    "/usr/lib/ssl",
    "/usr/share/ca-certificates",
    "/usr/local/share/ca-certificates",
    "/etc/resolv.conf",
    "/etc/hosts",
    "/etc/nsswitch.conf",
    "/etc/host.conf",
    "/etc/gai.conf",
    "/etc/localtime",
    "/usr/share/zoneinfo",
    "/dev/urandom",
    "/dev/random",
    "/dev/null",
    "/proc/self",
};

// The resolver falls back to TCP for an answer too long for UDP.
constexpr std::uint16_t kNameServerPort = 53;

// OpenSSL's configuration file, followed to its target, and the files and
// directories its ".include" lines name, read again by providers loaded late.
void addOpensslConfiguration(std::vector<std::string>& readable) {
  char target[PATH_MAX];
  if (realpath("/usr/lib/ssl/openssl.cnf", target) == nullptr) return;
  readable.emplace_back(target);
  const std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(target, "re"), std::fclose);
  if (!in) return;
  char line[1024];
  while (std::fgets(line, sizeof line, in.get()) != nullptr) {
    std::string_view text = base::trimAsciiSpace(line);
    if (!text.starts_with(".include")) continue;
    text = base::trimAsciiSpace(text.substr(8));
    if (text.starts_with("=")) text = base::trimAsciiSpace(text.substr(1));
    if (text.starts_with("/")) readable.emplace_back(text);
  }
}

bool beneathAny(std::string_view path, const std::vector<std::string>& trees) {
  return std::any_of(trees.begin(), trees.end(), [&](const std::string& tree) {
    return path.starts_with(tree) && (path.size() == tree.size() || path[tree.size()] == '/');
  });
}

// "dir" against the working directory, which a rule and OpenSSL both read it
// from; a later change of directory would part them.
std::string absolute(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return std::string(path);
  return std::string(directory) + "/" + std::string(path);
}

// A directory of certificates may link its entries to files anywhere (an
// administrator's "ln -s /opt/corp/ca.pem" then c_rehash, even in the
// system's store).  A rule holds what it is given, not the link: each target
// outside the trees already readable is named, one file at a time; a link to
// a directory is never followed, so no tree is opened through a link.  The
// system's store has some 300 links, so the common ones are told apart by
// one or two calls each: a link to a sibling (a hash to its certificate) is
// that sibling's own entry, and one to a plain file inside the readable trees
// needs nothing; only the rest are resolved in full.
void addLinkTargets(const std::string& directory, std::vector<std::string>& readable) {
  const base::UniqueDir listing = base::openDirectory(directory);
  if (!listing) return;
  const std::vector<std::string> trees = readable;
  // A listing that fails part way ends as one that is done (errno, cleared
  // before each readdir, tells the two apart): a target it did not reach
  // stays unreadable, which narrows the sandbox and never widens it.
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing.get());
    if (entry == nullptr) return;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    const std::string path = directory + "/" + entry->d_name;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;  // not a link
    const std::string_view named(target, static_cast<std::size_t>(length));
    if (named.find('/') == std::string_view::npos) continue;
    struct stat status{};
    if (named.front() == '/' && named.find("/..") == std::string_view::npos && beneathAny(named, trees) &&
        lstat(std::string(named).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      continue;
    }
    if (realpath(path.c_str(), target) == nullptr || beneathAny(target, trees)) continue;
    if (stat(target, &status) == 0 && S_ISREG(status.st_mode)) readable.emplace_back(target);
  }
}

std::optional<std::vector<std::uint16_t>> connectPorts(const config::Url& server,
                                                       const transport::ProxySetting& proxy) {
  std::vector<std::uint16_t> ports = {server.port, kNameServerPort};
  if (proxy.address.text.empty()) return ports;
  const auto port = proxy.address.connectPort();
  // A port this program cannot work out: leave connections unrestricted
  // rather than break the proxy.
  if (!port) return std::nullopt;
  ports.push_back(*port);
  return ports;
}

}  // namespace

LandlockRules sendRules(const config::Url& server, const transport::TrustSources& roots,
                        const transport::ProxySetting& proxy) {
  LandlockRules rules;
  rules.readable.assign(std::begin(kSystemReadable), std::end(kSystemReadable));
  const transport::TrustRoots system = roots.system.value_or(transport::TrustRoots{});
  for (const std::string* file : {&roots.fileVariable, &system.caFile}) {
    if (!file->empty()) rules.readable.push_back(*file);
  }
  addOpensslConfiguration(rules.readable);
  std::vector<std::string> directories;
  for (const std::string_view directory : base::splitColons(system.caDirectory)) {
    directories.emplace_back(directory);
  }
  for (const std::string_view directory : base::splitColons(roots.directoryVariable)) {
    directories.push_back(absolute(directory));
  }
  // The system's directory is often named by SSL_CERT_DIR as well: walked once.
  std::sort(directories.begin(), directories.end());
  directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
  for (const std::string& directory : directories) rules.readable.push_back(directory);
  for (const std::string& directory : directories) addLinkTargets(directory, rules.readable);
  rules.connectPorts = connectPorts(server, proxy);
  return rules;
}

base::Result<LandlockOutcome> confineSend(const config::Url& server, const transport::TrustSources& roots,
                                          const transport::ProxySetting& proxy, const base::Trace& trace) {
  LandlockOutcome outcome = restrictProcess(sendRules(server, roots, proxy));
  // Root's capabilities go once nothing needs them: the rules above are
  // made, and every path in them opened.
  const CapabilityOutcome capabilities = dropCapabilities();
  // The second layer, for what Landlock cannot express; no_new_privs is set by now.
  const SyscallFilterOutcome filter = restrictSystemCalls();
  trace([&] {
    return "sandbox: " + describe(outcome) + "; " + describe(filter) + "; " + describe(capabilities);
  });
  // A layer missing for want of memory ends the run as any failed allocation
  // does, with the program's own line and status: a send goes on with fewer
  // layers only where the system lacks a feature.
  if (outcome.outOfMemory || filter.outOfMemory || capabilities.outOfMemory) {
    if (const std::new_handler handler = std::get_new_handler()) handler();
    return base::fail(base::ErrorKind::kSystem, "sandbox: out of memory");
  }
  return outcome;
}

}  // namespace sandbox
