// A scripted HttpClient: records every request and hands back the next
// scripted result.  Running past the script is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "transport/http_client.h"

namespace testsupport {

class FakeHttpClient final : public transport::HttpClient {
 public:
  explicit FakeHttpClient(std::vector<base::Result<transport::Response>> script)
      : script_(std::move(script)) {}

  base::Result<transport::Response> send(base::Deadline deadline,
                                         const transport::Request& request) override {
    deadlines.push_back(deadline);
    requests.push_back(request);
    if (onSend) onSend();
    if (requests.size() > script_.size()) {
      ADD_FAILURE() << "unexpected request " << requests.size();
      return base::fail(base::ErrorKind::kNetwork, "no scripted answer");
    }
    return script_[requests.size() - 1];
  }

  std::vector<transport::Request> requests;
  std::vector<base::Deadline> deadlines;  // what each request was given
  std::function<void()> onSend;

 private:
  std::vector<base::Result<transport::Response>> script_;
};

inline base::Result<transport::Response> answer(std::int64_t status, std::string retryAfter = "") {
  return transport::Response{.statusCode = status, .retryAfter = std::move(retryAfter)};
}

inline base::Result<transport::Response> failure(base::ErrorKind kind, std::string message) {
  return base::fail(kind, std::move(message));
}

}  // namespace testsupport
