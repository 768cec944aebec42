#include "config/settings.h"

#include "base/text.h"
#include "config/settings_file.h"

namespace config {
namespace {

// An environment value replaces the setting whole; an empty one leaves it alone.
std::string override(std::string current, std::string fromEnvironment) {
  return fromEnvironment.empty() ? current : fromEnvironment;
}

// "settings: server_url from the file, topic from PELKOR_TOPIC over the
// file's, token not set": names only, never a value.
std::string settingSources(const SettingsFile& file, const base::EnvironmentLookup& environment) {
  std::string sources = "settings:";
  const char* separator = " ";
  for (const Setting& each : kSettings) {
    const bool inFile = !(file.*each.field).empty();
    sources += separator;
    sources += each.key;
    if (!environment(each.variable).empty()) {
      sources += " from " + std::string(each.variable) + (inFile ? " over the file's" : "");
    } else {
      sources += inFile ? " from the file" : " not set";
    }
    separator = ", ";
  }
  return sources;
}

}  // namespace

base::Result<Settings> loadSettings(const base::EnvironmentLookup& environment, const base::Trace& trace) {
  // The file is read even when the environment supplies everything, so an
  // unsafe file is always reported.
  SettingsFile settings = TRY(loadSettingsFile(environment("PELKOR_CONFIG"), environment, trace));
  trace([&] { return settingSources(settings, environment); });
  for (const Setting& each : kSettings) {
    settings.*each.field = override(std::move(settings.*each.field), environment(each.variable));
  }
  Endpoint endpoint = TRY(validateEndpoint(settings.serverUrl, settings.topic));
  // Only now: a valid server URL holds no credentials.
  trace([&] {
    return "server " + endpoint.serverUrl.scheme + "://" + authority(endpoint.serverUrl) + ", topic " +
           endpoint.topic;
  });
  if (base::isBlank(settings.token))
    return base::fail(base::ErrorKind::kInvalidInput, "ntfy token is required");
  return Settings{.endpoint = std::move(endpoint), .token = std::move(settings.token)};
}

}  // namespace config
