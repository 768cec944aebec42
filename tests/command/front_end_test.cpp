// The front end through its dependencies seam: order of checks, the
// notification it builds, and how outcomes become the error line and status.
#include "command/front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "command/exit_status.h"
#include "command/fake_dependencies.h"
#include "support/output_capture.h"

namespace {

using testsupport::FakeWorld;

using testsupport::OutputCapture;

// Plain copies of what one run left behind, so they can be checked after the captures and
// descriptors are gone.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs with a character device (/dev/null) on standard input, so message words come from args.
Outcome run(FakeWorld& world, const std::vector<std::string>& args) {
  OutputCapture out, err;
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // The front end is told what kind of input it has through inputIsCharDevice, so the flag has to
  // agree with the descriptor passed beside it. With /dev/null and true, words in args do not
  // clash with standard input.
  const command::StandardStreams streams{
      .input = devNull, .output = out.fd(), .error = err.fd(), .inputIsCharDevice = true};
  // The dependencies hold a pointer to world, so world must outlive this call. That is why callers
  // own it and pass it by reference, and it also lets them inspect the recorded calls afterwards.
  const int status = command::run(args, streams, world.dependencies());
  close(devNull);
  return {status, out.text(), err.text()};
}

TEST(SendFlow, DeliversOneNotificationWithHostTitleAndPriority) {
  FakeWorld world;
  // The clock is read before the run starts, so the allowance measured below is slightly longer
  // than the one granted. The bounds leave about a second on either side of 20 seconds for slow
  // machines.
  const auto started = base::Clock::now();
  const Outcome outcome = run(world, {"--title", "backup", "--priority", "high", "disk", "full"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  // Delivery does not appear in calls, because the fake records it in delivered and deadlines.
  // This list therefore covers only the steps that come before sending.
  EXPECT_EQ(world.calls, (std::vector<std::string>{"loadSettings", "hostname"}));
  // Stops the test if nothing was delivered, since reading element 0 of an empty vector is
  // undefined behaviour.
  ASSERT_EQ(world.delivered.size(), 1u);
  const ntfy::Notification& sent = world.delivered[0];
  EXPECT_EQ(sent.message, "disk full");
  EXPECT_EQ(sent.title, "nas: backup");
  EXPECT_EQ(sent.priority, "high");
  ASSERT_EQ(world.deadlines.size(), 1u);
  // The deadline is a point in time, not a duration, so the start time is subtracted to get the
  // time allowed.
  const auto allowed = world.deadlines[0].at() - started;
  EXPECT_GT(allowed, std::chrono::seconds(19));
  EXPECT_LE(allowed, std::chrono::seconds(21));
}

// A given title is used exactly as typed. One space after the "nas: " prefix makes two spaces in a
// row, and "a:b" keeps its colon. An empty title adds no prefix separator, so the result is "nas"
// and not "nas: ".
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
    // A new world for each case keeps the recorded deliveries apart; with a shared one the size
    // check would fail on the second case.
    FakeWorld world;
    auto args = c.titleArgs;
    args.push_back("hi");
    EXPECT_EQ(run(world, args).status, 0);
    ASSERT_EQ(world.delivered.size(), 1u);
    EXPECT_EQ(world.delivered[0].title, c.title);
  }
}

TEST(SendFlow, VerboseConfirmsOnlySuccess) {
  FakeWorld world;
  // Without --verbose a successful run prints nothing, as the first test shows, so this line comes
  // from the flag alone.
  EXPECT_EQ(run(world, {"--verbose", "hi"}).out, "notification sent\n");

  FakeWorld failing;
  // The fake still records the notification but answers with a failure, so the flow gets as far as
  // delivery and then must not confirm it.
  failing.deliveryAnswer = base::fail(base::ErrorKind::kServerFailure, "ntfy server failed with status 503");
  const Outcome outcome = run(failing, {"--verbose", "hi"});
  EXPECT_EQ(outcome.status, 4);
  EXPECT_EQ(outcome.out, "");
}

TEST(SendFlow, VerboseWithUnwritableOutputStillSucceeds) {
  FakeWorld world;
  OutputCapture err;
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Opening /dev/full succeeds and only writing to it fails, so the error appears at the
  // confirmation, after delivery. By then the run has done its work, and it must end with 0 and an
  // empty error stream.
  const int devFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
  const command::StandardStreams streams{
      .input = devNull, .output = devFull, .error = err.fd(), .inputIsCharDevice = true};
  EXPECT_EQ(command::run({"--verbose", "hi"}, streams, world.dependencies()), 0);
  EXPECT_EQ(err.text(), "");
  close(devNull);
  close(devFull);
}

// The order being fixed is message, priority, settings, host name. Where a case has later faults
// too, only the earliest is reported: with "loud" and a blank message, the line is about the
// message. The list of calls shows that nothing after the failing check was touched, so a bad
// priority does not even load the settings.
TEST(SendFlow, FirstFailingCheckWinsAndLaterStepsAreNotCalled) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool configFails;
    base::Result<std::string> hostname;
    std::string line;
    std::vector<std::string> calls;
  } cases[] = {
      {"bad message before bad priority",
       {"--priority", "loud", " "},
       true,
       "nas",
       "pelkor: message is empty\n",
       {}},
      {"bad priority before config",
       {"--priority", "loud", "hi"},
       true,
       "nas",
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n",
       {}},
      {"empty priority",
       {"--priority=", "hi"},
       false,
       "nas",
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n",
       {}},
      {"priority is case-sensitive",
       {"--priority", "High", "hi"},
       false,
       "nas",
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n",
       {}},
      {"config error text passes through",
       {"hi"},
       true,
       "nas",
       "pelkor: ntfy token is required\n",
       {"loadSettings"}},
      {"empty host name",
       {"hi"},
       false,
       "",
       "pelkor: resolve sender hostname\n",
       {"loadSettings", "hostname"}},
      {"host name lookup fails",
       {"hi"},
       false,
       base::fail(base::systemError("gethostname", EFAULT)),
       "pelkor: resolve sender hostname\n",
       {"loadSettings", "hostname"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    // The settings error is shown to the user unchanged, unlike the host name error, whose cause
    // is replaced by a fixed line.
    if (c.configFails) world.settings = base::fail(base::ErrorKind::kInvalidInput, "ntfy token is required");
    // An empty name and a failed lookup must end alike, because the title starts with the host
    // name and cannot be built without it.
    world.hostname = c.hostname;
    const Outcome outcome = run(world, c.args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, c.line);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(world.calls, c.calls);
    EXPECT_TRUE(world.delivered.empty());
  }
}

// Here the failure comes from delivery, so its origin matters as well as its kind. An invalid
// input or system error gives status 2 when reported directly, but 4 when the sender returns it.
// Only authentication and rejection give 3. The sender's own text is replaced by a fixed line, so
// "tls: secret detail" is not shown.
TEST(SendFlow, DeliveryFailuresMapToStatusAndFixedLine) {
  using Kind = base::ErrorKind;
  struct Case {
    std::string name;
    base::Error answer;
    int status;
    std::string line;
  } cases[] = {
      {"authentication",
       {Kind::kAuthentication, "ntfy authentication failed with status 401"},
       3,
       "pelkor: notification authentication failed\n"},
      {"authentication with more context",
       {Kind::kAuthentication, "outer: ntfy authentication failed with status 403"},
       3,
       "pelkor: notification authentication failed\n"},
      {"rejection",
       {Kind::kRejected, "ntfy rejected the notification with status 404"},
       3,
       "pelkor: notification rejected by server\n"},
      {"rate limit is not a refusal",
       {Kind::kRateLimited, "ntfy rate limit exceeded"},
       4,
       "pelkor: notification delivery failed\n"},
      {"server error",
       {Kind::kServerFailure, "ntfy server failed with status 500"},
       4,
       "pelkor: notification delivery failed\n"},
      {"network", {Kind::kNetwork, "tls: secret detail"}, 4, "pelkor: notification delivery failed\n"},
      {"deadline", base::deadlineExceeded(), 4, "pelkor: notification delivery failed\n"},
      {"sender's own check",
       {Kind::kInvalidInput, "notification title cannot contain a line break"},
       4,
       "pelkor: notification delivery failed\n"},
      {"system failure while sending", base::systemError("open trust store", EACCES), 4,
       "pelkor: notification delivery failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWorld world;
    // Only the answer to delivery is changed; settings and host name succeed, so the flow is sure
    // to reach the sending step.
    world.deliveryAnswer = base::fail(c.answer);
    const Outcome outcome = run(world, {"hi"});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.line);
    EXPECT_EQ(outcome.out, "");
  }
}

// The outcome is deliberately unused, since only the side effects matter here. Arguments must be
// fully parsed first: "--help" followed by an unknown flag is an error, and still nothing is
// loaded or delivered.
TEST(SendFlow, HelpAndParseErrorsNeverReachTheDependencies) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h", "hello"}, {"--help", "--bogus"}, {"-v", "hi"}}) {
    FakeWorld world;
    run(world, args);
    EXPECT_TRUE(world.calls.empty());
    EXPECT_TRUE(world.delivered.empty());
  }
}

