// The one way parameterised cases are named: by their own `name` field, so
// that a failure and --gtest_filter say which row of a table it was.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// For INSTANTIATE_TEST_SUITE_P's last argument.
struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace testsupport
