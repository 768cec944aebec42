// libcurl is opened only when a request is really sent.  This binary links no
// libcurl, so the dynamic loader tells whether the sender opened it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "message/input.h"
#include "ntfy/sender.h"
#include "support/settings_for.h"

namespace {

bool curlLoaded() {
  void* handle = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// Nothing listens there.
config::Settings closedPort(std::string token = "tk_secret") {
  return testsupport::settingsFor("https://127.0.0.1:1", std::move(token));
}

TEST(LazyLoad, LibcurlIsOpenedOnlyBySending) {
  ASSERT_FALSE(curlLoaded());
  const ntfy::Sender sender = ntfy::newSender([](std::string_view) { return std::string(); });
  EXPECT_FALSE(curlLoaded()) << "making the sender";

  const base::Deadline deadline;
  EXPECT_EQ(sender.deliver(deadline, closedPort(), {"", "t", ""}).error(), message::emptyMessage());
  EXPECT_EQ(sender.deliver(deadline, closedPort("tk\n"), {"hi", "t", ""}).error().kind,
            base::ErrorKind::kNetwork);
  EXPECT_FALSE(curlLoaded()) << "refusals before sending";

  const base::Status delivered = sender.deliver(deadline, closedPort(), {"hi", "t", ""});
  ASSERT_FALSE(delivered.has_value());
  EXPECT_EQ(delivered.error().kind, base::ErrorKind::kNetwork) << delivered.error().message;
  EXPECT_TRUE(curlLoaded()) << "a real attempt";
}

}  // namespace
