#include "transport/curl_exchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "transport/acceptance.h"
#include "transport/http_client.h"

namespace transport {
namespace {

// The address and port a connected TCP socket talks to, as "127.0.0.1 port
// 443"; none for another kind of socket or one not connected.
std::optional<std::string> socketPeer(int socket) {
  int type = 0;
  socklen_t typeSize = sizeof type;
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM ||
      getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
    return std::nullopt;
  }
  char address[INET6_ADDRSTRLEN] = "";
  int port = 0;
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    inet_ntop(AF_INET, &v4.sin_addr, address, sizeof address);
    port = ntohs(v4.sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    inet_ntop(AF_INET6, &v6.sin6_addr, address, sizeof address);
    port = ntohs(v6.sin6_port);
  } else {
    return std::nullopt;
  }
  return std::string(address) + " port " + std::to_string(port);
}

// libcurl is C: no exception may unwind through it.  A callback that throws
// (an allocation or a lock failed) stops the transfer with `abortValue`
// instead and leaves a note for the transfer.
template <typename Result, typename Step>
Result guarded(Exchange& exchange, Result abortValue, Step step) noexcept {
  try {
    return step();
  } catch (...) {
    exchange.callbackFailed = true;
    return abortValue;
  }
}

// Names the peer once the first bytes go out to it: a TLS handshake's or a
// proxy's CONNECT.  libcurl's own "Connected to" line cannot serve: 8.x writes
// it only after the handshake, so a handshake that fails would name no peer;
// nor can its connection info, which 8.x fills in only then too.  So the
// socket itself is asked, the newest connected one first.  A reused
// connection is not named again; a new one is, even to the same peer.
void traceConnection(Exchange& exchange) {
  for (std::size_t index = exchange.sockets.size(); index-- > 0;) {
    const std::optional<std::string> peer = socketPeer(exchange.sockets[index]);
    if (!peer) continue;
    if (exchange.announced == index) return;
    exchange.announced = index;
    (*exchange.trace)([&] { return "Connected to " + *peer; });
    return;
  }
}

}  // namespace

size_t onHeader(char* buffer, size_t size, size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  return guarded(exchange, size_t{0}, [&] {
    const std::string_view line = withoutLineEnding({buffer, size * count});
    // Noted before anything here allocates: from this line on, the server has the notification.
    exchange.head.readLine(line);
    if (line.starts_with("HTTP/") && exchange.head.status() >= 200 && exchange.head.status() <= 299)
      noteAccepted();
    if (line.starts_with("HTTP/")) (*exchange.trace)([&] { return "answer: " + std::string(line); });
    return size * count;
  });
}

// Reads the body up to the cap and drops it; returning less than offered makes
// curl stop reading, so a longer body is never read to its end.
size_t onBody(char*, size_t size, size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t taken = std::min(size * count, kMaxAnswerBodyBytes - exchange.bodyBytes);
  exchange.bodyBytes += taken;
  return taken;
}

int onSocketMade(void* user, curl_socket_t socket, curlsocktype) noexcept {
  try {
    static_cast<Exchange*>(user)->sockets.push_back(socket);
  } catch (...) {  // a trace never changes a run
  }
  return CURL_SOCKOPT_OK;
}

// The trace's share of libcurl's verbose text: the address connected to and
// the TLS version.  Nothing else is passed on: its other lines may show a
// proxy's password, and its header lines the token.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    if (type == CURLINFO_SSL_DATA_OUT || type == CURLINFO_HEADER_OUT) traceConnection(exchange);
  } catch (...) {  // a trace never changes a run
  }
  if (type != CURLINFO_TEXT) return 0;
  const std::string_view text = withoutLineEnding({data, size});
  if (text.starts_with("SSL connection using ")) (*exchange.trace)(text);
  return 0;
}

}  // namespace transport
