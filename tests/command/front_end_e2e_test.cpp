// The real binary as a process: help, parse errors, how standard input is
// judged, and the one error line with its status.  No network is involved:
// every case here ends before delivery.
#include <gtest/gtest.h>

#include "cli/cli_fixture.h"
#include "support/process.h"

namespace {

using testsupport::Input;
using testsupport::RunOptions;

// The root help text, byte for byte, as the parser tests know it.
const std::string kRootHelp = testsupport::kRootHelp;

// With nothing configured, a run that gets past message and priority stops here.
const std::string kUnconfigured =
    "pelkor: ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment\n";

// The test framework builds a new fixture for each test, so tests do not share a home directory.
// Runs within one test do share it.
class FrontEnd : public ::testing::Test {
 protected:
  // By default the child gets /dev/null as standard input, which lets message words be used. The
  // timeout keeps a child that hangs from blocking the whole suite.
  testsupport::RunResult run(std::vector<std::string> args, Input input = Input::kDevNull, std::string data = "") {
    RunOptions options;
    options.args = std::move(args);
    options.env = testsupport::minimalEnvironment(home_.path());
    options.input = input;
    options.inputData = std::move(data);
    options.timeout = std::chrono::seconds(10);
    return testsupport::run(options);
  }

  // The child receives only the path, so the directory must stay alive until run() has returned;
  // as a member it lasts for the whole test.
  testsupport::TempDir home_;
};

TEST_F(FrontEnd, EveryHelpFormPrintsRootHelpAndSucceeds) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"-hh"}, {"hello", "-h"}, {"-h=true"}, {"--priority", "loud", "--title", "x", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    // The pipe holds data, and most of these arguments would otherwise clash with it or fail a
    // later check. Help must win before the message source or the priority is judged.
    const auto result = run(args, Input::kPipe, "never read");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kRootHelp);
    EXPECT_EQ(result.err, "");
  }
}

// Short flags are read letter by letter. In "-help" the h is taken first, then e is unknown, and
// the error shows what remained, "-elp"; the help already seen is not printed. "--verbose" is a
// known flag with ordinary words, yet before "completion" it is reported as unknown.
TEST_F(FrontEnd, ParseErrorsGiveOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"-help"}, "pelkor: unknown shorthand flag: 'e' in -elp\n"},
      {{"-v", "hi"}, "pelkor: unknown shorthand flag: 'v' in -v\n"},
      {{"-5", "degrees"}, "pelkor: unknown shorthand flag: '5' in -5\n"},
      {{"--Verbose", "hi"}, "pelkor: unknown flag: --Verbose\n"},
      {{"--colour=red", "hi"}, "pelkor: unknown flag: --colour\n"},
      {{"hi", "--title"}, "pelkor: flag needs an argument: --title\n"},
      {{"---x"}, "pelkor: bad flag syntax: ---x\n"},
      {{"--help", "--bogus"}, "pelkor: unknown flag: --bogus\n"},
      {{"--verbose", "completion"}, "pelkor: unknown flag: --verbose\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto result = run(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.line);
    EXPECT_EQ(result.out, "");
  }
  // Only the start and the end of this line are checked, so the wording between them may change
  // without breaking the test.
  const auto invalidBool = run({"--verbose=yes", "hi"});
  EXPECT_EQ(invalidBool.status, 2);
  EXPECT_TRUE(invalidBool.err.starts_with("pelkor: invalid argument \"yes\" for \"--verbose\" flag: ")) << invalidBool.err;
  EXPECT_TRUE(invalidBool.err.ends_with("invalid syntax\n")) << invalidBool.err;
}

// A terminal and /dev/null both leave the message to the words. A pipe, a regular file or a closed
// descriptor counts as input even when it yields no bytes, so words beside it are a conflict.
// Without words, the two character devices give an empty message, and "--" alone adds no word.
TEST_F(FrontEnd, StandardInputKindDecidesTheMessageSource) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Input input;
    std::string line;
  } cases[] = {
      {"words with a terminal", {"hello", "world"}, Input::kTerminal, kUnconfigured},
      {"words with /dev/null", {"hello"}, Input::kDevNull, kUnconfigured},
      {"words with an empty pipe", {"hello"}, Input::kPipe,
       "pelkor: message arguments and standard input cannot be used together\n"},
      {"words with a regular file", {"hello"}, Input::kRegularFile,
       "pelkor: message arguments and standard input cannot be used together\n"},
      {"words with standard input closed", {"hello"}, Input::kClosed,
       "pelkor: message arguments and standard input cannot be used together\n"},
      {"nothing from a terminal", {}, Input::kTerminal, "pelkor: message is empty\n"},
      {"nothing from /dev/null", {}, Input::kDevNull, "pelkor: message is empty\n"},
      {"an empty word", {""}, Input::kDevNull, "pelkor: message is empty\n"},
      {"only a dash-dash", {"--"}, Input::kDevNull, "pelkor: message is empty\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.args, c.input);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.line);
    EXPECT_EQ(result.out, "");
  }
}

// The line ending does not count towards the limit: 4096 letters plus CR LF are 4098 bytes on the
// pipe and pass, while 4097 letters plus CR LF fail. A lone line feed leaves nothing once it is
// removed. The NUL case states its length of 3, since the literal alone would stop after "a".
TEST_F(FrontEnd, PipedMessageIsCheckedBeforePriorityAndConfiguration) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"good message reaches configuration", "disk full\n", {}, kUnconfigured},
      {"4096 bytes and CR LF pass", std::string(4096, 'a') + "\r\n", {}, kUnconfigured},
      {"4097 bytes and CR LF are too large", std::string(4097, 'a') + "\r\n", {}, "pelkor: message exceeds 4096 bytes\n"},
      {"a lone line feed is empty", "\n", {}, "pelkor: message is empty\n"},
      {"only no-break spaces", "\u00a0\u00a0\u3000", {}, "pelkor: message is empty\n"},
      {"invalid UTF-8", "\xff\xfe", {}, "pelkor: message is not valid UTF-8\n"},
      {"a NUL inside is fine", std::string("a\0b", 3), {}, kUnconfigured},
      {"bad message beats bad priority", " ", {"--priority", "loud"},
       "pelkor: message is empty\n"},
      {"bad priority beats missing configuration", "hi", {"--priority", "loud"},
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.args, Input::kPipe, c.input);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.line);
  }
}

// No arguments are set, so the message has to come from the pipe. With the writer still holding it
// open, a reader that waited for end of file would run into the timeout.
TEST_F(FrontEnd, HugePipeIsRefusedWithoutWaitingForTheWriter) {
  RunOptions options;
  options.env = testsupport::minimalEnvironment(home_.path());
  options.input = Input::kPipe;
  // 8 << 20 is 8,388,608 bytes, far above the 4096 byte limit. Some of it must therefore be left
  // unread when the child stops early.
  options.inputData = std::string(8 << 20, 'x');
  options.keepPipeOpen = true;  // the writer never finishes
  options.timeout = std::chrono::seconds(10);
  const auto result = testsupport::run(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "pelkor: message exceeds 4096 bytes\n");
  EXPECT_GT(result.pipeBytesUnread, 0u) << "standard input is not drained";
}

// Reaching the missing configuration proves that the words were accepted as a message.
// "completion" is an ordinary word when it follows "hello" or "--". After "--", "-5" is also a
// word, although it is a flag error when it stands first.
TEST_F(FrontEnd, WordsThatLookLikeCommandsAreMessages) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"help"}, {"version"}, {"-"}, {"--", "-5", "degrees"}, {"hello", "completion"}, {"--", "completion"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, kUnconfigured);
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
