// The completion command and the completion request, driven through
// runCommandLine the way the program runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/cli_fixture.h"
#include "cli/completion_reply.h"
#include "support/environment_of.h"
#include "support/temp_dir.h"

namespace {

using testsupport::RootRecord;

// Compared as a whole, so blanks and line breaks count too.
const char* const kCompletionHelp =
    "Generate the autocompletion script for pelkor for the specified shell.\n"
    "See each sub-command's help for details on how to use the generated script.\n"
    "\n"
    "Usage:\n"
    "  pelkor completion [command]\n"
    "\n"
    "Available Commands:\n"
    "  bash        Generate the autocompletion script for bash\n"
    "  fish        Generate the autocompletion script for fish\n"
    "  powershell  Generate the autocompletion script for powershell\n"
    "  zsh         Generate the autocompletion script for zsh\n"
    "\n"
    "Flags:\n"
    "  -h, --help   help for completion\n"
    "\n"
    "Use \"pelkor completion [command] --help\" for more information about a command.\n";

// The request reports its directive twice: as a number on standard output, such as :4, and by name
// on standard error, here NoFileCompletion. This builds the second form.
std::string directiveLine(const std::string& names) {
  return "Completion ended with directive: " + names + "\n";
}

TEST(CompletionCommand, WithoutAShellItShowsItsSixteenLineHelp) {
  // An unknown shell such as tcsh is not an error and gets the same help. In the last case -h
  // stands before bash, so the help is that of completion, not of bash.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"completion"}, {"completion", "--help"}, {"completion", "tcsh"}, {"completion", "-h", "bash"}}) {
    SCOPED_TRACE(testsupport::bracketed(args));
    const testsupport::RootRun result = testsupport::runRoot(args);
    EXPECT_TRUE(result.outcome.status) << result.outcome.errorText();
    EXPECT_EQ(result.outcome.out, kCompletionHelp);
    EXPECT_EQ(result.outcome.err, "");
    // No completion command may reach the send handler; the word must not go out as a message.
    EXPECT_EQ(result.record.calls, 0);
  }
}

TEST(CompletionCommand, ShellHelpShowsUseLineAndFlags) {
  const testsupport::RootRun bash = testsupport::runRoot({"completion", "bash", "--help"});
  EXPECT_TRUE(bash.outcome.out.starts_with("Generate the autocompletion script for the bash shell.\n"));
  // The usage and the flags are searched as one piece of text, which pins that the bash usage line
  // has no [flags] at its end, unlike the other three shells below.
  EXPECT_NE(bash.outcome.out.find("\nUsage:\n  pelkor completion bash\n\nFlags:\n"
                                  "  -h, --help              help for bash\n"
                                  "      --no-descriptions   disable completion descriptions\n"),
            std::string::npos)
      << bash.outcome.out;
  for (const std::string shell : {"zsh", "fish", "powershell"}) {
    const testsupport::RootRun result = testsupport::runRoot({"completion", shell, "-h"});
    EXPECT_NE(result.outcome.out.find("\nUsage:\n  pelkor completion " + shell + " [flags]\n"),
              std::string::npos)
        << result.outcome.out;
    EXPECT_NE(result.outcome.out.find("help for " + shell + "\n"), std::string::npos);
  }
  // The opening sentence for powershell has its own wording, without "the" and "shell" around the
  // name.
  EXPECT_TRUE(testsupport::runRoot({"completion", "powershell", "-h"})
                  .outcome.out.starts_with("Generate the autocompletion script for powershell.\n"));
}

TEST(CompletionCommand, WritesEachScriptWithTheRequestWordItNeeds) {
  for (const std::string shell : {"bash", "zsh", "fish", "powershell"}) {
    SCOPED_TRACE(shell);
    // Words after the shell name are accepted and ignored, so the script is still written in full.
    const testsupport::RootRun plain = testsupport::runRoot({"completion", shell, "extra", "words"});
    ASSERT_TRUE(plain.outcome.status) << plain.outcome.errorText();
    EXPECT_EQ(plain.outcome.err, "");
    EXPECT_EQ(plain.record.calls, 0);
    EXPECT_NE(plain.outcome.out.find("pelkor"), std::string::npos);
    // The blanks around the word keep __completeNoDesc from counting as a match. The two scripts
    // must each contain one request word and not the other.
    EXPECT_NE(plain.outcome.out.find(" __complete "), std::string::npos);
    EXPECT_EQ(plain.outcome.out.find("__completeNoDesc"), std::string::npos);
    EXPECT_EQ(plain.outcome.out.find("{{"), std::string::npos) << "a template field was left unfilled";

    const testsupport::RootRun bare = testsupport::runRoot({"completion", shell, "--no-descriptions"});
    EXPECT_NE(bare.outcome.out.find(" __completeNoDesc "), std::string::npos);
    EXPECT_EQ(bare.outcome.out.find(" __complete "), std::string::npos);
  }
}

