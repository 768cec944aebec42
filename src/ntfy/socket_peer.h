// The peer of a connected socket, as the trace names it.
#pragma once

#include <optional>
#include <string>

namespace ntfy {

// The address and port a connected TCP socket talks to, as "127.0.0.1 port
// 443"; none for another kind of socket or one not connected.
[[nodiscard]] std::optional<std::string> socketPeer(int socket);

}  // namespace ntfy
