#include "config/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/clean_path.h"
#include "config/decode_settings_file.h"

namespace config {
namespace {

// Closes the file on every way out; a failure to close a file only read is of no consequence.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { ::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct Location {
  std::string path;
  bool isDefault;
};

base::Result<Location> locate(std::string_view explicitPath, const ConfigDirLookup& configDir) {
  if (!explicitPath.empty()) return Location{std::string(explicitPath), false};
  auto directory = configDir();
  if (!directory) return base::fail(base::withContext("resolve user config directory", directory.error()));
  return Location{cleanPath(*directory + "/pelkor/config.json"), true};
}

// The checks read the open descriptor, so they apply to exactly the file that is decoded.
base::Status checkTrusted(int fd, const std::string& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return base::fail(base::withContext("inspect pelkor config", base::systemError("stat " + path, errno)));
  }
  if (!S_ISREG(status.st_mode))
    return base::fail(base::ErrorKind::kInvalidInput, "pelkor config must be a regular file");
  // The file holds the token: nobody but its owner may read or change it.
  if ((status.st_mode & 077) != 0)
    return base::fail(base::ErrorKind::kInvalidInput, "pelkor config must be owner-only");
  return {};
}

}  // namespace

base::Result<SettingsFile> loadSettingsFile(std::string_view explicitPath, const ConfigDirLookup& configDir,
                                            const base::Trace& trace) {
  const Location location = TRY(locate(explicitPath, configDir));
  // O_NONBLOCK: a named pipe at the path must not wait for a writer before the
  // regular-file check refuses it.  O_NOCTTY: a terminal there must not become
  // our controlling terminal.
  const int fd = ::open(location.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT && location.isDefault) {
      trace([&] { return "settings file: none at " + location.path; });
      return SettingsFile{};
    }
    return base::fail(
        base::withContext("open pelkor config", base::systemError("open " + location.path, code)));
  }
  const OpenFile file(fd);
  trace([&] { return "settings file: " + location.path + (location.isDefault ? "" : " (PELKOR_CONFIG)"); });
  TRY(checkTrusted(file.fd(), location.path));
  ByteReader input(file.fd(), location.path);
  return decodeSettingsFile(input);
}

}  // namespace config
