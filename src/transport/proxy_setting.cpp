/*
 * Turns the proxy environment variables into one parsed setting and answers questions about it.
 * proxyFromEnvironment picks the first non-empty variable and parseProxyAddress splits its text
 * once; masked, connectPort, secrets and describeProxy then work from the stored parts alone.
 * proxyCredentials runs the same parser over the wider list of variables, so what it collects is
 * cut by the same rules as what masked replaces.
 */
#include "transport/proxy_setting.h"

#include "base/text.h"

namespace transport {
namespace {

// The order of `names` is the precedence. An empty value is passed over, so an empty https_proxy
// lets HTTPS_PROXY decide.
template <std::size_t Count>
ProxyVariable firstSet(const base::EnvironmentLookup& environment,
                       const std::array<std::string_view, Count>& names) {
  for (const std::string_view name : names) {
    std::string value = environment(name);
    if (!value.empty()) return {name, std::move(value)};
  }
  return {};
}

// A URL scheme: a letter, then letters, digits, "+", "-" or ".".  Anything
// else before "://" belongs to the credentials ("user:x://y@host").
bool isScheme(std::string_view text) {
  if (text.empty() || !base::isAsciiLetter(text.front())) return false;
  for (const char c : text) {
    if (!base::isAsciiLetter(c) && !base::isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

constexpr std::uint16_t kHttpsPort = 443;
constexpr std::uint16_t kOtherProxyPort = 1080;

// Five digits at most keep the value below 100000, so it cannot overflow before the range check.
// "00080" gives 80; "0", "65536" and "80a" give none.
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

}  // namespace

ProxyAddress parseProxyAddress(std::string_view text) {
  ProxyAddress address;
  address.text = text;
  std::string_view rest = text;
  if (const std::size_t separator = rest.find("://");
      separator != std::string_view::npos && isScheme(rest.substr(0, separator))) {
    address.scheme = std::string(rest.substr(0, separator));
    rest.remove_prefix(separator + 3);
  }
  const std::string_view afterScheme = rest;
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    address.credentials = std::string(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  address.shown = rest;

  std::string_view authority = afterScheme.substr(0, afterScheme.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  // "host", "host:port", "[v6]" or "[v6]:port".
  const std::size_t bracket = authority.rfind(']');
  const std::size_t colon = authority.rfind(':');
  // A colon inside the brackets belongs to the IPv6 address: "[::1]" has no port, "[::1]:3128" has
  // 3128.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket))
    address.port = authority.substr(colon + 1);
  return address;
}

std::string ProxyAddress::masked() const {
  if (!credentials) return text;
  return (scheme.empty() ? std::string() : scheme + "://") + "***@" + shown;
}

std::optional<std::uint16_t> ProxyAddress::connectPort() const {
  // An empty port ("host:") is the scheme's default, as libcurl reads it.
  if (port.empty()) return base::equalsIgnoringAsciiCase(scheme, "https") ? kHttpsPort : kOtherProxyPort;
  return parsePort(port);
}

std::vector<std::string> ProxyAddress::secrets() const {
  std::vector<std::string> parts;
  if (!credentials) return parts;
  const std::string_view whole = *credentials;
  const std::size_t colon = whole.find(':');
  const auto keep = [&](std::string_view part) {
    if (!part.empty()) parts.emplace_back(part);
  };
  keep(whole);
  // Without a colon the user name is the whole, which is already kept.
  if (colon == std::string_view::npos) return parts;
  keep(whole.substr(0, colon));
  keep(whole.substr(colon + 1));
  return parts;
}

ProxySetting proxyFromEnvironment(const base::EnvironmentLookup& environment) {
  ProxyVariable proxy = firstSet(environment, kProxyVariables);
  return {.variable = proxy.name,
          .address = parseProxyAddress(proxy.value),
          .exempt = firstSet(environment, kNoProxyVariables)};
}

// Exempted hosts are told only beside a proxy; without one they change nothing.
std::string describeProxy(const ProxySetting& setting) {
  if (setting.address.text.empty()) return "proxy: none";
  std::string text = "proxy: " + setting.address.masked() + " (from " + std::string(setting.variable) + ")";
  if (!setting.exempt.value.empty()) {
    text += "; not for " + setting.exempt.value + " (from " + std::string(setting.exempt.name) + ")";
  }
  return text;
}

// Variables that share a value contribute their secrets once each, so the list may hold
// duplicates.
std::vector<std::string> proxyCredentials(const base::EnvironmentLookup& environment) {
  std::vector<std::string> credentials;
  for (const std::string_view name : kCredentialVariables) {
    for (std::string& secret : parseProxyAddress(environment(name)).secrets())
      credentials.push_back(std::move(secret));
  }
  return credentials;
}

}  // namespace transport
