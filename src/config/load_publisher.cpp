#include "base/text.h"
#include "config/config.h"
#include "config/publisher_file.h"

namespace config {
namespace {

// An environment value replaces the setting whole; an empty one leaves it alone.
std::string override(std::string current, std::string fromEnvironment) {
  return fromEnvironment.empty() ? current : fromEnvironment;
}

}  // namespace

base::Result<Publisher> LoadPublisher(const EnvironmentLookup& environment,
                                      const ConfigDirLookup& configDir) {
  // The file is read even when the environment supplies everything, so an
  // unsafe file is always reported.
  auto file = loadPublisherFile(environment("PELKOR_CONFIG"), configDir);
  if (!file) return base::fail(file.error());
  publisherFile& settings = *file;
  for (const setting& each : kSettings) {
    settings.*each.field = override(std::move(settings.*each.field), environment(each.variable));
  }
  auto endpoint = ValidateEndpoint(settings.ServerURL, settings.Topic);
  if (!endpoint) return base::fail(endpoint.error());
  if (base::isBlank(settings.Token)) return base::fail(base::newError("ntfy token is required"));
  return Publisher{*std::move(endpoint), std::move(settings.Token)};
}

}  // namespace config
