// What code run in the test's own process writes to a descriptor, kept in an
// unnamed temporary file: any amount can be written before the test reads it,
// and nothing blocks.
#pragma once

#include <string>

#include "base/file_descriptor.h"

namespace testsupport {

class OutputCapture {
 public:
  OutputCapture();

  int fd() const { return file_.get(); }
  // Everything written so far.
  std::string text() const;

 private:
  base::UniqueFd file_;
};

}  // namespace testsupport
