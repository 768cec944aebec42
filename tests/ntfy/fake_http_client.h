// A scripted HttpClient: records every request and hands back the next
// scripted result.  Running past the script is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "transport/http_client.h"

namespace testsupport {

class FakeHttpClient final : public ntfy::HttpClient {
 public:
  explicit FakeHttpClient(std::vector<base::Result<ntfy::Response>> script) : script_(std::move(script)) {}

  base::Result<ntfy::Response> send(base::Deadline deadline, const ntfy::Request& request) override {
    deadlines.push_back(deadline);
    requests.push_back(request);
    if (onSend) onSend();
    if (requests.size() > script_.size()) {
      ADD_FAILURE() << "unexpected request " << requests.size();
      return base::fail(base::ErrorKind::kNetwork, "no scripted answer");
    }
    return script_[requests.size() - 1];
  }

  std::vector<ntfy::Request> requests;
  std::vector<base::Deadline> deadlines;  // what each request was given
  std::function<void()> onSend;

 private:
  std::vector<base::Result<ntfy::Response>> script_;
};

inline base::Result<ntfy::Response> answer(std::int64_t status, std::string retryAfter = "") {
  return ntfy::Response{.statusCode = status, .retryAfter = std::move(retryAfter)};
}

inline base::Result<ntfy::Response> failure(base::ErrorKind kind, std::string message) {
  return base::fail(kind, std::move(message));
}

}  // namespace testsupport
