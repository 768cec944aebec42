#include "command/execute.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "base/environment.h"
#include "base/output.h"
#include "base/quote.h"
#include "command/exit_error.h"
#include "command/root_command.h"
#include "config/config.h"
#include "ntfy/publisher.h"

namespace command {
namespace {

// The kernel's node name may use all HOST_NAME_MAX (64) bytes; the buffer
// holds that and the terminating NUL, which glibc insists on fitting.
base::Result<std::string> systemHostname() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name) != 0) return base::fail(base::newSystemError("gethostname", errno));
  return std::string(name, strnlen(name, sizeof name));
}

// Lets the front end hold the ntfy publisher through its own interface.
class ntfyPublisher final : public publisher {
 public:
  explicit ntfyPublisher(ntfy::Publisher delegate) : delegate_(std::move(delegate)) {}
  base::Error Publish(const base::Context& context, const config::Publisher& settings,
                      const ntfy::Notification& notification) override {
    return delegate_.Publish(context, settings, notification);
  }

 private:
  ntfy::Publisher delegate_;
};

}  // namespace

int Execute(const base::Context& context, const std::vector<std::string>& args, int inputFd, int outputFd,
            int errorFd, bool stdinIsCharDevice) {
  dependencies deps{
      .loadConfig =
          [] {
            return config::LoadPublisher(base::environmentVariable,
                                         [] { return config::UserConfigDir(base::environmentVariable); });
          },
      .hostname = systemHostname,
      // Cheap: the HTTPS library is loaded only when a request is really sent.
      .publisher = std::make_shared<ntfyPublisher>(ntfy::NewPublisher()),
  };
  return execute(context, args, inputFd, outputFd, errorFd, stdinIsCharDevice, deps);
}

int execute(const base::Context& context, const std::vector<std::string>& args, int inputFd, int outputFd,
            int errorFd, bool stdinIsCharDevice, const dependencies& deps) {
  const auto root = newRootCommand(context, inputFd, outputFd, stdinIsCharDevice, deps);
  const base::Error err = root->execute(args, cli::Streams{.out = outputFd, .err = errorFd}, base::environmentVariable);
  return err ? reportFailure(err, errorFd) : kExitOK;
}

int reportFailure(const base::Error& err, int errorFd) {
  // A failure with a status of its own may sit anywhere in the chain; all
  // others (parse errors among them) are usage failures.
  int status = kExitUsage;
  std::string text = err->Error();
  if (const exitError* withStatus = base::as<exitError>(err)) {
    status = withStatus->code;
    text = withStatus->message;
  }
  // Paths and other outside text in the message may hold control characters.
  base::writeAll(errorFd, "pelkor: " + base::escapeControls(text) + "\n");
  return status;
}

}  // namespace command
