#include "ntfy/send_sandbox.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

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

// Every variable libcurl may take a proxy from; which one it uses for a
// request (and whether no_proxy sends it direct) is libcurl's to decide.
constexpr const char* kProxyVariables[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                           "http_proxy"};

constexpr std::uint16_t kHttpsPort = 443;
constexpr std::uint16_t kOtherProxyPort = 1080;
// The resolver falls back to TCP for an answer too long for UDP.
constexpr std::uint16_t kNameServerPort = 53;

std::optional<std::uint16_t> parsePort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (!base::isDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "host", "host:port", "[v6]" or "[v6]:port".
std::optional<std::uint16_t> portOf(std::string_view hostAndPort, std::uint16_t fallback) {
  const std::size_t bracket = hostAndPort.rfind(']');
  const std::size_t colon = hostAndPort.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return fallback;
  return parsePort(hostAndPort.substr(colon + 1));
}

std::vector<std::string> splitColons(std::string_view list) {
  std::vector<std::string> parts;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    if (colon != 0) parts.emplace_back(list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return parts;
}

// A directory of one's own may link its entries to certificates anywhere;
// each link's target is named, since a rule holds what it is given, not the
// link.  (The system's store links only into the ca-certificates trees.)
void addLinkTargets(const std::string& directory, std::vector<std::string>& readable) {
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
  if (!listing) return;
  while (const dirent* entry = readdir(listing.get())) {
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    const std::string path = directory + "/" + entry->d_name;
    char target[PATH_MAX];
    if (realpath(path.c_str(), target) != nullptr) readable.emplace_back(target);
  }
}

std::optional<std::vector<std::uint16_t>> connectPorts(const config::Url& server,
                                                       const base::EnvironmentLookup& environment) {
  std::vector<std::uint16_t> ports = {server.port, kNameServerPort};
  for (const char* name : kProxyVariables) {
    const std::string proxy = environment(name);
    if (proxy.empty()) continue;
    const auto port = proxyPort(proxy);
    // A port this program cannot work out: leave connections unrestricted
    // rather than break the proxy.
    if (!port) return std::nullopt;
    ports.push_back(*port);
  }
  return ports;
}

}  // namespace

std::optional<std::uint16_t> proxyPort(std::string_view proxy) {
  std::string_view scheme = "http";
  if (const std::size_t separator = proxy.find("://"); separator != std::string_view::npos) {
    scheme = proxy.substr(0, separator);
    proxy.remove_prefix(separator + 3);
  }
  proxy = proxy.substr(0, proxy.find_first_of("/?#"));
  if (const std::size_t at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
  return portOf(proxy, base::equalsIgnoringAsciiCase(scheme, "https") ? kHttpsPort : kOtherProxyPort);
}

base::LandlockRules sendRules(const config::Url& server, const TrustSources& roots,
                              const base::EnvironmentLookup& environment) {
  base::LandlockRules rules;
  rules.readable.assign(std::begin(kSystemReadable), std::end(kSystemReadable));
  for (const std::string* file : {&roots.fileVariable, &roots.system.caFile}) {
    if (!file->empty()) rules.readable.push_back(*file);
  }
  for (const std::string& directory : splitColons(roots.system.caDirectory)) rules.readable.push_back(directory);
  for (const std::string& directory : splitColons(roots.directoryVariable)) {
    rules.readable.push_back(directory);
    addLinkTargets(directory, rules.readable);
  }
  rules.connectPorts = connectPorts(server, environment);
  return rules;
}

}  // namespace ntfy
