// The two files shared with ntfy_stub.py: the script of answers it reads and
// the JSON-lines log it writes.  Texts travel as Latin-1, one code point per
// byte, so arbitrary bytes survive both ways.
#pragma once

#include <string>
#include <vector>

#include "support/ntfy_server.h"

namespace testsupport {

std::string scriptJson(const std::vector<Answer>& script);

struct ServerLog {
  std::vector<RecordedRequest> requests;
  int handshakeFailures = 0;
};

// Lines that do not parse (a line still being written) are skipped.
ServerLog parseServerLog(const std::string& text);

}  // namespace testsupport
