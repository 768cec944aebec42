/*
 * Serves bytes from a buffer that is refilled only once start_ has caught up with end_.
 */
#include "config/byte_reader.h"

#include <unistd.h>

#include <cerrno>

namespace config {

bool ByteReader::fill() {
  if (start_ < end_) return true;
  // End and failure are final: read is not called again after either.
  if (atEnd_ || failure_.has_value()) return false;
  for (;;) {
    const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
    if (count > 0) {
      start_ = 0;
      end_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count == 0) {
      atEnd_ = true;
      return false;
    }
    if (errno != EINTR) {
      failure_ = base::systemError("read " + name_, errno);
      return false;
    }
  }
}

int ByteReader::peek() {
  if (!fill()) return failure_.has_value() ? kFailed : kEnd;
  // Without the cast, a signed char 0xFF would become -1 and pass for kEnd.
  return static_cast<unsigned char>(buffer_[start_]);
}

int ByteReader::get() {
  const int byte = peek();
  if (byte >= 0) ++start_;
  return byte;
}

}  // namespace config
