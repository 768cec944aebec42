// The generated completion scripts loaded into real shells, completing with
// the real program found on PATH.  A stand-in program that prints a chosen
// answer drives the directive bits the program itself never sends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;

// The full path of a program on PATH, or empty.
std::string findProgram(const std::string& name) {
  // An unset PATH is read as /usr/bin:/bin. The search follows PATH order and stops at the first
  // executable match. It reads the test's own PATH, not the one runShell later builds for the
  // shell.
  const char* path = std::getenv("PATH");
  std::stringstream directories(path ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // The fixtures take the empty result as "not installed" and skip their tests.
  return "";
}

RunOptions options(std::string binary, std::vector<std::string> args,
                   std::map<std::string, std::string> env) {
  RunOptions options;
  options.binary = std::move(binary);
  options.args = std::move(args);
  options.env = std::move(env);
  return options;
}

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison in the caller, not as an error here.
std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A home, a working directory and a bin directory whose "pelkor" is the
// program under test, or the stand-in.
class ShellTest : public ::testing::Test {
 protected:
  // Derived fixtures call this before their own steps, since runShell and the zsh session need
  // bin_ and work_ filled in.
  void SetUp() override {
    bin_ = home_.path() + "/bin";
    work_ = home_.path() + "/work";
    ASSERT_EQ(mkdir(bin_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
    const std::string binary = testsupport::pelkorBinary();
    // symlink() succeeds even when its target does not exist, so the program is checked first.
    // Without this, a missing build would only appear later as a shell that cannot run pelkor.
    ASSERT_EQ(access(binary.c_str(), X_OK), 0) << "build the program first: " << binary;
    ASSERT_EQ(symlink(binary.c_str(), (bin_ + "/pelkor").c_str()), 0);
  }

  // Puts a stand-in "pelkor" first on PATH that ignores its arguments and
  // prints FAKE_ANSWER (with printf escapes), logging its arguments.
  void useStandIn() {
    const std::string standInBin = home_.path() + "/stand-in";
    ASSERT_EQ(mkdir(standInBin.c_str(), 0755), 0);
    // printf repeats its format for each argument, so a call with __complete and an empty word
    // logs [__complete][]. The log is opened for appending and adds up over all runs in one test.
    home_.write("stand-in/pelkor",
                "#!/bin/sh\n"
                "printf '[%s]' \"$@\" >>\"$HOME/arguments\"\n"
                "printf '%b' \"$FAKE_ANSWER\"\n",
                0755);
    // runShell reads bin_ at each call, so the switch takes effect for completions started after
    // this point.
    bin_ = standInBin;
  }

  // Files and folders for the extension-filter and directories-only bits.
  void makeDirectiveWorkTree() {
    // One name matches the txt filter and one does not. The folder sub tests that folders are
    // still offered, and sub/inner shows whether a directory named in the answer is searched in
    // place of the working directory.
    home_.write("work/a.txt", "");
    home_.write("work/b.md", "");
    ASSERT_EQ(mkdir((work_ + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((work_ + "/sub/inner").c_str(), 0755), 0);
  }

  RunResult runShell(const std::string& shell, std::vector<std::string> args,
                     std::map<std::string, std::string> extra = {}) {
    auto environment = testsupport::minimalEnvironment(home_.path());
    // bin_ comes first so that its pelkor wins over an installed one. The fixed directories after
    // it supply the tools the scripts and the driver call, such as sed and sort.
    environment["PATH"] = bin_ + ":/usr/local/bin:/usr/bin:/bin";
    environment["WORK"] = work_;
    // Scripts always come from the program under test, whatever answers.
    environment["SCRIPT_FROM"] = home_.path() + "/bin/pelkor";
    environment["XDG_CONFIG_HOME"] = home_.path() + "/.config";
    environment["XDG_DATA_HOME"] = home_.path() + "/.local/share";
    // Applied last, so a test can add variables such as LIST and FAKE_ANSWER or replace one set
    // above.
    for (auto& [name, value] : extra) environment[name] = value;
    return testsupport::run(options(shell, std::move(args), environment));
  }

  testsupport::TempDir home_;
  std::string bin_;
  std::string work_;
};

// Loads the script from the program under test, then completes each line given as an argument the way
// bash does on TAB (COMP_TYPE 9) or when listing (LIST=63), printing the
// offered words one per line and every compopt call.
constexpr const char* kBashDriver = R"sh(
source /usr/share/bash-completion/bash_completion || exit 90
source <("$SCRIPT_FROM" completion bash ${SCRIPT_FLAGS-}) || exit 91
function=$(complete -p pelkor | sed -E 's/.*-F ([^ ]+) .*/\1/')
compopt() {
  local IFS=' '
  printf 'compopt %s\n' "$*"
}
cd "$WORK" || exit 92
for COMP_LINE in "$@"; do
  COMP_POINT=${#COMP_LINE}
  COMP_TYPE=${LIST-9}
  COMP_KEY=9
  read -ra COMP_WORDS <<<"$COMP_LINE"
  if [[ $COMP_LINE == *" " ]]; then COMP_WORDS+=(""); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function" pelkor "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  # Sorted, as bash shows them; the order bits are seen in compopt calls.
  if ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort; fi
done
)sh";

class Bash : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // A missing bash skips the test, but bash without the bash-completion package fails it,
    // because the driver sources that package and exits with 90 if it cannot.
    if (findProgram("bash").empty()) GTEST_SKIP() << "bash is not installed";
    ASSERT_EQ(access("/usr/share/bash-completion/bash_completion", R_OK), 0)
        << "the bash-completion package is missing";
  }
  // Each call starts a new bash, so nothing carries over from one completion to the next except
  // files. A status of 90, 91 or 92 tells which step failed: loading the package, loading the
  // script or entering the working directory.
  RunResult complete(const std::string& line, std::map<std::string, std::string> extra = {}) {
    // After -c and its program text, bash takes the next argument as $0. The word "driver" fills
    // that place, so the line becomes $1 and is seen by the loop over "$@".
    const RunResult result =
        runShell(findProgram("bash"), {"--norc", "-c", kBashDriver, "driver", line}, extra);
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  }
};

TEST_F(Bash, CompletesFlagNamesAndShells) {
  EXPECT_EQ(complete("pelkor --pr").out, "--priority\n");
  EXPECT_EQ(complete("pelkor completion ").out, "bash\nfish\npowershell\nzsh\n");
  // The driver splits at blanks without regard to quotes, so the title arrives as two words, 'a
  // and b', and the flag name after them must still be completed.
  EXPECT_EQ(complete("pelkor --title 'a b' --ve").out, "--verbose\n");
}

TEST_F(Bash, ListingShowsDescriptionsUnlessTheScriptWasAskedNotTo) {
  // In a listing the names are padded to one column: --priority has 10 characters and gets two
  // blanks, --title has 7 and gets five, so both descriptions start after 12.
  EXPECT_EQ(complete("pelkor --", {{"LIST", "63"}}).out,
            "--help      (help for pelkor)\n"
            "--priority  (priority: min, low, default, high, max, or urgent)\n"
            "--title     (notification title)\n"
            "--verbose   (confirm successful delivery)\n");
  // The driver passes SCRIPT_FLAGS to the completion command when it loads the script, so this run
  // uses a different script, not a different answer to the same one.
  EXPECT_EQ(complete("pelkor --", {{"LIST", "63"}, {"SCRIPT_FLAGS", "--no-descriptions"}}).out,
            "--help\n--priority\n--title\n--verbose\n");
}

TEST_F(Bash, FallsBackToFileNamesOnlyWhenAllowed) {
  // Both files match the start of a word completed below. Without --zzfile the empty result for
  // --zz would prove nothing, as there would be no file name to hold back.
  home_.write("work/notes.txt", "");
  home_.write("work/--zzfile", "");
  // The driver's own compopt prints at the moment the script calls it, so its line comes before
  // the offered words.
  EXPECT_EQ(complete("pelkor hello no").out, "compopt -o filenames\nnotes.txt\n");
  EXPECT_EQ(complete("pelkor --zz").out, "") << "directive 4 forbids file names";
}

struct DirectiveCase {
  std::string answer;
  std::string line;
  std::string offered;
};

TEST_F(Bash, HonoursEveryDirectiveBit) {
  useStandIn();
  makeDirectiveWorkTree();
  // The number after the colon is a set of bits. With txt and :8 the answer is a filter, so a.txt
  // and the folder sub are offered but b.md is not. With :32 the driver still sorts what it
  // prints, so only the nosort call shows the bit. An answer without a number falls back to file
  // names, as :0 does.
  const std::vector<DirectiveCase> cases = {
      {"alpha\\tfirst\\nbeta\\n:4\\n", "pelkor ", "alpha\nbeta\n"},
      {"alpha\\nbeta\\n:4\\n", "pelkor b", "beta\n"},
      {"alpha\\n:1\\n", "pelkor ", ""},
      {"alpha\\n:2\\n", "pelkor ", "compopt -o nospace\nalpha\n"},
      {"zeta\\nalpha\\n:32\\n", "pelkor ", "compopt -o nosort\nalpha\nzeta\n"},
      {":4\\n", "pelkor ", ""},
      {":0\\n", "pelkor b", "compopt -o filenames\nb.md\n"},
      {"txt\\n:8\\n", "pelkor ", "compopt -o filenames\na.txt\nsub\n"},
      {":16\\n", "pelkor ", "compopt -o filenames\nsub\n"},
      {"sub\\n:16\\n", "pelkor ", "compopt -o filenames\ninner\n"},
      {"no directive\\n", "pelkor b", "compopt -o filenames\nb.md\n"},
  };
  std::string asked;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(complete(c.line, {{"FAKE_ANSWER", c.answer}}).out, c.offered);
    // A line ending in a blank has an empty word under the cursor, logged as []. Comparing the
    // whole log afterwards also shows that each completion asked exactly once.
    asked += c.line == "pelkor " ? "[__complete][]" : "[__complete][b]";
  }
  EXPECT_EQ(readFile(home_.path() + "/arguments"), asked) << "the word under the cursor is always sent";
}

TEST_F(Bash, NeverRunsACandidate) {
  useStandIn();
  const RunResult result =
      complete("pelkor ", {{"FAKE_ANSWER", "$(touch ran1)\\n`touch ran2`\\n;touch ran3\\n:4\\n"}});
  // The candidates come back with shell characters and blanks escaped, so they would be inserted
  // as plain text. In byte order $ comes before ; and ; before the backquote, which puts ran3
  // ahead of ran2.
  EXPECT_EQ(result.out, "\\$\\(touch\\ ran1\\)\n\\;touch\\ ran3\n\\`touch\\ ran2\\`\n");
  for (const char* name : {"ran1", "ran2", "ran3"}) {
    // The driver has changed to the working directory by the time it completes, so a command that
    // ran would leave its file there. The home directory is looked at as well.
    EXPECT_NE(access((work_ + "/" + name).c_str(), F_OK), 0) << name;
    EXPECT_NE(access((home_.path() + "/" + name).c_str(), F_OK), 0) << name;
  }
}

class Fish : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (findProgram("fish").empty()) GTEST_SKIP() << "fish is not installed";
  }
  // fish can complete a line without a terminal: complete -C prints each candidate with its
  // description after a tab. The steps are joined with "and", so a failed cd or load stops the
  // chain. The line is passed as an argument, so its characters are not parsed as part of the
  // command text.
  std::string complete(const std::string& line, std::map<std::string, std::string> extra = {}) {
    const RunResult result =
        runShell(findProgram("fish"),
                 {"--no-config", "-c",
                  "cd $WORK; and $SCRIPT_FROM completion fish | source; and complete -C $argv[1]", line},
                 extra);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
  }
};

