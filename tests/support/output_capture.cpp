#include "support/output_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

OutputCapture::OutputCapture() {
  // The file has no name: it goes when the last descriptor to it closes.
  if (std::FILE* file = std::tmpfile()) {
    file_.reset(fcntl(fileno(file), F_DUPFD_CLOEXEC, 0));
    std::fclose(file);
  }
  EXPECT_TRUE(file_) << "cannot make a temporary file";
}

std::string OutputCapture::text() const {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = pread(file_.get(), buffer, sizeof buffer, static_cast<off_t>(all.size()))) > 0;) {
    all.append(buffer, static_cast<std::size_t>(n));
  }
  return all;
}

}  // namespace testsupport