TEST(CompletionCommand, ScriptWriteFailureIsTheRunsError) {
  RootRecord record;
  // Writing to a descriptor opened for reading fails with "bad file descriptor" whatever the
  // user's rights, so the test gives the same result for root.
  const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Called directly because the test has to choose the descriptors the command writes to.
  const auto status = cli::runCommandLine({"completion", "bash"}, readOnly, readOnly,
                                          testsupport::environmentOf({}), testsupport::recordingSend(record));
  // Closed before the checks, since a failed ASSERT leaves the test at once and would keep the
  // descriptor open.
  close(readOnly);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "write completion script: bad file descriptor");
  // A failed write is a system error, while the wrong arguments in the next test are invalid
  // input.
  EXPECT_EQ(status.error().kind, base::ErrorKind::kSystem);
  EXPECT_EQ(record.calls, 0);
}

TEST(CompletionCommand, ErrorsGoBackLikeParseErrors) {
  // --verbose and --title belong to the root command and are unknown to completion and its shells,
  // even when they stand before the command word. The request word alone is refused because it
  // needs at least the word under the cursor.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"completion", "--bogus"}, "unknown flag: --bogus"},
      {{"--verbose", "completion"}, "unknown flag: --verbose"},
      {{"--verbose", "completion", "bash"}, "unknown flag: --verbose"},
      {{"completion", "bash", "--title", "x"}, "unknown flag: --title"},
      {{"__complete"}, "requires at least 1 arg(s), only received 0"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(testsupport::bracketed(args));
    const testsupport::RootRun result = testsupport::runRoot(args);
    ASSERT_FALSE(result.outcome.status);
    // The text travels in the returned status and both outputs stay empty, so it is left to the
    // caller to print it.
    EXPECT_EQ(result.outcome.errorText(), text);
    EXPECT_EQ(result.outcome.status.error().kind, base::ErrorKind::kInvalidInput);
    EXPECT_EQ(result.outcome.out, "");
    EXPECT_EQ(result.outcome.err, "");
    EXPECT_EQ(result.record.calls, 0);
  }
}

TEST(CompletionCommand, ExistsOnlyInTheRunThatCallsIt) {
  // The four runs share one process and one handler, and their order matters: the root help and
  // the plain message come after the completion runs, so anything those left behind would show.
  RootRecord record;
  const cli::SendHandler send = testsupport::recordingSend(record);
  ASSERT_EQ(testsupport::run({"completion"}, send).out, kCompletionHelp);
  ASSERT_EQ(testsupport::run({"__complete", "completion", ""}, send).err, directiveLine("NoFileCompletion"));
  EXPECT_EQ(testsupport::run({"--help"}, send).out, testsupport::kRootHelp);
  ASSERT_TRUE(testsupport::run({"hi", "completion"}, send).status);
  // The command is recognised by its place: as the second word, completion is an ordinary part of
  // the message, and both words are sent.
  EXPECT_EQ(record.words, (std::vector<std::string>{"hi", "completion"}));
}

// One request with its request word first and the word under the cursor last. The expected output
// ends in the directive's number, and the last field holds its name.
struct RequestCase {
  std::vector<std::string> args;
  std::string out;
  std::string directive;
};

