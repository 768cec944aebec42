// A small buffered reader over read(2), so a file is decoded as a stream and
// never read into memory whole.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace config {

class ByteReader {
 public:
  static constexpr int kEnd = -1;     // end of input
  static constexpr int kFailed = -2;  // the read failed; see failure()

  // `name` appears in the read error ("read <name>: ...").  The descriptor stays the caller's.
  ByteReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

  // The next byte (0-255) without taking it, or kEnd or kFailed.
  int peek();
  // The next byte, taken, or kEnd or kFailed.
  int get();
  // The read failure, once peek or get has returned kFailed.
  const base::Error& failure() const { return *failure_; }

 private:
  bool fill();

  int fd_;
  std::string name_;
  std::array<char, 4096> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  std::optional<base::Error> failure_;
};

}  // namespace config
