// The program's command line, driven through runCommandLine the way the
// program runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/cli_fixture.h"
#include "cli/flag_set.h"
#include "cli/help.h"
#include "support/environment_of.h"

namespace {

using testsupport::kRootHelp;
using testsupport::Outcome;
using testsupport::RootRecord;

// Help wins wherever its flag stands, before or after words. "-hh" is the shorthand twice in one
// group, and "-h=true" and "--help=1" set it by value. In "--title x --help" the title takes just
// "x", so the next argument is still read as a flag.
TEST(RootHelp, EveryWayOfAskingShowsTheTwelveLinesAndRunsNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"},
      {"-h"},
      {"-hh"},
      {"hello", "-h"},
      {"-h=true"},
      {"--help=1", "--title", "x", "words"},
      {"--title", "x", "--help"},
      // The help flag is passed over with the word after it, so no command is named.
      {"-h", "completion"},
      {"--help", "__complete", "x"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testsupport::bracketed(args));
    const testsupport::RootRun result = testsupport::runRoot(args);
    EXPECT_TRUE(result.outcome.status) << result.outcome.errorText();
    EXPECT_EQ(result.outcome.out, kRootHelp);
    EXPECT_EQ(result.outcome.err, "");
    EXPECT_EQ(result.record.calls, 0);
  }
}

// Output and error share the broken pipe, so a write to either one fails. Asking for help still
// counts as a success.
TEST(RootHelp, WriteFailureIsIgnored) {
  RootRecord record;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // with no reader, every write fails with EPIPE
  // Otherwise the first write would raise SIGPIPE, whose default action kills the test process
  // before EPIPE can come back. The setting is not undone here.
  std::signal(SIGPIPE, SIG_IGN);
  // Called directly, because testsupport::run captures into real files, where the write would
  // succeed.
  const auto status = cli::runCommandLine({"--help"}, fds[1], fds[1], testsupport::environmentOf({}),
                                          testsupport::recordingSend(record));
  close(fds[1]);
  EXPECT_TRUE(status) << status.error().message;
  EXPECT_EQ(record.calls, 0);
}

struct ParseErrorCase {
  std::vector<std::string> args;
  std::string text;
};

// A shorthand error names one byte and what is left of its group: "-help" accepts h as help, then
// stops at e with "-elp" left. In "-h=" nothing follows the "=", so it is read as a shorthand
// itself. A two-byte letter is reported by its first byte, 0xC3, shown as the character U+00C3,
// while the rest of the group is printed raw.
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
  // Long names must match in full and in case, so "--verb" and "--Verbose" are unknown, and an
  // unknown one is named without its value: "--colour=red" gives "--colour". A bad boolean value
  // is quoted with escapes, and a flag with a shorthand is named by both forms, whichever was
  // typed.
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::bracketed(c.args));
    const testsupport::RootRun result = testsupport::runRoot(c.args);
    // ASSERT, because the lines below read error(), which needs a failed status.
    ASSERT_FALSE(result.outcome.status);
    EXPECT_EQ(result.outcome.errorText(), c.text);
    EXPECT_EQ(result.outcome.status.error().kind, base::ErrorKind::kInvalidInput);
    EXPECT_EQ(result.outcome.out, "");
    EXPECT_EQ(result.outcome.err, "") << "the parser never prints an error of its own";
    // A word ahead of the bad flag, as in "hi --title", is not sent either: the whole line is
    // parsed before the handler is called.
    EXPECT_EQ(result.record.calls, 0);
  }
}

// A command line and exactly what the handler must receive for it.
struct SendCase {
  std::vector<std::string> args;
  std::vector<std::string> words;
  std::string title;
  bool verbose;
  std::string priority;
};

// The defaults here equal those of the flags, so a row spells out just what its arguments change.
// A row without a priority therefore checks that "default" arrives.
SendCase sends(std::vector<std::string> args, std::vector<std::string> words, std::string title = "",
               bool verbose = false, std::string priority = "default") {
  return {std::move(args), std::move(words), std::move(title), verbose, std::move(priority)};
}