TEST(CompletionRequest, AnswersWithCandidatesAndADirective) {
  // This starts at the tab, so it can follow both --help and -h, which are two candidates with one
  // description.
  const std::string help = "\thelp for pelkor\n";
  const std::string priority = "--priority\tpriority: min, low, default, high, max, or urgent\n";
  const std::string title = "--title\tnotification title\n";
  const std::string verbose = "--verbose\tconfirm successful delivery\n";
  const std::string shells =
      "bash\tGenerate the autocompletion script for bash\n"
      "fish\tGenerate the autocompletion script for fish\n"
      "powershell\tGenerate the autocompletion script for powershell\n"
      "zsh\tGenerate the autocompletion script for zsh\n";
  // The word under the cursor decides the kind of answer. After --title the word x is that flag's
  // value, so nothing is offered and :0 leaves the shell free to offer file names. --verbose takes
  // no value, so a dash after it begins a new flag name. A flag before completion makes completion
  // a message word, so z finds no shell.
  const std::vector<RequestCase> cases = {
      {{"__complete", "--p"}, priority + ":4\n", "NoFileCompletion"},
      {{"__completeNoDesc", "-"}, "--help\n-h\n--priority\n--title\n--verbose\n:4\n", "NoFileCompletion"},
      {{"__complete", "-"},
       "--help" + help + "-h" + help + priority + title + verbose + ":4\n",
       "NoFileCompletion"},
      {{"__complete", "--"}, "--help" + help + priority + title + verbose + ":4\n", "NoFileCompletion"},
      {{"__complete", "-h"}, "-h" + help + ":4\n", "NoFileCompletion"},
      {{"__complete", "--title"}, title + ":4\n", "NoFileCompletion"},
      {{"__complete", "--x"}, ":4\n", "NoFileCompletion"},
      // Flags already on the line are not offered again.
      {{"__complete", "--title", "t", "--verbose", "-"},
       "--help" + help + "-h" + help + priority + ":4\n",
       "NoFileCompletion"},
      // Help given a value, even false, still counts as asked for.
      {{"__complete", "--help=false", "--"}, ":4\n", "NoFileCompletion"},
      {{"__complete", "--help=false", ""}, ":4\n", "NoFileCompletion"},
      {{"__complete", "-h=false", "--", "x"}, ":4\n", "NoFileCompletion"},
      {{"__complete", "-h=0", "--title", "t", "hi"}, ":4\n", "NoFileCompletion"},
      {{"__complete", "--help", "-"}, ":4\n", "NoFileCompletion"},
      {{"__complete", "-h", "hi", ""}, ":4\n", "NoFileCompletion"},
      {{"__complete", "hello"}, ":0\n", "Default"},
      {{"__complete", ""}, ":0\n", "Default"},
      {{"__complete", "--title", "x"}, ":0\n", "Default"},
      {{"__complete", "--title=-"}, ":0\n", "Default"},
      {{"__complete", "--verbose", "-"},
       "--help" + help + "-h" + help + priority + title + ":4\n",
       "NoFileCompletion"},
      {{"__complete", "--", "-"}, ":0\n", "Default"},
      {{"__complete", "hi", "--", "--t"}, ":0\n", "Default"},
      // Completing the first word never offers the completion command.
      {{"__complete", "completion"}, ":0\n", "Default"},
      {{"__complete", "comp"}, ":0\n", "Default"},
      {{"__complete", "completion", "z"},
       "zsh\tGenerate the autocompletion script for zsh\n:4\n",
       "NoFileCompletion"},
      {{"__complete", "completion", ""}, shells + ":4\n", "NoFileCompletion"},
      {{"__complete", "completion", "-"},
       "--help\thelp for completion\n-h\thelp for completion\n:4\n",
       "NoFileCompletion"},
      {{"__complete", "completion", "--help", ""}, ":4\n", "NoFileCompletion"},
      {{"__complete", "completion", "tcsh", ""}, ":0\n", "Default"},
      {{"__complete", "completion", "bash", ""}, ":0\n", "Default"},
      {{"__complete", "completion", "bash", "--n"},
       "--no-descriptions\tdisable completion descriptions\n:4\n",
       "NoFileCompletion"},
      {{"__complete", "--verbose", "completion", "z"}, ":0\n", "Default"},
      // Flag parsing is off for the request: these words are the line's own.
      {{"__complete", "--help"}, "--help" + help + ":4\n", "NoFileCompletion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testsupport::bracketed(c.args));
    const testsupport::RootRun result = testsupport::runRoot(c.args);
    EXPECT_TRUE(result.outcome.status) << result.outcome.errorText();
    EXPECT_EQ(result.outcome.out, c.out);
    // Standard error must hold the directive line and nothing else, so a debug line about an error
    // would fail the case.
    EXPECT_EQ(result.outcome.err, directiveLine(c.directive));
    EXPECT_EQ(result.record.calls, 0);
  }
}

TEST(CompletionRequest, ErrorsAreReportedAndTheAnswerStillGoesOut) {
  // Two kinds of error appear here. A word under the cursor of the form flag=value with an unknown
  // name gives "does not support flag". Trouble in the words before it gives "Error while parsing
  // flags", and the list in brackets leaves out the word under the cursor: --verbose=maybe, hi and
  // an empty word are shown as [--verbose=maybe hi].
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"__complete", "--bogus=x"}, "Subcommand 'pelkor' does not support flag 'bogus'"},
      {{"__complete", "-x="}, "Subcommand 'pelkor' does not support flag 'x'"},
      {{"__complete", "completion", "--title="}, "Subcommand 'completion' does not support flag 'title'"},
      {{"__complete", "--verbose=maybe", "hi", ""},
       "Error while parsing flags from args [--verbose=maybe hi]: invalid argument \"maybe\" for "
       "\"--verbose\" "
       "flag: parseBool: parsing \"maybe\": invalid syntax"},
      {{"__complete", "--bogus", ""}, "Error while parsing flags from args [--bogus]: unknown flag: --bogus"},
      // A word under the cursor that begins with "-" is a flag name, so the
      // flag before it is left without its value.
      {{"__complete", "--title", "-"},
       "Error while parsing flags from args [--title]: flag needs an argument: --title"},
      {{"__complete", "-x", "-"},
       "Error while parsing flags from args [-x]: unknown shorthand flag: 'x' in -x"},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(testsupport::bracketed(args));
    const testsupport::RootRun result = testsupport::runRoot(args);
    EXPECT_TRUE(result.outcome.status) << result.outcome.errorText();
    // An error does not fail the run. The shell still gets a well-formed answer without
    // candidates, and :0 lets it offer file names.
    EXPECT_EQ(result.outcome.out, ":0\n");
    EXPECT_EQ(result.outcome.err, "[Debug] [Error] " + text + "\n" + directiveLine("Default"));
  }
  // After "--" a flag-like word is a message word, not an error.
  EXPECT_EQ(testsupport::runRoot({"__complete", "--", "--bogus=x"}).outcome.err, directiveLine("Default"));
}

