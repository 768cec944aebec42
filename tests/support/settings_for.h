// Settings for a test, made as a file and the environment would make them:
// through the real checks of the server URL and the topic.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "config/settings.h"

namespace testsupport {

inline config::Settings settingsFor(std::string_view serverUrl, std::string token = "tk_secret",
                                    std::string_view topic = "backups") {
  auto endpoint = config::validateEndpoint(serverUrl, topic);
  if (!endpoint) {
    ADD_FAILURE() << "settings for " << serverUrl << ": " << endpoint.error().message;
    return {};
  }
  return config::Settings{.endpoint = std::move(*endpoint), .token = std::move(token)};
}

}  // namespace testsupport
