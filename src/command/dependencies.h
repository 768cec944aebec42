// What the send flow needs from outside, passed in so that tests can replace it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "ntfy/publisher.h"

namespace command {

// Delivers one notification; null on success.
class publisher {
 public:
  virtual ~publisher() = default;
  virtual base::Error Publish(const base::Context& context, const config::Publisher& settings,
                              const ntfy::Notification& notification) = 0;
};

struct dependencies {
  std::function<base::Result<config::Publisher>()> loadConfig;
  std::function<base::Result<std::string>()> hostname;
  std::shared_ptr<command::publisher> publisher;
};

}  // namespace command
