// A TCP port on 127.0.0.1 held by a socket of the test's, so that nothing else
// takes it while a run is pointed at it.  Bound only, the port refuses every
// connection; listening, it queues connections and never accepts them, so that
// an attempt shows as a pending connection (or a test accepts them itself).
#pragma once

#include "base/file_descriptor.h"

namespace testsupport {

class LoopbackPort {
 public:
  enum class Mode { kRefusing, kListening };

  explicit LoopbackPort(Mode mode);

  int port() const { return port_; }  // 0 when the socket could not be set up
  // For a test that accepts the connections itself.
  int descriptor() const { return socket_.get(); }
  // A connection waits in the queue; never for a refusing port.
  bool connectionPending() const;

 private:
  base::UniqueFd socket_;
  int port_ = 0;
};

}  // namespace testsupport
