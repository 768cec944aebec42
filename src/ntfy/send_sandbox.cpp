#include "ntfy/send_sandbox.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "base/directory.h"
#include "base/text.h"

namespace ntfy {
namespace {

// What a send may still read after the restriction:
//  - the library trees: the resolver loads its NSS modules and OpenSSL its
//    providers and engines lazily (mapping a library needs only the right to read it);
//  - the loader's cache, which dlopen consults for a bare library name;
//  - the system's trust store: /etc/ssl/certs links into the two ca-certificates trees;
//  - what the resolver and TLS read on demand (resolv.conf is followed to its target);
//  - the local time zone, which the C library reads on first use;
//  - the random and null devices;
//  - the process's own /proc entry, read by glibc and by the sanitizers'
//    leak check at exit.
// No home directory, no /etc beyond these files.
constexpr const char* kSystemReadable[] = {
    "/usr/lib", "/lib", "/usr/lib64", "/lib64", "/usr/local/lib", "/etc/ld.so.cache",
    "/etc/ssl", "/usr/lib/ssl", "/usr/share/ca-certificates", "/usr/local/share/ca-certificates",
    "/etc/resolv.conf", "/etc/hosts", "/etc/nsswitch.conf", "/etc/host.conf", "/etc/gai.conf",
    "/etc/localtime", "/usr/share/zoneinfo", "/dev/urandom", "/dev/random", "/dev/null", "/proc/self",
};

// The resolver falls back to TCP for an answer too long for UDP.
constexpr std::uint16_t kNameServerPort = 53;

// A directory of one's own may link its entries to certificates anywhere;
// each link's target is named, since a rule holds what it is given, not the
// link.  (The system's store links only into the ca-certificates trees.)
void addLinkTargets(const std::string& directory, std::vector<std::string>& readable) {
  const base::UniqueDir listing = base::openDirectory(directory);
  if (!listing) return;
  while (const dirent* entry = readdir(listing.get())) {
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    const std::string path = directory + "/" + entry->d_name;
    char target[PATH_MAX];
    if (realpath(path.c_str(), target) != nullptr) readable.emplace_back(target);
  }
}

std::optional<std::vector<std::uint16_t>> connectPorts(const config::Url& server, const ProxySetting& proxy) {
  std::vector<std::uint16_t> ports = {server.port, kNameServerPort};
  if (proxy.proxy.value.empty()) return ports;
  const auto port = proxyPort(proxy.proxy.value);
  // A port this program cannot work out: leave connections unrestricted
  // rather than break the proxy.
  if (!port) return std::nullopt;
  ports.push_back(*port);
  return ports;
}

}  // namespace

base::LandlockRules sendRules(const config::Url& server, const TrustSources& roots, const ProxySetting& proxy) {
  base::LandlockRules rules;
  rules.readable.assign(std::begin(kSystemReadable), std::end(kSystemReadable));
  for (const std::string* file : {&roots.fileVariable, &roots.system.caFile}) {
    if (!file->empty()) rules.readable.push_back(*file);
  }
  for (const std::string_view directory : base::splitColons(roots.system.caDirectory)) {
    rules.readable.emplace_back(directory);
  }
  for (const std::string_view directory : base::splitColons(roots.directoryVariable)) {
    rules.readable.emplace_back(directory);
    addLinkTargets(std::string(directory), rules.readable);
  }
  rules.connectPorts = connectPorts(server, proxy);
  return rules;
}

base::LandlockOutcome confineSend(const config::Url& server, const TrustSources& roots, const ProxySetting& proxy,
                                  const base::Trace& trace) {
  base::LandlockOutcome outcome = base::restrictProcess(sendRules(server, roots, proxy));
  trace([&] { return "sandbox: " + base::describe(outcome); });
  return outcome;
}

}  // namespace ntfy
