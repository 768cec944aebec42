#include "base/error.h"

#include <gtest/gtest.h>

namespace {

class CodedError final : public base::Failure {
 public:
  explicit CodedError(int code) : code(code) {}
  std::string Error() const override { return "coded " + std::to_string(code); }
  int code;
};

TEST(ErrorChain, WrapKeepsCauseReachableByIdentityAndType) {
  const base::Error shared = base::newError("message is empty");
  const base::Error wrapped = base::wrap("outer", base::wrap("inner", shared));
  EXPECT_EQ(wrapped->Error(), "outer: inner: message is empty");
  EXPECT_TRUE(base::is(wrapped, shared));
  EXPECT_FALSE(base::is(wrapped, base::newError("message is empty"))) << "same text is not the same value";

  const base::Error typed = base::wrap("outer", std::make_shared<CodedError>(7));
  const CodedError* found = base::as<CodedError>(typed);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->code, 7);
  EXPECT_EQ(base::as<CodedError>(wrapped), nullptr);
  EXPECT_EQ(base::as<CodedError>(nullptr), nullptr);
}

TEST(ErrorChain, SystemErrorIsLowerCaseAndKeepsErrno) {
  const base::Error err = base::wrap("open pelkor config", base::newSystemError("open /nope", ENOENT));
  EXPECT_EQ(err->Error(), "open pelkor config: open /nope: no such file or directory");
  ASSERT_NE(base::as<base::SystemError>(err), nullptr);
  EXPECT_EQ(base::as<base::SystemError>(err)->code(), ENOENT);
}

}  // namespace
