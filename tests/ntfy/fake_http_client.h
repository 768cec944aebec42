// A scripted HttpClient: records every request and hands back the next
// scripted result.  Running past the script is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ntfy/http_client.h"

namespace ntfy::testing {

class FakeHttpClient final : public HttpClient {
 public:
  explicit FakeHttpClient(std::vector<base::Result<Response>> script) : script_(std::move(script)) {}

  base::Result<Response> send(base::Deadline deadline, const Request& request) override {
    deadlines.push_back(deadline);
    requests.push_back(request);
    if (onSend) onSend();
    if (requests.size() > script_.size()) {
      ADD_FAILURE() << "unexpected request " << requests.size();
      return base::fail(base::ErrorKind::kNetwork, "no scripted answer");
    }
    return script_[requests.size() - 1];
  }

  std::vector<Request> requests;
  std::vector<base::Deadline> deadlines;  // what each request was given
  std::function<void()> onSend;

 private:
  std::vector<base::Result<Response>> script_;
};

inline base::Result<Response> answer(std::int64_t status, std::string retryAfter = "") {
  return Response{.statusCode = status, .retryAfter = std::move(retryAfter), .body = {}};
}

inline base::Result<Response> failure(base::ErrorKind kind, std::string message) {
  return base::fail(kind, std::move(message));
}

}  // namespace ntfy::testing
