// The root command's command line, driven through execute the way the
// program runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "cli/cli_fixture.h"

namespace {

using clitest::kRootHelp;
using clitest::Outcome;
using clitest::RootRecord;

TEST(RootHelp, EveryWayOfAskingShowsTheTwelveLinesAndRunsNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"-h"},
      {"-hh"},
      {"hello", "-h"},
      {"-h=true"},
      {"--help=1", "--title", "x", "words"},
      {"--title", "x", "--help"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(clitest::bracketed(args));
    const clitest::RootRun result = clitest::runRoot(args);
    EXPECT_EQ(result.outcome.error, nullptr) << result.outcome.errorText();
    EXPECT_EQ(result.outcome.out, kRootHelp);
    EXPECT_EQ(result.outcome.err, "");
    EXPECT_EQ(result.record.calls, 0);
  }
}

TEST(RootHelp, WriteFailureIsIgnored) {
  RootRecord record;
  auto root = clitest::newRoot(record);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // with no reader, every write fails with EPIPE
  std::signal(SIGPIPE, SIG_IGN);
  const base::Error err = root->execute({"--help"}, cli::Streams{.out = fds[1], .err = fds[1]},
                                        [](std::string_view) { return std::string(); });
  close(fds[1]);
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(record.calls, 0);
}

struct ParseErrorCase {
  std::vector<std::string> args;
  std::string text;
};

