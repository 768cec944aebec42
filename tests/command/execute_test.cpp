// The front end through its dependencies seam: order of checks, the
// notification it builds, and how outcomes become the error line and status.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "command/execute.h"
#include "command/exit_error.h"
#include "command/fake_dependencies.h"
#include "command/send_flow.h"
#include "ntfy/errors.h"

namespace {

using commandtest::FakeWorld;

// A pipe whose read end the test drains after the run.
class Capture {
 public:
  // Nobody reads the pipe until the run is over, so O_NONBLOCK makes a write to a full pipe fail
  // with an error where a blocking one would hang the test.
  Capture() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Capture() {
    close(fds_[0]);
    // text() may already have closed the write end and left -1 here. Closing the old number again
    // could hit a descriptor that has since been given to something else.
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string text() {
    // The read loop sees end of file only once the write end is closed, so it is closed first.
    // From then on fd() returns -1, which means text() must be called after the code under test
    // has finished writing.
    if (fds_[1] >= 0) close(fds_[1]), fds_[1] = -1;
    std::string all;
    char buffer[4096];
    // The loop stops at 0, which is end of file, and at -1, which is an error. What was read is
    // gone from the pipe, so a second call returns an empty string.
    for (ssize_t n; (n = read(fds_[0], buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
    return all;
  }

 private:
  int fds_[2] = {-1, -1};
};

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs with a character device (/dev/null) on standard input, so message words come from args.
Outcome run(FakeWorld& world, const std::vector<std::string>& args) {
  // Output and error get separate pipes, so a test can tell which stream a line went to.
  Capture out, err;
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int status = command::execute(base::Context::background(), args, devNull, out.fd(), err.fd(), true, world.deps());
  close(devNull);
  // Reading happens only here, after execute() has returned, because text() closes the write ends
  // that execute() was given.
  return {status, out.text(), err.text()};
}

TEST(SendFlow, DeliversOneNotificationWithHostTitleAndPriority) {
  FakeWorld world;
  // Taken before the run, so the measured allowance also includes the time spent before the
  // deadline was set. With a 20 second allowance set 5 ms into the run, the difference is 20.005
  // seconds, which is why the upper bound below lies above 20.
  const auto started = base::Clock::now();
  const Outcome outcome = run(world, {"--title", "backup", "--priority", "high", "disk", "full"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  // Comparing the whole vector fixes the order as well as the set of calls: settings are loaded
  // before the host name is asked for, and neither is asked for twice.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"loadConfig", "hostname"}));
  // ASSERT rather than EXPECT, since indexing an empty vector on the next line would be undefined
  // behaviour.
  ASSERT_EQ(world.publisher->published.size(), 1u);
  const ntfy::Notification& sent = world.publisher->published[0];
  EXPECT_EQ(sent.Message, "disk full");
  EXPECT_EQ(sent.Title, "nas: backup");
  EXPECT_EQ(sent.Priority, "high");
  ASSERT_TRUE(world.publisher->deadline.has_value()) << "delivery runs under a deadline";
  const auto allowed = *world.publisher->deadline - started;
  EXPECT_GT(allowed, std::chrono::seconds(19));
  EXPECT_LE(allowed, std::chrono::seconds(21));
}

// The title is the host name, then ": " and the given title if that is not empty. A title of one
// space therefore gives "nas:" followed by two spaces, and an empty --title= gives the same result
// as no flag.
TEST(SendFlow, TitleIsHostnameAloneOrWithTitleUntrimmed) {
  struct Case {
    std::vector<std::string> titleArgs;
    std::string title;
  } cases[] = {
      {{}, "nas"},
      {{"--title="}, "nas"},
      {{"--title", " "}, "nas:  "},
      {{"--title", "a:b"}, "nas: a:b"},
  };
  for (const auto& c : cases) {
    FakeWorld world;
    // The cases are const, so the arguments are copied before the message word is appended.
    auto args = c.titleArgs;
    args.push_back("hi");
    EXPECT_EQ(run(world, args).status, 0);
    ASSERT_EQ(world.publisher->published.size(), 1u);
    EXPECT_EQ(world.publisher->published[0].Title, c.title);
  }
}

TEST(SendFlow, VerboseConfirmsOnlySuccess) {
  FakeWorld world;
  EXPECT_EQ(run(world, {"--verbose", "hi"}).out, "notification sent\n");

  FakeWorld failing;
  // A 503 answer is a failed delivery. The confirmation must then be missing from standard output
  // even though --verbose was given.
  failing.publisher->answer = std::make_shared<ntfy::ServerError>(503);
  const Outcome outcome = run(failing, {"--verbose", "hi"});
  EXPECT_EQ(outcome.status, 4);
  EXPECT_EQ(outcome.out, "");
}

TEST(SendFlow, VerboseWithUnwritableOutputStillSucceeds) {
  FakeWorld world;
  Capture err;
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Writes to /dev/full fail with ENOSPC. The notification is already published when the
  // confirmation is written, so that failure must change neither the status nor standard error.
  const int devFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(command::execute(base::Context::background(), {"--verbose", "hi"}, devNull, devFull, err.fd(), true,
                             world.deps()),
            0);
  EXPECT_EQ(err.text(), "");
  close(devNull);
  close(devFull);
}

// Several cases carry more than one fault to show which is reported. The first has a blank
// message, a bad priority and failing settings, and only the message is named. The expected calls
// then show how far the flow got: nothing for message and priority faults, loadConfig alone for a
// settings fault, and both for a host name fault.
TEST(SendFlow, FirstFailingCheckWinsAndLaterStepsAreNotCalled) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool configFails;
    base::Result<std::string> hostname;
    std::string line;
    std::vector<std::string> calls;
  } cases[] = {
      {"bad message before bad priority", {"--priority", "loud", " "}, true, "nas", "pelkor: message is empty\n", {}},
      {"bad priority before config", {"--priority", "loud", "hi"}, true, "nas",
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n", {}},
      {"empty priority", {"--priority=", "hi"}, false, "nas",
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n", {}},
      {"priority is case-sensitive", {"--priority", "High", "hi"}, false, "nas",
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n", {}},
      {"config error text passes through", {"hi"}, true, "nas", "pelkor: ntfy token is required\n", {"loadConfig"}},
      {"empty host name", {"hi"}, false, "", "pelkor: resolve sender hostname\n", {"loadConfig", "hostname"}},
      {"host name lookup fails", {"hi"}, false, base::fail(base::newSystemError("gethostname", EFAULT)),
       "pelkor: resolve sender hostname\n", {"loadConfig", "hostname"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    if (c.configFails) world.settings = base::fail(base::newError("ntfy token is required"));
    // Set for all cases, including those that stop before the host name is asked for; there the
    // value has no effect.
    world.hostname = c.hostname;
    const Outcome outcome = run(world, c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, c.line);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(world.calls, c.calls);
    EXPECT_TRUE(world.publisher->published.empty());
  }
}

// Authentication and rejection errors give status 3, and the other answers here give 4. The line
// is fixed text, so details such as "tls: secret detail" do not reach the user. A wrapped
// authentication error still gives 3, so the type must be looked for inside the chain and not only
// at its top.
TEST(SendFlow, PublishFailuresMapToStatusAndFixedLine) {
  struct Case {
    std::string name;
    base::Error answer;
    int status;
    std::string line;
  } cases[] = {
      {"authentication", std::make_shared<ntfy::AuthenticationError>(401), 3, "pelkor: notification authentication failed\n"},
      {"authentication wrapped", base::wrap("outer", std::make_shared<ntfy::AuthenticationError>(403)), 3,
       "pelkor: notification authentication failed\n"},
      {"rejection", std::make_shared<ntfy::RejectionError>(404), 3, "pelkor: notification rejected by server\n"},
      {"rate limit is not a refusal", std::make_shared<ntfy::RateLimitError>(), 4, "pelkor: notification delivery failed\n"},
      {"server error", std::make_shared<ntfy::ServerError>(500), 4, "pelkor: notification delivery failed\n"},
      {"network", std::make_shared<ntfy::NetworkError>(base::newError("tls: secret detail")), 4,
       "pelkor: notification delivery failed\n"},
      {"deadline", base::ErrDeadlineExceeded, 4, "pelkor: notification delivery failed\n"},
      {"publisher's own check", base::newError("notification title cannot contain a line break"), 4,
       "pelkor: notification delivery failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    world.publisher->answer = c.answer;
    const Outcome outcome = run(world, {"hi"});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.line);
    EXPECT_EQ(outcome.out, "");
  }
}

// Status and text are ignored here; only the absence of calls counts. "--help" with "--bogus" is a
// parse error, and "-h" with a message word still sends nothing.
TEST(SendFlow, HelpAndParseErrorsNeverReachTheDependencies) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h", "hello"}, {"--help", "--bogus"}, {"-v", "hi"}}) {
    FakeWorld world;
    run(world, args);
    EXPECT_TRUE(world.calls.empty());
    EXPECT_TRUE(world.publisher->published.empty());
  }
}

// When the chain holds an exit error, its own message is printed and the outer text is dropped:
// "outer text" around "inner text" prints "inner text" with status 4. Without one, the full text
// "a: b" is printed with status 2.
TEST(ReportFailure, FindsStatusAnywhereInTheChainAndDefaultsToTwo) {
  struct Case {
    base::Error err;
    int status;
    std::string line;
  } cases[] = {
      {command::newExitError(3, "notification rejected by server"), 3, "pelkor: notification rejected by server\n"},
      {base::wrap("outer text", command::newExitError(4, "inner text")), 4, "pelkor: inner text\n"},
      {base::newError("unknown flag: --x"), 2, "pelkor: unknown flag: --x\n"},
      {base::wrap("a", base::newError("b")), 2, "pelkor: a: b\n"},
  };
  for (const auto& c : cases) {
    Capture err;
    EXPECT_EQ(command::reportFailure(c.err, err.fd()), c.status);
    EXPECT_EQ(err.text(), c.line);
  }
}

// Two ways for the write to fail: /dev/full has no space, and -1 is not an open descriptor. The
// exit status is then all the caller learns, so it must still be 3 and 2.
TEST(ReportFailure, StatusSurvivesAFailedWrite) {
  const int devFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(command::reportFailure(command::newExitError(3, "x"), devFull), 3);
  EXPECT_EQ(command::reportFailure(base::newError("x"), -1), 2);
  close(devFull);
}

// Names are matched whole, without trimming or case folding. "max" and "urgent" are both accepted,
// while the number "5" is not.
TEST(PriorityAndTitle, ExactNamesOnly) {
  for (const char* name : {"min", "low", "default", "high", "max", "urgent"}) EXPECT_TRUE(command::validPriority(name));
  for (const char* name : {"", "High", " high", "high ", "5", "critical"}) EXPECT_FALSE(command::validPriority(name));
}

}  // namespace
