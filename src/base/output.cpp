/*
 * Repeats write() until the text is gone or a call fails.
 */
#include "base/output.h"

#include <unistd.h>

#include <cerrno>

namespace base {

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Zero bytes written also ends the loop, which might otherwise spin.
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace base
