// Opening the libraries a send needs: lazily bound, every function pelkor
// calls still looked up at once, and a clean error for what is missing.
#include "base/shared_library.h"

#include <gtest/gtest.h>

namespace {

// Built beside this test; see unbound_library.cpp.
constexpr const char* kUnboundLibrary = PELKOR_UNBOUND_LIBRARY;

TEST(SharedLibrary, BindsCallsOnFirstUseOnly) {
  // Binding at load would fail on the call to a function defined nowhere,
  // which nothing here ever makes.
  const auto library = base::openSharedLibrary(kUnboundLibrary, "unbound");
  ASSERT_TRUE(library.has_value()) << library.error().message;
  int (*answer)() = nullptr;
  ASSERT_TRUE(base::resolve(*library, "pelkorAnswer", answer));
  EXPECT_EQ(answer(), 42);
}

TEST(SharedLibrary, TellsAMissingFunction) {
  const auto library = base::openSharedLibrary(kUnboundLibrary, "unbound");
  ASSERT_TRUE(library.has_value()) << library.error().message;
  int (*missing)() = +[] { return 0; };
  EXPECT_FALSE(base::resolve(*library, "pelkorFunctionDefinedNowhere", missing));
  EXPECT_EQ(missing, nullptr);
}

TEST(SharedLibrary, TellsAMissingLibrary) {
  const auto library = base::openSharedLibrary("libpelkor-no-such-library.so.1", "no such library");
  ASSERT_FALSE(library.has_value());
  EXPECT_EQ(library.error().kind, base::ErrorKind::kNetwork);
  EXPECT_TRUE(library.error().message.starts_with("load no such library: libpelkor-no-such-library.so.1"))
      << library.error().message;
}

}  // namespace
