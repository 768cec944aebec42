// Ownership of an open directory listing: closed on every way out of the
// scope that opened it.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>

namespace base {

struct DirectoryCloser {
  void operator()(DIR* directory) const noexcept { closedir(directory); }
};
using UniqueDir = std::unique_ptr<DIR, DirectoryCloser>;

// Empty when the directory cannot be opened (errno says why).
inline UniqueDir openDirectory(const std::string& path) { return UniqueDir(opendir(path.c_str())); }

}  // namespace base
