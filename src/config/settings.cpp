#include "config/settings.h"

#include "base/text.h"
#include "config/settings_file.h"

namespace config {
namespace {

// An environment value replaces the setting whole; an empty one leaves it alone.
std::string override(std::string current, std::string fromEnvironment) {
  return fromEnvironment.empty() ? current : fromEnvironment;
}

}  // namespace

base::Result<Settings> loadSettings(const base::EnvironmentLookup& environment) {
  // The file is read even when the environment supplies everything, so an
  // unsafe file is always reported.
  SettingsFile settings = TRY(loadSettingsFile(environment("PELKOR_CONFIG"), environment));
  for (const Setting& each : kSettings) {
    settings.*each.field = override(std::move(settings.*each.field), environment(each.variable));
  }
  Endpoint endpoint = TRY(validateEndpoint(settings.serverURL, settings.topic));
  if (base::isBlank(settings.token))
    return base::fail(base::ErrorKind::kInvalidInput, "ntfy token is required");
  return Settings{.endpoint = std::move(endpoint), .token = std::move(settings.token)};
}

}  // namespace config
