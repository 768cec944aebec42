// A fresh directory below the system's temporary directory, with helpers that
// place real files, modes, links and FIFOs in it; removed with everything
// inside when the object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Each makes the folders on the way and returns the new entry's path.
  // Writes a file with exactly this mode, whatever the umask.
  std::string write(const std::string& name, const std::string& content, mode_t mode = 0600) const;
  std::string directory(const std::string& name, mode_t mode = 0700) const;
  std::string symlink(const std::string& name, const std::string& pointsTo) const;
  std::string fifo(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace testsupport
