// Ownership of an open file descriptor: exactly one owner closes it, on every
// way out of the scope that opened it.
#pragma once

#include <utility>

namespace base {

class UniqueFd {
 public:
  // Takes `fd`; a negative value owns nothing, so a failed open() can be held as it is.
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes what is held and takes `fd` instead.  A failure to close is not
  // reported: by then nothing useful can be done about it.
  void reset(int fd = -1) noexcept;

 private:
  int fd_;
};

}  // namespace base
