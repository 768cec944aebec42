#include "transport/proxy_setting.h"

#include "base/text.h"

namespace ntfy {
namespace {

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
// else before "://" belongs to the credentials.
bool isScheme(std::string_view text) {
  if (text.empty() || !base::isAsciiLetter(text.front())) return false;
  for (const char c : text) {
    if (!base::isAsciiLetter(c) && !base::isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

constexpr std::uint16_t kHttpsPort = 443;
constexpr std::uint16_t kOtherProxyPort = 1080;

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
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
    return fallback;
  if (colon + 1 == hostAndPort.size()) return fallback;
  return parsePort(hostAndPort.substr(colon + 1));
}

}  // namespace

ProxySetting proxyFromEnvironment(const base::EnvironmentLookup& environment) {
  return {.proxy = firstSet(environment, kProxyVariables),
          .exempt = firstSet(environment, kNoProxyVariables)};
}

std::string maskProxyCredentials(std::string_view proxy) {
  const std::size_t at = proxy.rfind('@');
  if (at == std::string_view::npos) return std::string(proxy);
  const std::size_t scheme = proxy.find("://");
  const std::size_t start =
      scheme != std::string_view::npos && isScheme(proxy.substr(0, scheme)) ? scheme + 3 : 0;
  return std::string(proxy.substr(0, start)) + "***" + std::string(proxy.substr(at));
}

std::string describeProxy(const ProxySetting& setting) {
  if (setting.proxy.value.empty()) return "proxy: none";
  std::string text = "proxy: " + maskProxyCredentials(setting.proxy.value) + " (from " +
                     std::string(setting.proxy.name) + ")";
  if (!setting.exempt.value.empty()) {
    text += "; not for " + setting.exempt.value + " (from " + std::string(setting.exempt.name) + ")";
  }
  return text;
}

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

}  // namespace ntfy
