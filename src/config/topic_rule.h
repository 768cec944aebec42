// The topic rule ^[-_A-Za-z0-9]{1,64}$ as a plain character check: cheaper
// than a regular-expression engine, and a final line feed cannot slip past an
// end anchor.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace config {

struct TopicRule {
  static constexpr std::size_t kMaxLength = 64;

  constexpr bool matches(std::string_view topic) const {
    return !topic.empty() && topic.size() <= kMaxLength && std::all_of(topic.begin(), topic.end(), allowed);
  }

  static constexpr bool allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  }
};

inline constexpr TopicRule kTopicRule{};

}  // namespace config
