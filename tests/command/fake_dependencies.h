// Dependencies that record what the send flow asked of them.
#pragma once

#include <string>
#include <vector>

#include "command/dependencies.h"
#include "support/environment_of.h"

namespace testsupport {

struct FakeWorld {
  Variables environment;           // the process's, as main.cpp would hand it on
  std::vector<std::string> calls;  // in the order the send flow made them
  base::Result<config::Settings> settings = config::Settings{};
  base::Result<std::string> hostname = std::string("nas");
  base::Status deliveryAnswer;
  std::vector<ntfy::Notification> delivered;
  std::vector<base::Deadline> deadlines;  // one per delivery

  command::Dependencies dependencies() {
    return {
        .environment = environmentOf(environment),
        .loadSettings =
            [this](const base::Trace&) {
              calls.push_back("loadSettings");
              return settings;
            },
        .hostname =
            [this] {
              calls.push_back("hostname");
              return hostname;
            },
        .deliver =
            [this](base::Deadline deadline, const config::Settings&, const ntfy::Notification& notification,
                   const base::Trace&) {
              delivered.push_back(notification);
              deadlines.push_back(deadline);
              return deliveryAnswer;
            },
    };
  }
};

}  // namespace testsupport