TEST(CompletionRequest, DescriptionsFollowTheEnvironment) {
  const std::string with = "--title\tnotification title\n:4\n";
  const std::string without = "--title\n:4\n";
  // The variable named after the program is looked at first. If it is empty, the CLI_ variable
  // decides, so an empty value with F turns descriptions off. If it is set, it wins: 1 keeps them
  // on although the other says 0. A value that is not a boolean, such as "no", leaves them on.
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{}, with},
      {{{"PELKOR_COMPLETION_DESCRIPTIONS", "false"}}, without},
      {{{"PELKOR_COMPLETION_DESCRIPTIONS", "0"}}, without},
      {{{"PELKOR_COMPLETION_DESCRIPTIONS", "true"}}, with},
      {{{"PELKOR_COMPLETION_DESCRIPTIONS", "no"}}, with},  // not a boolean word
      {{{"CLI_COMPLETION_DESCRIPTIONS", "F"}}, without},
      {{{"PELKOR_COMPLETION_DESCRIPTIONS", ""}, {"CLI_COMPLETION_DESCRIPTIONS", "F"}}, without},
      {{{"PELKOR_COMPLETION_DESCRIPTIONS", "1"}, {"CLI_COMPLETION_DESCRIPTIONS", "0"}}, with},
  };
  for (const auto& [environment, out] : cases) {
    // Joined into one text so that a failing case names the variables it ran with.
    std::string names;
    for (const auto& [name, value] : environment) names += name + "=" + value + " ";
    SCOPED_TRACE(names);
    EXPECT_EQ(testsupport::runRoot({"__complete", "--ti"}, environment).outcome.out, out);
  }
  // The request word is stronger than the environment: __completeNoDesc drops the descriptions
  // even when the variable asks for them.
  EXPECT_EQ(testsupport::runRoot({"__completeNoDesc", "--ti"}, {{"PELKOR_COMPLETION_DESCRIPTIONS", "true"}})
                .outcome.out,
            without);
}

TEST(CompletionRequest, VariableNameComesFromTheProgramName) {
  // The name is put in capitals and _COMPLETION_DESCRIPTIONS is added.
  EXPECT_EQ(cli::descriptionsVariable("pelkor"), "PELKOR_COMPLETION_DESCRIPTIONS");
  // Characters other than letters and digits become underscores, here both the dash and the dot.
  EXPECT_EQ(cli::descriptionsVariable("my-tool.v2"), "MY_TOOL_V2_COMPLETION_DESCRIPTIONS");
  // The last letter takes two bytes but becomes one underscore, so the replacement goes by
  // character. The second underscore belongs to the added ending.
  EXPECT_EQ(cli::descriptionsVariable("caf\xc3\xa9"), "CAF__COMPLETION_DESCRIPTIONS");
}

