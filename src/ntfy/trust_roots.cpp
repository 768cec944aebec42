#include "ntfy/trust_roots.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace ntfy {
namespace {

enum class DirectoryKind {
  missing,     // no such directory: nothing to look up
  plain,       // a directory with no lookup entries, so lookups find nothing
  hashed,      // lookup entries, every one a regular file
  unsafe,      // a lookup entry that is not a regular file (a FIFO, a device)
  unreadable,  // cannot be listed, so its entries cannot be vouched for
};

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// stat follows symbolic links, as the TLS library's own open does.
bool isRegularFile(const std::string& path) {
  struct stat status{};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Lists the directory once and stats only the names a lookup can open: about
// 150 of them for a system's store, well under a millisecond.
DirectoryKind inspectDirectory(const std::string& path) {
  struct stat status{};
  if (path.empty() || stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return DirectoryKind::missing;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(path.c_str()), closedir);
  if (!directory) return DirectoryKind::unreadable;
  bool certificates = false;
  while (const dirent* entry = readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (!isLookupName(name)) continue;
    if (entry->d_type != DT_REG) {
      // A dangling link makes the library's own stat fail, so it never opens
      // the name; anything else that is not a regular file could block it.
      if (fstatat(dirfd(directory.get()), entry->d_name, &status, 0) != 0) continue;
      if (!S_ISREG(status.st_mode)) return DirectoryKind::unsafe;
    }
    if (name[9] != 'r') certificates = true;
  }
  return certificates ? DirectoryKind::hashed : DirectoryKind::plain;
}

}  // namespace

bool isLookupName(std::string_view name) {
  constexpr std::size_t kHashLength = 8;
  if (name.size() < kHashLength + 2 || name[kHashLength] != '.') return false;
  for (std::size_t i = 0; i < kHashLength; ++i) {
    if (!isHexDigit(name[i])) return false;
  }
  std::string_view number = name.substr(kHashLength + 1);
  if (number.front() == 'r') number.remove_prefix(1);
  if (number.empty()) return false;
  for (const char c : number) {
    if (!isDigit(c)) return false;
  }
  return true;
}

base::Result<TrustPlan> planTrustRoots(const TrustSources& sources) {
  std::string file;
  if (!sources.fileVariable.empty()) {
    if (!isRegularFile(sources.fileVariable)) {
      return base::fail(base::newError("trusted roots: SSL_CERT_FILE is not a regular file"));
    }
    file = sources.fileVariable;
  } else if (isRegularFile(sources.system.caFile)) {
    file = sources.system.caFile;
  }

  const bool ownDirectory = !sources.directoryVariable.empty();
  const std::string& candidate = ownDirectory ? sources.directoryVariable : sources.system.caDirectory;
  DirectoryKind kind = inspectDirectory(candidate);
  if (kind == DirectoryKind::unsafe || kind == DirectoryKind::unreadable) {
    if (ownDirectory) {
      return base::fail(base::newError(kind == DirectoryKind::unsafe
                                           ? "trusted roots: SSL_CERT_DIR holds an entry that is not a regular file"
                                           : "trusted roots: SSL_CERT_DIR cannot be listed"));
    }
    kind = DirectoryKind::missing;  // the bundle alone still serves
  }
  const std::string directory = kind == DirectoryKind::missing ? "" : candidate;

  // A file named on its own holds the roots its user means; trying the
  // system's directory first would cost a refused handshake on every run.
  const bool directoryFirst =
      kind == DirectoryKind::hashed && (ownDirectory || sources.fileVariable.empty());
  if (!directoryFirst) return TrustPlan{.first = {file, directory}, .fallback = std::nullopt};
  TrustPlan plan{.first = {"", directory}, .fallback = std::nullopt};
  if (!file.empty()) plan.fallback = TrustRoots{file, directory};
  return plan;
}

}  // namespace ntfy