TEST_F(Fish, CompletesFlagNamesAndShells) {
  EXPECT_EQ(complete("pelkor --pr"), "--priority\tpriority: min, low, default, high, max, or urgent\n");
  EXPECT_EQ(complete("pelkor completion "),
            "bash\tGenerate the autocompletion script for bash\n"
            "fish\tGenerate the autocompletion script for fish\n"
            "powershell\tGenerate the autocompletion script for powershell\n"
            "zsh\tGenerate the autocompletion script for zsh\n");
}

TEST_F(Fish, FallsBackToFileNamesOnlyWhenAllowed) {
  home_.write("work/notes.txt", "");
  // This file would match --zz if file names were offered, which gives the empty result below its
  // meaning.
  home_.write("work/--zzfile", "");
  EXPECT_EQ(complete("pelkor hello no"), "notes.txt\n");
  EXPECT_EQ(complete("pelkor --zz"), "");
}

TEST_F(Fish, HonoursDirectiveBitsAndNeverRunsACandidate) {
  useStandIn();
  makeDirectiveWorkTree();
  // The results differ from bash in form: descriptions stay, and folders end in a slash. For :2
  // the script offers alpha. beside alpha, because fish adds a blank after a sole match. Order is
  // visible here, so :32 keeps zeta first while :0 lets fish sort.
  const std::vector<DirectiveCase> cases = {
      {"alpha\\tfirst\\nbeta\\n:4\\n", "pelkor ", "alpha\tfirst\nbeta\n"},
      {"alpha\\n:1\\n", "pelkor ", ""},
      {"alpha\\n:2\\n", "pelkor ", "alpha\nalpha.\n"},
      {"zeta\\nalpha\\n:32\\n", "pelkor ", "zeta\nalpha\n"},
      {"zeta\\nalpha\\n:0\\n", "pelkor ", "alpha\nzeta\n"},
      {"txt\\n:8\\n", "pelkor ", "a.txt\nsub/\n"},
      {"sub\\n:16\\n", "pelkor ", "inner/\n"},
      {"$(touch ran1)\\n(touch ran2)\\n:4\\n", "pelkor ", "$(touch ran1)\n(touch ran2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(complete(c.line, {{"FAKE_ANSWER", c.answer}}), c.offered);
  }
  // The command text enters the working directory first, so a candidate that ran would have left
  // its file here.
  EXPECT_NE(access((work_ + "/ran1").c_str(), F_OK), 0);
  EXPECT_NE(access((work_ + "/ran2").c_str(), F_OK), 0);
}

// zsh completes only inside its line editor, so it runs in a tmux session
// and the test reads the screen.
class Zsh : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    if (findProgram("zsh").empty()) GTEST_SKIP() << "zsh is not installed";
    if (findProgram("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    // A socket inside the temporary home keeps this server apart from other tmux sessions on the
    // machine.
    socket_ = home_.path() + "/tmux.socket";
    // env -i clears the environment, and the fixed prompt gives the screen searches a known text.
    // bin_ is copied into the command here, so changing it later does not affect the running zsh.
    const std::string command = "env -i PATH=" + bin_ + ":/usr/bin:/bin HOME=" + home_.path() +
                                " TERM=xterm PS1='zsh> ' zsh " + zshOptions();
    ASSERT_EQ(tmux({"new-session", "-d", "-x", "150", "-y", "40", command}).status, 0);
    // This is the server's process id, so the session must exist first. Text that is not a number
    // gives 0, and then TearDown signals nothing.
    const RunResult pid = tmux({"display-message", "-p", "#{pid}"});
    serverPid_ = std::atoi(pid.out.c_str());
    type(loadLine(), "Enter");
    // The line break before LOADED matches the printed word at the start of a row, not the same
    // word in the echoed command.
    ASSERT_TRUE(waitForScreen("\nLOADED")) << screen();
    type("clear", "Enter");
  }
  void TearDown() override {
    // gtest calls TearDown even after SetUp fails or skips. The id is then still 0, and kill()
    // with 0 would signal the test's own process group.
    if (serverPid_ > 0) kill(serverPid_, SIGTERM);
  }
  // How zsh starts, and the line typed first, which ends by printing LOADED.
  virtual std::string zshOptions() const { return "-f -i"; }
  // compinit runs before the script is sourced, because it defines the functions with which a
  // script registers its completion. Its -u option stops it from asking about directory ownership,
  // a question that would hold up the session.
  virtual std::string loadLine() const {
    return "autoload -U compinit; compinit -u; source <(pelkor completion zsh); print -- LOADED";
  }
  RunResult tmux(std::vector<std::string> args) {
    // These options belong to tmux itself and must stand before the subcommand. Each call is a new
    // client that reaches the same server through the socket, without reading a user's
    // configuration.
    args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
    return testsupport::run(
        options(findProgram("tmux"), args, testsupport::minimalEnvironment(home_.path())));
  }
  void type(const std::string& text, const std::string& key) {
    // With -l the text is sent as plain characters. The key goes in a second call without it, so
    // that names such as Tab and Enter are understood as keys.
    tmux({"send-keys", "-l", text});
    tmux({"send-keys", key});
  }
  std::string screen() { return tmux({"capture-pane", "-p"}).out; }
  // Tries up to 100 times with a pause of 100 ms, so about ten seconds plus the time of the
  // captures. It returns false instead of failing, which lets the caller choose between ASSERT and
  // EXPECT and print the screen.
  bool waitForScreen(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string socket_;
  pid_t serverPid_ = 0;
};

TEST_F(Zsh, CompletesAFlagName) {
  type("pelkor --pr", "Tab");
  ASSERT_TRUE(waitForScreen("zsh> pelkor --priority")) << screen();
  // The screen drops trailing blanks; a letter typed next shows the space.
  type("", "X");
  EXPECT_TRUE(waitForScreen("zsh> pelkor --priority X")) << screen();
}

TEST_F(Zsh, ListsTheShellsWithTheirDescriptions) {
  type("pelkor completion ", "Tab");
  for (const std::string shell : {"bash", "fish", "powershell", "zsh"}) {
    // The list is drawn some time after the key, so the first check waits for the name. The line
    // break in the second check requires the description to end its row.
    EXPECT_TRUE(waitForScreen(shell + " ")) << screen();
    EXPECT_NE(screen().find("Generate the autocompletion script for " + shell + "\n"), std::string::npos)
        << screen();
  }
}

// Debian's /etc/zsh/zshrc starts the completion system only on Ubuntu: a user
// adds the README's line to ~/.zshrc.  zsh starts as it does for that user,
// reading the system's start-up files and then the user's, with the script
// where an install puts it on zsh's function path (here a directory that
// ~/.zshenv puts first on it).
constexpr const char* kZshrcLine = "autoload -Uz compinit && compinit";

class ZshWithTheReadmesSetUp : public Zsh {
 protected:
  void SetUp() override {
    // The program is run directly by its path, as the base SetUp has not made the pelkor link yet.
    const RunResult script =
        testsupport::run(options(testsupport::pelkorBinary(), {"completion", "zsh"}, {}));
    ASSERT_EQ(script.status, 0) << script.err;
    home_.write("site-functions/_pelkor", script.out, 0644);
    // zsh reads .zshenv before .zshrc, so the directory is on the function path by the time
    // compinit looks there for files whose names begin with an underscore.
    home_.write(".zshenv", "fpath=(" + home_.path() + "/site-functions $fpath)\n");
    home_.write(".zshrc", std::string(kZshrcLine) + "\n");
    // This starts zsh, so the script and both start-up files have to be in place before it.
    Zsh::SetUp();
  }
  // Without -f zsh reads its start-up files, which load the completion here. The line typed first
  // then only has to show that the prompt is ready.
  std::string zshOptions() const override { return "-i"; }
  std::string loadLine() const override { return "print -- LOADED"; }
};

TEST_F(ZshWithTheReadmesSetUp, CompletesAFlagName) {
  // The README is searched for the same constant that was written to .zshrc, so the documented
  // line and the tested line cannot drift apart.
  EXPECT_NE(readFile(PELKOR_README).find("echo '" + std::string(kZshrcLine) + "' >> ~/.zshrc"),
            std::string::npos)
      << "the README no longer gives the line tested here";
  type("pelkor --pr", "Tab");
  EXPECT_TRUE(waitForScreen("zsh> pelkor --priority")) << screen();
}

// PowerShell cannot be installed here; its script is checked as text.
TEST(PowerShellScript, AsksWithTheRequestWordAndReadsEveryDirectiveBit) {
  for (const auto& [flags, word] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{}, "__complete"}, {{"--no-descriptions"}, "__completeNoDesc"}}) {
    std::vector<std::string> args = {"completion", "powershell"};
    args.insert(args.end(), flags.begin(), flags.end());
    const RunResult result = testsupport::run(options(testsupport::pelkorBinary(), args, {}));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string& script = result.out;
    EXPECT_NE(script.find("Register-ArgumentCompleter -CommandName 'pelkor' -Native"), std::string::npos);
    EXPECT_NE(script.find("& $program " + word + " @words"), std::string::npos);
    EXPECT_NE(script.find("'^:(\\d+)$'"), std::string::npos) << "reads the last line as the directive";
    // The closing parenthesis matters: without it the search for 1 would also be met by 16.
    for (const char* bit : {"-band 1)", "-band 4)", "-band 8)", "-band 16)", "-band 32)"}) {
      EXPECT_NE(script.find(bit), std::string::npos) << bit;
    }
    EXPECT_EQ(script.find("Invoke-Expression $"), std::string::npos) << "nothing read back is run";
    EXPECT_EQ(script.find("{{"), std::string::npos);
  }
}

}  // namespace
