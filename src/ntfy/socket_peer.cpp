/*
 * Asks the kernel for the socket's type and peer, then formats an IPv4 or IPv6 address with its
 * port.
 */
#include "ntfy/socket_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ntfy {

std::optional<std::string> socketPeer(int socket) {
  int type = 0;
  socklen_t typeSize = sizeof type;
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  // The type is checked too because a connected UDP socket also has a peer name.
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM ||
      getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
    return std::nullopt;
  }
  char address[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, address, sizeof address);
    // The port is stored in network byte order, so 443 is the bytes 01 BB.
    port = ntohs(v4.sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    inet_ntop(AF_INET6, &v6.sin6_addr, address, sizeof address);
    port = ntohs(v6.sin6_port);
  } else {
    // A connected Unix stream socket passes the checks above and ends here.
    return std::nullopt;
  }
  return std::string(address) + " port " + std::to_string(port);
}

}  // namespace ntfy
