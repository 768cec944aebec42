#include "ntfy/send_sandbox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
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
//  - the system's trust store: /etc/ssl/certs links into the two ca-certificates
//    trees (never the rest of /etc/ssl: /etc/ssl/private holds keys);
//  - what the resolver and TLS read on demand (resolv.conf is followed to its target);
//  - the local time zone, which the C library reads on first use;
//  - the random and null devices;
//  - the process's own /proc entry, read by glibc and by the sanitizers'
//    leak check at exit.
// No home directory, no /etc beyond these files.
constexpr const char* kSystemReadable[] = {
    "/usr/lib", "/lib", "/usr/lib64", "/lib64", "/usr/local/lib", "/etc/ld.so.cache",
    "/etc/ssl/certs", "/usr/lib/ssl", "/usr/share/ca-certificates", "/usr/local/share/ca-certificates",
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

// "host", "host:port", "[v6]" or "[v6]:port"; an empty port ("host:") is the
// scheme's default, as libcurl reads it.
std::optional<std::uint16_t> portOf(std::string_view hostAndPort, std::uint16_t fallback) {
  const std::size_t bracket = hostAndPort.rfind(']');
  const std::size_t colon = hostAndPort.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return fallback;
  if (colon + 1 == hostAndPort.size()) return fallback;
  return parsePort(hostAndPort.substr(colon + 1));
}

// OpenSSL's configuration file (OPENSSL_CONF, or Debian's default) and the
// files and directories its ".include" lines name, read when OpenSSL starts
// and again by providers loaded late.
void addOpensslConfiguration(const base::EnvironmentLookup& environment, std::vector<std::string>& readable) {
  std::string file = environment("OPENSSL_CONF");
  if (file.empty()) file = "/usr/lib/ssl/openssl.cnf";
  char target[PATH_MAX];
  if (realpath(file.c_str(), target) == nullptr) return;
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

// "dir" or "/dir" against the working directory, which a rule and OpenSSL
// both read it from; a later change of directory would part them.
std::string absolute(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  char directory[PATH_MAX];
  if (getcwd(directory, sizeof directory) == nullptr) return path;
  return std::string(directory) + "/" + path;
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
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
  if (!listing) return;
  const std::vector<std::string> trees = readable;
  while (const dirent* entry = readdir(listing.get())) {
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    const std::string path = directory + "/" + entry->d_name;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;  // not a link
    const std::string_view named(target, static_cast<std::size_t>(length));
    if (named.find('/') == std::string_view::npos) continue;
    struct stat status {};
    if (named.front() == '/' && named.find("/..") == std::string_view::npos && beneathAny(named, trees) &&
        lstat(std::string(named).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      continue;
    }
    if (realpath(path.c_str(), target) == nullptr || beneathAny(target, trees)) continue;
    if (stat(target, &status) == 0 && S_ISREG(status.st_mode)) readable.emplace_back(target);
  }
}

std::optional<std::vector<std::uint16_t>> connectPorts(std::string_view url,
                                                       const base::EnvironmentLookup& environment) {
  // "https://host[:port]/topic"
  const std::size_t start = url.find("://");
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view rest = url.substr(start + 3);
  const auto server = portOf(rest.substr(0, rest.find('/')), kHttpsPort);
  if (!server) return std::nullopt;
  std::vector<std::uint16_t> ports = {*server, kNameServerPort};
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

base::LandlockRules sendRules(std::string_view url, const TrustSources& roots,
                              const base::EnvironmentLookup& environment) {
  base::LandlockRules rules;
  rules.readable.assign(std::begin(kSystemReadable), std::end(kSystemReadable));
  for (const std::string* file : {&roots.fileVariable, &roots.system.caFile}) {
    if (!file->empty()) rules.readable.push_back(*file);
  }
  addOpensslConfiguration(environment, rules.readable);
  std::vector<std::string> directories = splitColons(roots.system.caDirectory);
  for (const std::string& directory : splitColons(roots.directoryVariable))
    directories.push_back(absolute(directory));
  // The system's directory is often named by SSL_CERT_DIR as well: walked once.
  std::sort(directories.begin(), directories.end());
  directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
  for (const std::string& directory : directories) rules.readable.push_back(directory);
  for (const std::string& directory : directories) addLinkTargets(directory, rules.readable);
  rules.connectPorts = connectPorts(url, environment);
  return rules;
}

}  // namespace ntfy
