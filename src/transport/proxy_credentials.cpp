/*
 * Cuts each proxy variable down to the text before its last "@", with any scheme dropped first,
 * and collects that text whole and then split at its first colon.
 */
#include "transport/proxy_credentials.h"

#include <string_view>

#include "transport/proxy_setting.h"

namespace ntfy {

std::vector<std::string> proxyCredentials(const base::EnvironmentLookup& environment) {
  std::vector<std::string> credentials;
  const auto keep = [&](std::string_view part) {
    if (!part.empty()) credentials.emplace_back(part);
  };
  for (const std::string_view name : kCredentialVariables) {
    const std::string value = environment(name);
    std::string_view rest = value;
    // Any scheme, known or not: "socks9://user:pw@host" is refused with its password in the text.
    if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos)
      rest.remove_prefix(scheme + 3);
    const std::size_t at = rest.rfind('@');
    if (at == std::string_view::npos) continue;
    const std::string_view userInformation = rest.substr(0, at);
    keep(userInformation);
    const std::size_t colon = userInformation.find(':');
    // "me:a:b" adds "me" here and "a:b" below, since a password may hold colons. Without a colon
    // the whole text counts as the user name and is added again.
    keep(userInformation.substr(0, colon));
    if (colon != std::string_view::npos) keep(userInformation.substr(colon + 1));
  }
  return credentials;
}

}  // namespace ntfy
