// The one way parameterised cases are named: by the row's own name, so that a
// failure and --gtest_filter say which row of a table it was.  A row is named
// by its `name` field, or by its name() where the name is worked out from the
// row (a file mode, say); a row of testing::Combine by its parts' names, one
// after the other.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace testsupport {

template <typename Case>
std::string caseName(const Case& row) {
  if constexpr (requires { row.name(); }) {
    return row.name();
  } else {
    return std::string(row.name);
  }
}

template <typename... Parts>
std::string caseName(const std::tuple<Parts...>& row) {
  return std::apply([](const Parts&... part) { return (caseName(part) + ...); }, row);
}

// For INSTANTIATE_TEST_SUITE_P's last argument.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return caseName(info.param);
  }
};

}  // namespace testsupport
