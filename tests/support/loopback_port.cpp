/*
 * Binds a TCP socket to a free loopback port, reads the number back and, in listening mode, queues
 * connections that a poll can then detect.
 */
#include "support/loopback_port.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace testsupport {

LoopbackPort::LoopbackPort(Mode mode) : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // The port stays 0 here, so bind lets the kernel choose one, and only getsockname afterwards
  // tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (!socket_ || bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (mode == Mode::kListening && listen(socket_.get(), 8) != 0) ||
      getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
}

bool LoopbackPort::connectionPending() const {
  pollfd ready{socket_.get(), POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

}  // namespace testsupport
