#include "transport/trust_roots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/directory.h"
#include "base/text.h"

namespace transport {
namespace {

enum class DirectoryKind {
  kMissing,  // no such directory: nothing to look up
  kPlain,    // a directory with no lookup entries, so lookups find nothing
  kHashed,   // lookup entries, every one a regular file
  kUnsafe,   // a lookup entry that is not a regular file (a FIFO, a device), or a
             // directory that cannot be listed, so its entries cannot be vouched for
};

// The names a hashed-directory lookup opens: eight lower-case hex digits, a
// dot, an optional "r" (revocation lists) and a decimal number.
bool isLookupName(std::string_view name) {
  constexpr std::size_t kHashLength = 8;
  if (name.size() < kHashLength + 2 || name[kHashLength] != '.') return false;
  for (std::size_t i = 0; i < kHashLength; ++i) {
    if (base::hexDigitValue(name[i]) < 0 || base::lowerAscii(name[i]) != name[i]) return false;
  }
  std::string_view number = name.substr(kHashLength + 1);
  if (number.front() == 'r') number.remove_prefix(1);
  if (number.empty()) return false;
  for (const char c : number) {
    if (!base::isDigit(c)) return false;
  }
  return true;
}

// stat follows symbolic links, as the TLS library's own open does.
bool isRegularFile(const std::string& path) {
  struct stat status{};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Only root can add, remove or rename its entries.  Whoever plants a FIFO
// there could as well plant a root of their own.
bool onlyRootCanChange(const struct stat& directory) {
  return directory.st_uid == 0 && (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Lists the directory once and stats only the names a lookup can open: about
// 150 of them for a system's store, each through two links, about 0.6 ms.  A
// system directory that only root can change needs its names only, and not
// even those when whether it holds lookup entries changes nothing.
DirectoryKind inspectDirectory(const std::string& path, bool system, bool entriesMatter) {
  struct stat status{};
  if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return DirectoryKind::kMissing;
  }
  const bool checkEntries = !system || !onlyRootCanChange(status);
  if (!checkEntries && !entriesMatter) return DirectoryKind::kPlain;
  const base::UniqueDir directory = base::openDirectory(path);
  if (!directory) return DirectoryKind::kUnsafe;
  bool certificates = false;
  // readdir ends a listing and fails alike, with a null entry: only errno,
  // cleared before each call, tells them apart.  A listing cut short could
  // hide the very entry that blocks, so it counts as unsafe.
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr) {
      if (errno != 0) return DirectoryKind::kUnsafe;
      break;
    }
    const std::string_view name = entry->d_name;
    if (!isLookupName(name)) continue;
    if (checkEntries && entry->d_type != DT_REG) {
      // A dangling link makes the library's own stat fail, so it never opens
      // the name; anything else that is not a regular file could block it.
      if (fstatat(dirfd(directory.get()), entry->d_name, &status, 0) != 0) continue;
      if (!S_ISREG(status.st_mode)) return DirectoryKind::kUnsafe;
    }
    if (name[9] != 'r') certificates = true;
  }
  return certificates ? DirectoryKind::kHashed : DirectoryKind::kPlain;
}

// The TLS library takes a list of directories separated by colons, as
// SSL_CERT_DIR may hold.
struct Directories {
  std::string usable;   // those worth handing on, in their order
  bool hashed = false;  // one of them holds lookup entries
  bool unsafe = false;  // one of them was left out because it could block
};

// How a list of directories is looked at.
struct Inspection {
  bool system = false;        // the TLS library's own, where root decides trust
  bool entriesMatter = true;  // whether a directory holds lookup entries is needed
};

Directories inspectDirectories(std::string_view list, Inspection how) {
  Directories result;
  for (const std::string_view entry : base::splitColons(list)) {
    const std::string path(entry);
    switch (inspectDirectory(path, how.system, how.entriesMatter)) {
      case DirectoryKind::kMissing:
        continue;
      case DirectoryKind::kUnsafe:
        result.unsafe = true;
        continue;
      case DirectoryKind::kHashed:
        result.hashed = true;
        break;
      case DirectoryKind::kPlain:
        break;
    }
    result.usable += (result.usable.empty() ? "" : ":") + path;
  }
  return result;
}

}  // namespace

base::Result<TrustPlan> planTrustRoots(const TrustSources& sources) {
  const TrustRoots system = sources.system.value_or(TrustRoots{});
  std::string file;
  if (!sources.fileVariable.empty()) {
    if (!isRegularFile(sources.fileVariable)) {
      return base::fail(base::ErrorKind::kInvalidInput, "trusted roots: SSL_CERT_FILE is not a regular file");
    }
    // Asked here, after the sandbox: a root run has given up the capability
    // that read another user's file, and would otherwise fail in the handshake.
    if (access(sources.fileVariable.c_str(), R_OK) != 0) {
      return base::fail(base::ErrorKind::kInvalidInput, "trusted roots: SSL_CERT_FILE cannot be read");
    }
    file = sources.fileVariable;
  } else if (isRegularFile(system.caFile)) {
    file = system.caFile;
  }

  const bool ownDirectory = !sources.directoryVariable.empty();
  // Whether the system's directory holds lookup entries decides only whether
  // it goes before the bundle; beside SSL_CERT_FILE it never does.
  const Directories directories =
      ownDirectory ? inspectDirectories(sources.directoryVariable, {.system = false, .entriesMatter = true})
                   : inspectDirectories(system.caDirectory,
                                        {.system = true, .entriesMatter = sources.fileVariable.empty()});
  // The system's own directory loses only what is unsafe; the bundle still serves.
  if (directories.unsafe && ownDirectory) {
    return base::fail(
        base::ErrorKind::kInvalidInput,
        "trusted roots: SSL_CERT_DIR cannot be listed or holds an entry that is not a regular file");
  }

  // A file named on its own holds the roots its user means; trying the
  // system's directory first would cost a refused handshake on every run.
  const bool directoryFirst = directories.hashed && (ownDirectory || sources.fileVariable.empty());
  if (!directoryFirst) return TrustPlan{.first = {file, directories.usable}, .fallback = std::nullopt};
  TrustPlan plan{.first = {"", directories.usable}, .fallback = std::nullopt};
  if (!file.empty()) plan.fallback = TrustRoots{file, directories.usable};
  return plan;
}

}  // namespace transport
