// libcurl and libseccomp are opened only when a request is really sent.  This
// binary links neither, so the dynamic loader tells whether the delivery opened them.  The
// delivery confines the process once it has: the test ends there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "message/input.h"
#include "ntfy/delivery.h"
#include "support/settings_for.h"

namespace {

bool loaded(const char* library) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

bool curlLoaded() { return loaded("libcurl.so.4"); }
bool seccompLoaded() { return loaded("libseccomp.so.2"); }

// Nothing listens there.
config::Settings closedPort(std::string token = "tk_secret") {
  return testsupport::settingsFor("https://127.0.0.1:1", std::move(token));
}

TEST(LazyLoad, LibcurlIsOpenedOnlyBySending) {
  ASSERT_FALSE(curlLoaded());
  ASSERT_FALSE(seccompLoaded());
  const auto deliver = [](const config::Settings& settings, const ntfy::Notification& notification) {
    return ntfy::deliverNotification(base::Deadline(), settings, notification,
                                     [](std::string_view) { return std::string(); }, {});
  };
  EXPECT_EQ(deliver(closedPort(), {"", "t", ""}).error(), message::emptyMessage());
  EXPECT_TRUE(
      deliver(closedPort("tk\n"), {"hi", "t", ""}).error().message.starts_with("ntfy request: the token"));
  EXPECT_FALSE(curlLoaded()) << "refusals before sending";
  EXPECT_FALSE(seccompLoaded()) << "refusals before sending";

  const base::Status delivered = deliver(closedPort(), {"hi", "t", ""});
  ASSERT_FALSE(delivered.has_value());
  EXPECT_EQ(delivered.error().kind, base::ErrorKind::kNetwork) << delivered.error().message;
  EXPECT_TRUE(curlLoaded()) << "a real attempt";
  EXPECT_TRUE(seccompLoaded()) << "a real attempt, confined";
}

}  // namespace