// Kinds fall into three groups: refused by the server gives 3, not delivered gives 4, and bad
// input or a local system error gives 2. The message is escaped before it is written, so a line
// feed inside it appears as the two characters \n and the report stays on one line. Printable
// letters such as é are left as they are.
TEST(ReportFailure, StatusFollowsTheKindAndTheLineTheMessage) {
  using Kind = base::ErrorKind;
  struct Case {
    base::Error failure;
    int status;
    std::string line;
  } cases[] = {
      {{Kind::kRejected, "notification rejected by server"}, 3, "pelkor: notification rejected by server\n"},
      {{Kind::kAuthentication, "notification authentication failed"},
       3,
       "pelkor: notification authentication failed\n"},
      {{Kind::kNotDelivered, "notification delivery failed"}, 4, "pelkor: notification delivery failed\n"},
      {{Kind::kTimedOut, "x"}, 4, "pelkor: x\n"},
      {{Kind::kNetwork, "x"}, 4, "pelkor: x\n"},
      {{Kind::kServerFailure, "x"}, 4, "pelkor: x\n"},
      {{Kind::kRateLimited, "x"}, 4, "pelkor: x\n"},
      {{Kind::kInvalidInput, "unknown flag: --x"}, 2, "pelkor: unknown flag: --x\n"},
      {base::withContext("a", {Kind::kInvalidInput, "b"}), 2, "pelkor: a: b\n"},
      {base::systemError("read standard input", EIO), 2, "pelkor: read standard input: input/output error\n"},
      {{Kind::kInvalidInput, "open /tmp/a\nb\x1b[2J"}, 2, "pelkor: open /tmp/a\\nb\\x1b[2J\n"},
      // A right-to-left override, a zero-width space and an isolate would
      // reorder or hide what the line shows; a letter shows as itself.
      {{Kind::kInvalidInput, "unknown flag: --x\u202e\u200b\u2066 caf\u00e9"},
       2,
       "pelkor: unknown flag: --x\\u202e\\u200b\\u2066 caf\u00e9\n"},
  };
  for (const auto& c : cases) {
    // The raw message names the case in a failed check, since these cases have no name of their
    // own.
    SCOPED_TRACE(c.failure.message);
    OutputCapture err;
    EXPECT_EQ(command::reportFailure(c.failure, err.fd()), c.status);
    EXPECT_EQ(err.text(), c.line);
  }
}

