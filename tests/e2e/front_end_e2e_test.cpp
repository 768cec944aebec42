// The real binary as a process: help, parse errors, how standard input is
// judged, and the one error line with its status, which shows the control
// characters of paths, words and keys escaped.  No network is involved: every
// case here ends before delivery.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/case_name.h"
#include "support/process.h"

namespace {

using testsupport::Input;
using testsupport::RunOptions;
using testsupport::RunResult;

// The root help text, byte for byte, as the parser tests know it.
const std::string kRootHelp = testsupport::kRootHelp;

// With nothing configured, a run that gets past message and priority stops here.
const std::string kUnconfigured =
    "pelkor: ntfy server URL must be an HTTPS origin without credentials, path, query, or fragment\n";

// Starts the real binary with a chosen command line, standard input and environment, and compares
// its status and output with exact text. Nothing is configured unless a test sets it, so a run
// whose message and priority are accepted ends at the server URL check with status 2; that line
// serves as proof that the earlier checks passed. The plain tests go through run(), while those
// that need another variable or an open pipe fill RunOptions themselves. The error line tests put
// control or invisible characters into paths, flags and keys and expect them back escaped.
class FrontEnd : public ::testing::Test {
 protected:
  testsupport::RunResult run(std::vector<std::string> args, Input input = Input::kDevNull,
                             std::string data = "") {
    RunOptions options;
    options.args = std::move(args);
    options.env = testsupport::minimalEnvironment(home_.path());
    options.input = input;
    options.inputData = std::move(data);
    options.timeout = std::chrono::seconds(10);
    return testsupport::run(options);
  }