// A text flag takes the next argument whatever it looks like: "--title --verbose hi" sets the
// title to "--verbose" and leaves verbose off, and "--title -- hi" uses up the "--". A boolean
// takes a value through "=" alone, so "--verbose false" turns it on and sends the word "false".
// After a "--" that is no flag's value, the rest are words, even a second "--".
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
  // A repeated flag keeps its last value, and "--title=a=b" splits at the first "=". The priority
  // is not checked at this stage: "loud" and an empty one reach the handler as typed.
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::bracketed(c.args));
    const testsupport::RootRun result = testsupport::runRoot(c.args);
    ASSERT_TRUE(result.outcome.status) << result.outcome.errorText();
    // An empty command line also makes one call, with no words.
    EXPECT_EQ(result.record.calls, 1);
    EXPECT_EQ(result.record.words, c.words);
    EXPECT_EQ(result.record.options.title, c.title);
    EXPECT_EQ(result.record.options.verbose, c.verbose);
    EXPECT_EQ(result.record.options.priority, c.priority);
    EXPECT_EQ(result.outcome.out, "");
    EXPECT_EQ(result.outcome.err, "");
  }
}

// The handler's error gets no prefix and is not printed: both streams stay empty and the caller
// receives it as the status.
TEST(Parsing, HandlerErrorComesBackUnchanged) {
  const base::Error failure = base::systemError("read standard input", EIO);
  const Outcome outcome = testsupport::run(
      {"x"}, [&](const cli::SendOptions&, const std::vector<std::string>&) { return base::fail(failure); });
  ASSERT_FALSE(outcome.status);
  EXPECT_EQ(outcome.status.error(), failure);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
}

TEST(Parsing, EachRunStartsFromTheDefaults) {
  RootRecord record;
  // One handler and one record serve all the runs, so a title or priority left over from the first
  // would show up in the second.
  const cli::SendHandler send = testsupport::recordingSend(record);
  ASSERT_TRUE(testsupport::run({"--title", "t", "--verbose", "--priority", "high"}, send).status);
  ASSERT_TRUE(testsupport::run({"again"}, send).status);
  EXPECT_EQ(record.options.title, "");
  EXPECT_EQ(record.options.priority, "default");
  EXPECT_FALSE(record.options.verbose);
  // A run that asked for help leaves nothing behind for the next one.
  EXPECT_EQ(testsupport::run({"-h"}, send).out, kRootHelp);
  ASSERT_TRUE(testsupport::run({"again"}, send).status);
  // Three sends; the help run between them does not reach the handler.
  EXPECT_EQ(record.calls, 3);
}

// Flags are added out of order and listed by name. An empty text or a false boolean gets no
// default note; other texts are shown quoted with escapes, and a true boolean bare. The widest
// entry sets the column: "--name string" is 13 characters and three spaces follow it, so
// "--color", with 7, is padded by nine.
TEST(FlagTable, DefaultsThatAreNotZeroAreShown) {
  std::string name;
  std::string quoted;
  bool color = true;
  bool quiet = false;
  bool help = false;
  cli::Command command{.name = "tool", .path = "tool", .usage = "tool", .shortDescription = "Do things"};
  command.flags.add(cli::textFlag("name", "", "who", name));
  command.flags.add(cli::textFlag("say", "a \"b\"\tc", "what", quoted));
  command.flags.add(cli::boolFlag("color", true, "use colour", color));
  command.flags.add(cli::boolFlag("quiet", false, "say less", quiet));
  command.flags.add(cli::helpFlag(command.name, help));
  EXPECT_EQ(cli::helpText(command),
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
  cli::FlagSet flags;
  flags.add(cli::boolFlag("color", true, "use colour", color));
  ASSERT_TRUE(flags.parse({"--color=false"}));
  EXPECT_FALSE(color);
  // Each parse first puts the defaults back; without that, this empty line would leave the false
  // written by the one before. The flag writes into `color` itself, so the variable has to stay
  // alive as long as the set is used.
  ASSERT_TRUE(flags.parse({}));
  EXPECT_TRUE(color);
}

}  // namespace