TEST(CompletionRequest, CandidateKeepsOnlyItsFirstLineTrimmed) {
  // The answer format has one candidate on each line, so a line break inside a candidate would
  // look like a second one. Everything after the first break is dropped, and so are the blanks at
  // the end.
  const cli::Answer answer{.candidates = {"--name\t  first line  \nsecond line"}, .directive = 4};
  // The blanks after the tab stay, because trimming works on the ends of the whole line and this
  // line begins with the name.
  EXPECT_EQ(cli::answerText(answer, true), "--name\t  first line\n:4\n");
  // Without descriptions the candidate is cut at its tab.
  EXPECT_EQ(cli::answerText(answer, false), "--name\n:4\n");
}

class DebugFile : public ::testing::Test {
 protected:
  // The mask limits the mode of new files. Under a stricter mask such as 077 a file requested with
  // 0644 would be made with 0600, so the tests set a known one.
  void SetUp() override { previousMask_ = umask(022); }
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  void TearDown() override { umask(previousMask_); }
  // Returns an empty string when the file cannot be opened, so a log that was never made fails the
  // comparison.
  static std::string contents(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  const testsupport::TempDir directory_;
  mode_t previousMask_ = 0;
};

TEST_F(DebugFile, ErrorLinesAreAppendedToAFileMadeWithMode0644) {
  const std::string path = directory_ / "debug.log";
  const std::map<std::string, std::string> environment = {{"BASH_COMP_DEBUG_FILE", path}};
  // The message names the flag without its value, so --a=1 and --a=2 produce the same line and the
  // log should hold it exactly twice.
  const std::string line = "[Debug] [Error] Subcommand 'pelkor' does not support flag 'a'\n";
  const testsupport::RootRun first = testsupport::runRoot({"__complete", "--a=1"}, environment);
  // The debug file is an addition: the error line still goes to standard error as well.
  EXPECT_EQ(first.outcome.err, line + directiveLine("Default"));
  testsupport::runRoot({"__complete", "--a=2"}, environment);
  testsupport::runRoot({"__complete", "--ti"}, environment);  // no error, nothing to log
  EXPECT_EQ(contents(path), line + line);
  struct stat status{};
  // Checked before the mode is read, because a failed stat() would leave the zeroed structure to
  // be compared.
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The mask 07777 removes the file type and keeps the permission bits together with the set-id
  // and sticky bits.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(DebugFile, AFileThatCannotBeWrittenStopsTheRequestBeforeItsAnswer) {
  // The directory "missing" is not created, so opening the log fails with "no such file or
  // directory".
  const std::string path = directory_ / "missing/debug.log";
  const testsupport::RootRun run =
      testsupport::runRoot({"__complete", "--a="}, {{"BASH_COMP_DEBUG_FILE", path}});
  // The run counts as finished, not as an error, and the reason is carried in the ending it
  // returns. It must hold a value before the next check reads it.
  ASSERT_TRUE(run.outcome.status) << run.outcome.errorText();
  // The ending the front end turns into status 1.
  EXPECT_EQ(*run.outcome.status, cli::Ending::kDebugFileUnwritable);
  // Not even :0 is written, unlike an ordinary request error, which still sends its answer.
  EXPECT_EQ(run.outcome.out, "");
  // The message about the file is the whole of standard error: neither the debug line nor the
  // directive line follows.
  EXPECT_EQ(run.outcome.err, "Error: open " + path + ": no such file or directory\n");
  EXPECT_EQ(run.record.calls, 0);
}

TEST_F(DebugFile, AWritableFileLetsTheRequestEndAsUsual) {
  const std::string path = directory_ / "debug.log";
  // The same bad flag as in the test above, but with a log that can be opened. The request error
  // alone leaves the ending at kDone, so the other ending comes from the file.
  const testsupport::RootRun run =
      testsupport::runRoot({"__complete", "--a="}, {{"BASH_COMP_DEBUG_FILE", path}});
  ASSERT_TRUE(run.outcome.status) << run.outcome.errorText();
  EXPECT_EQ(*run.outcome.status, cli::Ending::kDone);
}

}  // namespace
