#include "config/user_config_dir.h"

namespace config {

base::Result<std::string> userConfigDir(const base::EnvironmentLookup& environment) {
  const std::string xdgConfigHome = environment("XDG_CONFIG_HOME");
  if (!xdgConfigHome.empty()) {
    // A relative value would depend on the working directory; HOME is not tried instead.
    if (!xdgConfigHome.starts_with('/')) {
      return base::fail(base::ErrorKind::kInvalidInput, "path in $XDG_CONFIG_HOME is relative");
    }
    return xdgConfigHome;
  }
  const std::string home = environment("HOME");
  if (home.empty()) {
    return base::fail(base::ErrorKind::kInvalidInput, "neither $XDG_CONFIG_HOME nor $HOME are defined");
  }
  return home + "/.config";
}

}  // namespace config
