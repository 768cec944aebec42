/*
 * Describes for people which proxy the environment names, without showing its credentials.
 * describeProxy finds the first variable that holds a value, masks that address and then adds the
 * exempted hosts, which are looked up only when there is a proxy.
 */
#include "ntfy/proxy_setting.h"

#include <initializer_list>

#include "base/text.h"

namespace ntfy {
namespace {

struct Variable {
  // Only a view: it stays valid because the callers of firstSet pass string literals.
  std::string_view name;
  std::string value;
};

// The first variable in `names` that is set and not empty, as libcurl reads them.
Variable firstSet(const base::EnvironmentLookup& environment, std::initializer_list<std::string_view> names) {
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

}  // namespace

std::string maskProxyCredentials(std::string_view proxy) {
  const std::size_t at = proxy.rfind('@');
  if (at == std::string_view::npos) return std::string(proxy);
  const std::size_t scheme = proxy.find("://");
  const std::size_t start =
      scheme != std::string_view::npos && isScheme(proxy.substr(0, scheme)) ? scheme + 3 : 0;
  return std::string(proxy.substr(0, start)) + "***" + std::string(proxy.substr(at));
}

std::string describeProxy(const base::EnvironmentLookup& environment) {
  const Variable proxy = firstSet(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
  if (proxy.value.empty()) return "proxy: none";
  std::string text =
      "proxy: " + maskProxyCredentials(proxy.value) + " (from " + std::string(proxy.name) + ")";
  const Variable exempt = firstSet(environment, {"no_proxy", "NO_PROXY"});
  if (!exempt.value.empty()) text += "; not for " + exempt.value + " (from " + std::string(exempt.name) + ")";
  return text;
}

}  // namespace ntfy