// The one run that ends with status 1, and without a "pelkor: " line: the
// completion request has already said why.
TEST(CompletionRequest, AnUnwritableDebugFileEndsWithStatusOne) {
  // The parent directory is meant not to exist, so opening the file for writing fails with "no
  // such file or directory" whatever user runs the test.
  const std::string path = "/nonexistent-pelkor-test-dir/debug.log";
  FakeWorld world;
  // Set in the fake environment only, so the test process's own environment is left alone and
  // other tests are not affected.
  world.environment["BASH_COMP_DEBUG_FILE"] = path;
  const Outcome outcome = run(world, {"__complete", "--a="});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Error: open " + path + ": no such file or directory\n");
  // A completion request is answered without loading settings or asking for the host name, even
  // when it fails.
  EXPECT_TRUE(world.calls.empty());
}

// The status comes from the kind of failure, not from the result of the write. A full device and
// an invalid descriptor both lose the line, yet the statuses stay 3 and 2.
TEST(ReportFailure, StatusSurvivesAFailedWrite) {
  const int devFull = open("/dev/full", O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(command::reportFailure({base::ErrorKind::kRejected, "x"}, devFull), 3);
  EXPECT_EQ(command::reportFailure({base::ErrorKind::kInvalidInput, "x"}, -1), 2);
  close(devFull);
}

}  // namespace

