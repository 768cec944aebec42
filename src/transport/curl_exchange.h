// What one transfer learns from libcurl's callbacks, and the callbacks
// themselves, each given the Exchange as its user pointer.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "base/trace.h"
#include "transport/curl_api.h"
#include "transport/response_head.h"

namespace transport {

struct Exchange {
  ResponseHead head;
  std::size_t bodyBytes = 0;  // of every body read, up to kMaxAnswerBodyBytes
  // A callback threw and stopped the transfer.
  bool callbackFailed = false;
  const base::Trace* trace = nullptr;
  std::vector<int> sockets;              // every socket curl made, for the trace
  std::optional<std::size_t> announced;  // the one whose peer the trace named last
};

// CURLOPT_HEADERFUNCTION: each head line to the ResponseHead, status lines to the trace.
size_t onHeader(char* buffer, size_t size, size_t count, void* user) noexcept;
// CURLOPT_WRITEFUNCTION: reads up to kMaxAnswerBodyBytes and drops them.
size_t onBody(char* buffer, size_t size, size_t count, void* user) noexcept;
// CURLOPT_SOCKOPTFUNCTION: notes each socket, so that the trace can name its peer.
int onSocketMade(void* user, curl_socket_t socket, curlsocktype purpose) noexcept;
// CURLOPT_DEBUGFUNCTION: the few verbose lines the trace may show.
int onDebug(CURL* handle, curl_infotype type, char* data, size_t size, void* user) noexcept;

}  // namespace transport