TEST(ParseErrors, TextIsExactAndTheHandlerIsNotCalled) {
  const std::vector<ParseErrorCase> cases = {
      {{"-help"}, "unknown shorthand flag: 'e' in -elp"},
      {{"-v", "hi"}, "unknown shorthand flag: 'v' in -v"},
      {{"-hv"}, "unknown shorthand flag: 'v' in -v"},
      {{"-5", "degrees"}, "unknown shorthand flag: '5' in -5"},
      {{"-h="}, "unknown shorthand flag: '=' in -="},
      {{"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\x83' in -\xc3\xa9"},
      {{"-\t"}, "unknown shorthand flag: '\\t' in -\t"},
      {{"--Verbose", "hi"}, "unknown flag: --Verbose"},
      {{"--colour=red", "hi"}, "unknown flag: --colour"},
      {{"--verb"}, "unknown flag: --verb"},
      {{"hi", "--title"}, "flag needs an argument: --title"},
      {{"--priority"}, "flag needs an argument: --priority"},
      {{"--verbose=yes", "hi"},
       "invalid argument \"yes\" for \"--verbose\" flag: parseBool: parsing \"yes\": invalid syntax"},
      {{"--verbose="},
       "invalid argument \"\" for \"--verbose\" flag: parseBool: parsing \"\": invalid syntax"},
      {{"-h=maybe"},
       "invalid argument \"maybe\" for \"-h, --help\" flag: parseBool: parsing \"maybe\": invalid "
       "syntax"},
      {{"--help=\"x\n"},
       "invalid argument \"\\\"x\\n\" for \"-h, --help\" flag: parseBool: parsing \"\\\"x\\n\": "
       "invalid "
       "syntax"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"--="}, "bad flag syntax: --="},
      // The first error on the line decides, even after a help flag.
      {{"--help", "--bogus"}, "unknown flag: --bogus"},
      {{"-h", "-x", "---y"}, "unknown shorthand flag: 'x' in -x"},
      {{"--bogus", "--title"}, "unknown flag: --bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(clitest::bracketed(c.args));
    const clitest::RootRun result = clitest::runRoot(c.args);
    ASSERT_NE(result.outcome.error, nullptr);
    EXPECT_EQ(result.outcome.errorText(), c.text);
    EXPECT_EQ(result.outcome.out, "");
    EXPECT_EQ(result.outcome.err, "") << "the parser never prints an error of its own";
    EXPECT_EQ(result.record.calls, 0);
  }
}

struct SendCase {
  std::vector<std::string> args;
  std::vector<std::string> words;
  std::string title;
  bool verbose;
  std::string priority;
};

SendCase sends(std::vector<std::string> args, std::vector<std::string> words, std::string title = "",
               bool verbose = false, std::string priority = "default") {
  return {std::move(args), std::move(words), std::move(title), verbose, std::move(priority)};
}

TEST(Parsing, WordsAndFlagValuesReachTheHandler) {
  const std::vector<SendCase> cases = {
      sends({}, {}),
      sends({"--help=false", "hello"}, {"hello"}),
      sends({"hi", "--title="}, {"hi"}),
      sends({"--title", "--verbose", "hi"}, {"hi"}, "--verbose"),
      sends({"--title", "--", "hi"}, {"hi"}, "--"),
      sends({"--verbose", "false"}, {"false"}, "", true),
      sends({"--verbose=false", "hi"}, {"hi"}),
      sends({"--verbose=T", "hi"}, {"hi"}, "", true),
      sends({"hello", "--verbose", "world"}, {"hello", "world"}, "", true),
      sends({"--", "-5", "degrees"}, {"-5", "degrees"}),
      sends({"--", "--help", "--"}, {"--help", "--"}),
      sends({"-"}, {"-"}),
      sends({"--"}, {}),
      sends({""}, {""}),
      sends({"help"}, {"help"}),
      sends({"version"}, {"version"}),
      sends({"--", "completion"}, {"completion"}),
      sends({"hi", "completion"}, {"hi", "completion"}),
      sends({"--title", "completion"}, {}, "completion"),
      sends({"--title", "a", "--title=b", "x"}, {"x"}, "b"),
      sends({"--title=a=b"}, {}, "a=b"),
      sends({"--priority", "loud", "hi"}, {"hi"}, "", false, "loud"),
      sends({"--priority="}, {}, "", false, ""),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(clitest::bracketed(c.args));
    const clitest::RootRun result = clitest::runRoot(c.args);
    ASSERT_EQ(result.outcome.error, nullptr) << result.outcome.errorText();
    EXPECT_EQ(result.record.calls, 1);
    EXPECT_EQ(result.record.words, c.words);
    EXPECT_EQ(result.record.title, c.title);
    EXPECT_EQ(result.record.verbose, c.verbose);
    EXPECT_EQ(result.record.priority, c.priority);
    EXPECT_EQ(result.outcome.out, "");
    EXPECT_EQ(result.outcome.err, "");
  }
}

TEST(Parsing, HandlerErrorComesBackUnchanged) {
  const base::Error failure = base::newError("message is empty");
  RootRecord record;
  auto root = clitest::newRoot(record);
  root->setRun([&](const std::vector<std::string>&) { return failure; });
  const Outcome outcome = clitest::execute(*root, {"x"});
  EXPECT_EQ(outcome.error, failure);
  EXPECT_EQ(outcome.err, "");
}

TEST(Parsing, EachRunStartsFromTheDefaults) {
  RootRecord record;
  auto root = clitest::newRoot(record);
  ASSERT_EQ(clitest::execute(*root, {"--title", "t", "--verbose", "--priority", "high"}).error, nullptr);
  ASSERT_EQ(clitest::execute(*root, {"again"}).error, nullptr);
  EXPECT_EQ(record.title, "");
  EXPECT_EQ(record.priority, "default");
  EXPECT_FALSE(record.verbose);
  // The help flag is the run's own: it is gone afterwards and comes back.
  EXPECT_EQ(clitest::execute(*root, {"-h"}).out, kRootHelp);
}

TEST(FlagTable, DefaultsThatAreNotZeroAreShown) {
  std::string name;
  std::string quoted;
  bool color = true;
  bool quiet = false;
  cli::Command command("tool", "Do things", "");
  command.addStringFlag("name", "", "who", &name);
  command.addStringFlag("say", "a \"b\"\tc", "what", &quoted);
  command.addBoolFlag("color", true, "use colour", &color);
  command.addBoolFlag("quiet", false, "say less", &quiet);
  command.setRun([](const std::vector<std::string>&) { return base::Error(); });
  EXPECT_EQ(clitest::execute(command, {"--help"}).out,
            "Do things\n"
            "\n"
            "Usage:\n"
            "  tool [flags]\n"
            "\n"
            "Flags:\n"
            "      --color         use colour (default true)\n"
            "  -h, --help          help for tool\n"
            "      --name string   who\n"
            "      --quiet         say less\n"
            "      --say string    what (default \"a \\\"b\\\"\\tc\")\n");
}

TEST(FlagTable, ATrueDefaultCanBeTurnedOff) {
  bool color = true;
  cli::Command command("tool", "", "");
  command.addBoolFlag("color", true, "use colour", &color);
  command.setRun([](const std::vector<std::string>&) { return base::Error(); });
  ASSERT_EQ(clitest::execute(command, {"--color=false"}).error, nullptr);
  EXPECT_FALSE(color);
  ASSERT_EQ(clitest::execute(command, {}).error, nullptr);
  EXPECT_TRUE(color);
}

}  // namespace
