// A fresh directory per test with helpers to place real files, modes and
// links in it; removed with everything inside when the test ends.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace configtest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelkor-config-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Writes content to name (creating folders on the way) and sets the mode exactly.
  std::string file(const std::string& name, const std::string& content, mode_t mode = 0600) const {
    const std::string target = *this / name;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << target;
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
    EXPECT_EQ(::chmod(target.c_str(), mode), 0);
    return target;
  }

  std::string directory(const std::string& name, mode_t mode = 0700) const {
    const std::string target = *this / name;
    std::filesystem::create_directories(target);
    EXPECT_EQ(::chmod(target.c_str(), mode), 0);
    return target;
  }

  std::string symlink(const std::string& name, const std::string& pointsTo) const {
    const std::string target = *this / name;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    EXPECT_EQ(::symlink(pointsTo.c_str(), target.c_str()), 0);
    return target;
  }

  std::string fifo(const std::string& name) const {
    const std::string target = *this / name;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path());
    EXPECT_EQ(::mkfifo(target.c_str(), 0600), 0);
    return target;
  }

 private:
  std::string path_;
};

}  // namespace configtest