// The switch reads PELKOR_DEBUG as the boolean flags read their words, and
// takes yes and on too: only those turn the trace on; unset, empty, false and
// any other word leave it off, so that nothing is composed or written.
TEST(DebugTrace, OnlyATrueWordTurnsItOn) {
  // Words are matched whole: " 1" and "yes " stay off because spaces are not trimmed. Case is
  // limited to the listed spellings, so "on", "On" and "ON" work while "oN" does not. "2" is off
  // as well, so a number other than 1 does not count as true.
  const struct {
    std::optional<std::string> value;  // none: unset
    bool on;
  } cases[] = {
      {std::nullopt, false}, {"", false},    {"0", false},   {"false", false}, {"f", false},
      {"FALSE", false},      {"no", false},  {"off", false}, {" 1", false},    {"2", false},
      {"yes ", false},       {"oN", false},  {"1", true},    {"t", true},      {"T", true},
      {"true", true},        {"TRUE", true}, {"True", true}, {"yes", true},    {"Yes", true},
      {"YES", true},         {"on", true},   {"On", true},   {"ON", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(unset)"));
    // An unset variable and an empty one both come back as an empty string, so the code under test
    // cannot tell them apart. Other names also give an empty string, so the trace turns on only if
    // the right variable is asked for.
    const base::EnvironmentLookup lookup = [&](std::string_view name) {
      return name == "PELKOR_DEBUG" ? c.value.value_or("") : std::string();
    };
    OutputCapture err;
    const base::Trace trace = command::debugTrace(lookup, err.fd());
    bool composed = false;
    // The text is passed as a function so that its cost is paid only when the trace is on. The
    // flag set inside shows whether it ran. Calling a trace that is off must be harmless, as
    // callers do not test it first.
    trace([&] {
      composed = true;
      return std::string("fact");
    });
    EXPECT_EQ(static_cast<bool>(trace), c.on);
    EXPECT_EQ(composed, c.on);
    EXPECT_EQ(err.text(), c.on ? "pelkor: debug: fact\n" : "");
  }
}

// A line is one line, whatever outside text it shows, and a line that cannot
// be composed is dropped without ending the run.
TEST(DebugTrace, LinesAreEscapedAndFailuresDropped) {
  OutputCapture err;
  // This lookup answers "1" to any name, so the trace is on and the test is about the lines alone.
  const base::Trace trace = command::debugTrace([](std::string_view) { return std::string("1"); }, err.fd());
  trace("answer: HTTP/1.1 200 O\r\nK\x1b[2J");
  // Running out of memory while composing must stay inside the trace. The exception does not reach
  // this test, and nothing of the line is written, not even its prefix.
  trace([]() -> std::string { throw std::bad_alloc(); });
  // Shows that the trace still works after a dropped line.
  trace("after");
  // Two lines come from three calls. CR, LF and ESC from the first text appear as \r, \n and \x1b,
  // so the only real line feeds are the ones that end the lines.
  EXPECT_EQ(err.text(), "pelkor: debug: answer: HTTP/1.1 200 O\\r\\nK\\x1b[2J\npelkor: debug: after\n");
}