  // A directory of the test's own, passed to minimalEnvironment() so that settings of the user who
  // runs the tests do not reach the program.
  testsupport::TempDir home_;
};

TEST_F(FrontEnd, EveryHelpFormPrintsRootHelpAndSucceeds) {
  // Words beside a pipe, or the priority "loud", would be errors in an ordinary run; help has to
  // come before both checks.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"-h"},
                                             {"-hh"},
                                             {"hello", "-h"},
                                             {"-h=true"},
                                             {"--priority", "loud", "--title", "x", "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = run(args, Input::kPipe, "never read");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kRootHelp);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(FrontEnd, ParseErrorsGiveOneLineAndStatusTwo) {
  // In "-help" the h is accepted as a shorthand and the next letter fails, so the line names 'e'
  // and what was left, "-elp". "--help --bogus" shows that a parse error outranks a help flag
  // already seen.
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
  // Only the two ends of this line are compared; the wording between them is left open.
  const auto invalidBool = run({"--verbose=yes", "hi"});
  EXPECT_EQ(invalidBool.status, 2);
  EXPECT_TRUE(invalidBool.err.starts_with("pelkor: invalid argument \"yes\" for \"--verbose\" flag: "))
      << invalidBool.err;
  EXPECT_TRUE(invalidBool.err.ends_with("invalid syntax\n")) << invalidBool.err;
}

TEST_F(FrontEnd, StandardInputKindDecidesTheMessageSource) {
  // The kind of standard input decides, not its content: an empty pipe, a regular file or a closed
  // descriptor conflicts with words, while a terminal or /dev/null counts as no input. Where
  // kUnconfigured is expected, the words were taken as the message.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    Input input;
    std::string line;
  } cases[] = {
      {"words with a terminal", {"hello", "world"}, Input::kTerminal, kUnconfigured},
      {"words with /dev/null", {"hello"}, Input::kDevNull, kUnconfigured},
      {"words with an empty pipe",
       {"hello"},
       Input::kPipe,
       "pelkor: message arguments and standard input cannot be used together\n"},
      {"words with a regular file",
       {"hello"},
       Input::kRegularFile,
       "pelkor: message arguments and standard input cannot be used together\n"},
      {"words with standard input closed",
       {"hello"},
       Input::kClosed,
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

TEST_F(FrontEnd, PipedMessageIsCheckedBeforePriorityAndConfiguration) {
  // The rows fix the order of the checks: message, priority, configuration. The limit applies once
  // the line ending is removed, so 4096 letters and CR LF, 4098 bytes in all, pass, and 4097
  // letters do not. The row with a NUL gives its length, 3, because a string built from the bare
  // literal would stop after "a".
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {"good message reaches configuration", "disk full\n", {}, kUnconfigured},
      {"4096 bytes and CR LF pass", std::string(4096, 'a') + "\r\n", {}, kUnconfigured},
      {"4097 bytes and CR LF are too large",
       std::string(4097, 'a') + "\r\n",
       {},
       "pelkor: message exceeds 4096 bytes\n"},
      {"a lone line feed is empty", "\n", {}, "pelkor: message is empty\n"},
      {"only no-break spaces", "\u00a0\u00a0\u3000", {}, "pelkor: message is empty\n"},
      {"invalid UTF-8", "\xff\xfe", {}, "pelkor: message is not valid UTF-8\n"},
      {"a NUL inside is fine", std::string("a\0b", 3), {}, kUnconfigured},
      {"bad message beats bad priority", " ", {"--priority", "loud"}, "pelkor: message is empty\n"},
      {"bad priority beats missing configuration",
       "hi",
       {"--priority", "loud"},
       "pelkor: invalid priority: use min, low, default, high, max, or urgent\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(c.args, Input::kPipe, c.input);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.line);
  }
}

TEST_F(FrontEnd, HugePipeIsRefusedWithoutWaitingForTheWriter) {
  RunOptions options;
  options.env = testsupport::minimalEnvironment(home_.path());
  options.input = Input::kPipe;
  // 8 MiB, far more than a pipe holds, so the writer cannot get rid of it all unless the program
  // keeps reading.
  options.inputData = std::string(8 << 20, 'x');
  // With the pipe held open no end of file comes; a program that read on until the end would hang
  // into the 10 s limit.
  options.keepPipeOpen = true;  // the writer never finishes
  options.timeout = std::chrono::seconds(10);
  const auto result = testsupport::run(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "pelkor: message exceeds 4096 bytes\n");
  EXPECT_GT(result.pipeBytesUnread, 0u) << "standard input is not drained";
}

TEST_F(FrontEnd, WordsThatLookLikeCommandsAreMessages) {
  // Reaching the configuration error shows that the words became the message. "completion" is a
  // plain word here because another word or "--" stands before it, and "-5" is refused as a flag
  // unless "--" precedes it.
  for (const auto& args : std::vector<std::vector<std::string>>{{"help"},
                                                                {"version"},
                                                                {"-"},
                                                                {"--", "-5", "degrees"},
                                                                {"hello", "completion"},
                                                                {"--", "completion"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    const auto result = run(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, kUnconfigured);
    EXPECT_EQ(result.out, "");
  }
}

// --- Error lines ---------------------------------------------------------------

// Exactly one line, and no control byte but its final line feed.
void expectOneCleanLine(const std::string& err) {
  // Stops here on empty text, for which back() is undefined. ASSERT leaves this helper only; the
  // calling test goes on.
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n');
  // The last byte is left out, so a line feed found here is an earlier one and means a second
  // line.
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    // Where char is signed, bytes of 0x80 and above would be negative and pass for control bytes
    // below 0x20; the cast keeps UTF-8 text acceptable.
    const auto byte = static_cast<unsigned char>(err[i]);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int(byte) << " at " << i << " in " << err;
  }
}

struct ConfigPathCase {
  const char* name;
  std::string variable;   // the variable the path is built from
  std::string directory;  // below the test's home; holds the control characters
  std::string suffix;     // what the program appends, for the expected line
  std::string inTheWay;   // a file in the directory where the path needs a folder; empty: none
  std::string shown;      // the directory as the error line shows it
  // Follows from inTheWay: with nothing there the file is merely missing, while a regular file in
  // place of a folder gives "not a directory".
  std::string reason;
};

class ConfigPathLine : public FrontEnd, public testing::WithParamInterface<ConfigPathCase> {};

TEST_P(ConfigPathLine, ShowsControlCharactersEscapedOnOneLine) {
  const ConfigPathCase& c = GetParam();
  const std::string directory = home_.path() + "/" + c.directory;
  std::filesystem::create_directories(directory);
  if (!c.inTheWay.empty()) home_.write(c.directory + "/" + c.inTheWay, "");
  RunOptions options;
  options.args = {"disk full"};
  options.env = testsupport::minimalEnvironment(home_.path());
  // PELKOR_CONFIG names the file itself, so the test adds "/config.json"; the other variables name
  // a base directory, below which the program builds the rest.
  options.env[c.variable] = c.variable == "PELKOR_CONFIG" ? directory + "/config.json" : directory;
  const RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  // The home directory is expected as it is and only the part below it escaped, so the comparison
  // relies on a temporary path without control characters.
  EXPECT_EQ(result.err, "pelkor: open pelkor config: open " + home_.path() + "/" + c.shown + c.suffix + ": " +
                            c.reason + "\n");
  expectOneCleanLine(result.err);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ConfigPathLine,
    testing::Values(ConfigPathCase{"lineFeed", "PELKOR_CONFIG", "line\nfeed", "/config.json", "",
                                   "line\\nfeed", "no such file or directory"},
                    ConfigPathCase{"escapeSequence", "XDG_CONFIG_HOME", "esc\x1b[2J\x1b]0;owned\a",
                                   "/pelkor/config.json", "pelkor", "esc\\x1b[2J\\x1b]0;owned\\a",
                                   "not a directory"},
                    ConfigPathCase{"carriageReturnAndC1", "HOME",
                                   "cr\r\xc2\x9b"
                                   "31m",
                                   "/.config/pelkor/config.json", ".config", "cr\\r\\u009b31m",
                                   "not a directory"}),
    testsupport::CaseName());

// Words of the command line and a debug file path that other error lines show.
struct OutsideTextCase {
  const char* name;
  std::vector<std::string> args;
  std::string debugFile;  // below the test's home; empty: none
  int status;
  std::string err;  // "<home>" stands for the test's home
};

class OutsideTextLine : public FrontEnd, public testing::WithParamInterface<OutsideTextCase> {};

TEST_P(OutsideTextLine, ShowsControlCharactersEscaped) {
  const OutsideTextCase& c = GetParam();
  RunOptions options;
  options.args = c.args;
  options.env = testsupport::minimalEnvironment(home_.path());
  // The directory in this path is not created, so opening the debug file fails and the path
  // appears in the error line.
  if (!c.debugFile.empty()) options.env["BASH_COMP_DEBUG_FILE"] = home_.path() + "/" + c.debugFile;
  const RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, c.status);
  std::string expected = c.err;
  // The home path is known only at run time, so the table carries a marker of 6 characters; one
  // occurrence is replaced.
  if (const auto at = expected.find("<home>"); at != std::string::npos) expected.replace(at, 6, home_.path());
  EXPECT_EQ(result.err, expected);
  // Completion prints a second line, so only the first is checked. Without any line feed, npos + 1
  // wraps to 0, the piece is empty and the check fails.
  const std::string firstLine = result.err.substr(0, result.err.find('\n') + 1);
  expectOneCleanLine(firstLine);
}

// "__complete" reports the unknown flag as debug text and still ends with 0; a debug file that
// cannot be opened ends it with 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, OutsideTextLine,
    testing::Values(
        OutsideTextCase{"unknownFlag", {"--ti\ntle", "x"}, "", 2, "pelkor: unknown flag: --ti\\ntle\n"},
        OutsideTextCase{"completionError",
                        {"__complete", "--\x1b[2Jx=1"},
                        "",
                        0,
                        "[Debug] [Error] Subcommand 'pelkor' does not support flag '\\x1b[2Jx'\n"
                        "Completion ended with directive: Default\n"},
        OutsideTextCase{"debugFilePath",
                        {"__complete", "--bogus=x"},
                        "no\rsuch\ndir/debug.log",
                        1,
                        "Error: open <home>/no\\rsuch\\ndir/debug.log: no such file or directory\n"}),
    testsupport::CaseName());

TEST_F(FrontEnd, UnknownKeyIsQuotedWithInvisibleCharactersEscaped) {
  // U+202E reverses what follows on the terminal, U+200B shows nothing, U+2066
  // isolates, U+E000 is private use and U+0378 is unassigned.
  const std::string key =
      "to\xe2\x80\xae"
      "ken\xe2\x80\x8b\xe2\x81\xa6\xee\x80\x80\xcd\xb8";
  RunOptions options;
  options.args = {"disk full"};
  options.env = testsupport::minimalEnvironment(home_.path());
  options.env["PELKOR_CONFIG"] = home_.write("config.json", "{\"" + key + "\": \"x\"}\n");
  const RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(
      result.err,
      "pelkor: decode pelkor config: json: unknown field \"to\\u202eken\\u200b\\u2066\\ue000\\u0378\"\n");
  // These characters are no control bytes and would pass this check unescaped; the exact
  // comparison above is what covers them.
  expectOneCleanLine(result.err);
}

}  // namespace
