// libcurl is opened only when a request is really sent.  This binary links no
// libcurl, so the dynamic loader tells whether the publisher opened it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "message/input.h"
#include "ntfy/publisher.h"

namespace {

bool curlLoaded() {
  void* handle = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

config::Publisher closedPort(std::string token = "tk_secret") {
  config::Publisher settings;
  settings.ServerURL.scheme = "https";
  settings.ServerURL.host = "127.0.0.1:1";  // nothing listens there
  settings.Topic = "backups";
  settings.Token = std::move(token);
  return settings;
}

TEST(LazyLoad, LibcurlIsOpenedOnlyBySending) {
  ASSERT_FALSE(curlLoaded());
  const ntfy::Publisher publisher = ntfy::NewPublisher();
  EXPECT_FALSE(curlLoaded()) << "making the publisher";

  const auto context = base::Context::background();
  EXPECT_EQ(publisher.Publish(context, closedPort(), {"", "t", ""}), message::ErrEmpty);
  EXPECT_NE(base::as<ntfy::NetworkError>(publisher.Publish(context, closedPort("tk\n"), {"hi", "t", ""})),
            nullptr);
  EXPECT_FALSE(curlLoaded()) << "refusals before sending";

  const base::Error err = publisher.Publish(context, closedPort(), {"hi", "t", ""});
  EXPECT_NE(base::as<ntfy::NetworkError>(err), nullptr) << (err ? err->Error() : "delivered");
  EXPECT_TRUE(curlLoaded()) << "a real attempt";
}

}  // namespace
