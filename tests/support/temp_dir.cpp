/*
 * Makes a fresh directory for each object, fills it with files, directories, links and pipes on
 * request, and deletes the tree in the destructor. Names may contain slashes, since missing
 * parents are created first. A step that fails throws, except in the destructor, where errors are
 * dropped.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "base/file_descriptor.h"

namespace testsupport {
namespace {

std::filesystem::path makeParents(const std::string& target) {
  const std::filesystem::path path(target);
  std::filesystem::create_directories(path.parent_path());
  return path;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelkor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave directories without permissions behind; give them back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The mode changes before the iterator moves on, because only then does it open the directory
    // to descend. chmod follows links, so they are left out to keep directories outside the tree
    // untouched.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& content, mode_t mode) const {
  const std::filesystem::path file = makeParents(*this / name);
  const base::UniqueFd fd(open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) throw std::runtime_error("create " + file.string());
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
    if (n <= 0) throw std::runtime_error("write " + file.string());
    done += static_cast<std::size_t>(n);
  }
  // Set last and by fchmod, so the umask does not cut the mode and a file that already existed
  // gets it too.
  if (fchmod(fd.get(), mode) != 0) throw std::runtime_error("chmod " + file.string());
  return file.string();
}

std::string TempDir::directory(const std::string& name, mode_t mode) const {
  const std::string target = *this / name;
  std::filesystem::create_directories(target);
  // The umask limits what create_directories sets, so the last directory gets its exact mode here;
  // parents made on the way do not.
  if (chmod(target.c_str(), mode) != 0) throw std::runtime_error("chmod " + target);
  return target;
}

std::string TempDir::symlink(const std::string& name, const std::string& pointsTo) const {
  const std::string target = makeParents(*this / name).string();
  // pointsTo is not checked, so the link may dangle, but a name already in use makes the call
  // fail.
  if (::symlink(pointsTo.c_str(), target.c_str()) != 0) throw std::runtime_error("symlink " + target);
  return target;
}

std::string TempDir::fifo(const std::string& name) const {
  const std::string target = makeParents(*this / name).string();
  if (mkfifo(target.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + target);
  return target;
}

}  // namespace testsupport
