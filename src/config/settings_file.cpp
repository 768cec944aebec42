#include "config/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/file_descriptor.h"
#include "config/clean_path.h"
#include "config/credential_file.h"
#include "config/decode_settings_file.h"

namespace config {
namespace {

struct Location {
  std::string path;
  bool isDefault;
};

base::Result<Location> locate(std::string_view explicitPath, const base::EnvironmentLookup& environment) {
  if (!explicitPath.empty()) return Location{std::string(explicitPath), false};
  auto directory = userConfigDir(environment);
  if (!directory) return base::fail(base::withContext("resolve user config directory", directory.error()));
  return Location{cleanPath(*directory + "/pelkor/config.json"), true};
}

// The checks read the open descriptor, so they apply to exactly the file that is decoded.
base::Status checkTrusted(int fd, const std::string& path, const base::EnvironmentLookup& environment,
                          const base::Trace& trace) {
  struct stat status{};
  if (::fstat(fd, &status) != 0) {
    return base::fail(base::withContext("inspect pelkor config", base::systemError("stat " + path, errno)));
  }
  if (!S_ISREG(status.st_mode))
    return base::fail(base::ErrorKind::kInvalidInput, "pelkor config must be a regular file");
  // The file holds the token: nobody but its owner may read or change it.
  if ((status.st_mode & 077) == 0) return {};
  // Except a systemd credential, which systemd 257 leaves root's and readable
  // by the service's user through an access list: no one else can read it.
  if (isInCredentialsDirectory(path, environment("CREDENTIALS_DIRECTORY")) &&
      isPrivateCredential(fd, status)) {
    trace([] { return std::string("settings file: a credential only root and this service can read"); });
    return {};
  }
  return base::fail(base::ErrorKind::kInvalidInput, "pelkor config must be owner-only");
}

}  // namespace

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

base::Result<SettingsFile> loadSettingsFile(std::string_view explicitPath,
                                            const base::EnvironmentLookup& environment,
                                            const base::Trace& trace) {
  const Location location = TRY(locate(explicitPath, environment));
  // O_NONBLOCK: a named pipe at the path must not wait for a writer before the
  // regular-file check refuses it.  O_NOCTTY: a terminal there must not become
  // our controlling terminal.
  const base::UniqueFd file(::open(location.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) {
    const int code = errno;
    if (code == ENOENT && location.isDefault) {
      trace([&] { return "settings file: none at " + location.path; });
      return SettingsFile{};
    }
    return base::fail(
        base::withContext("open pelkor config", base::systemError("open " + location.path, code)));
  }
  trace([&] { return "settings file: " + location.path + (location.isDefault ? "" : " (PELKOR_CONFIG)"); });
  TRY(checkTrusted(file.get(), location.path, environment, trace));
  ByteReader input(file.get(), location.path);
  return decodeSettingsFile(input);
}

}  // namespace config
