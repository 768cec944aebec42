// Dependencies that record what the send flow asked of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command/dependencies.h"

namespace commandtest {

struct RecordingPublisher final : command::publisher {
  base::Error answer;
  std::vector<ntfy::Notification> published;
  std::optional<base::Clock::time_point> deadline;

  base::Error Publish(const base::Context& context, const config::Publisher&,
                      const ntfy::Notification& notification) override {
    published.push_back(notification);
    deadline = context.deadline();
    return answer;
  }
};

struct FakeWorld {
  std::vector<std::string> calls;  // in the order the send flow made them
  base::Result<config::Publisher> settings = config::Publisher{};
  base::Result<std::string> hostname = std::string("nas");
  std::shared_ptr<RecordingPublisher> publisher = std::make_shared<RecordingPublisher>();

  command::dependencies deps() {
    return {
        .loadConfig = [this] { calls.push_back("loadConfig"); return settings; },
        .hostname = [this] { calls.push_back("hostname"); return hostname; },
        .publisher = publisher,
    };
  }
};

}  // namespace commandtest
