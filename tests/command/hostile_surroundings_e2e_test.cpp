// The real binary in surroundings that work against it: environment variables
// that would make the TLS stack write secrets, core dumps during a send, the
// longest host name, a non-blocking standard input, over-encoded answers, and
// paths and keys made to break the error line or steer the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "command/delivery_fixture.h"
#include "support/case_name.h"

namespace {

using testsupport::Action;
using testsupport::Answer;
using testsupport::CertificateKind;
using testsupport::DeliveryFixture;
using testsupport::Input;
using testsupport::Invocation;
using testsupport::kDeliveryFailed;
using testsupport::kToken;
using testsupport::NtfyStubServer;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::TempDir;
using testsupport::TokenIn;
using namespace std::chrono_literals;

class Hostile : public DeliveryFixture {
 protected:
  Hostile() : DeliveryFixture(TokenIn::kEnvironment, 30s) {}
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// --- TLS key log -----------------------------------------------------------

struct KeyLogCase {
  const char* name;
  CertificateKind certificate;
  int status;
};

class KeyLog : public Hostile, public testing::WithParamInterface<KeyLogCase> {};

TEST_P(KeyLog, IsNeverWritten) {
  const KeyLogCase& c = GetParam();
  NtfyStubServer server({{.status = 200}}, c.certificate);
  ASSERT_TRUE(server.ready());
  const TempDir keys;
  const std::string keyLog = keys.path() + "/keys.log";
  const RunResult result =
      send(server, {.args = {"--verbose", "disk full"},
                    .adjust = [&](RunOptions& options) { options.env["SSLKEYLOGFILE"] = keyLog; }});
  expectOutcome(result, c.status, kDeliveryFailed);
  EXPECT_FALSE(std::filesystem::exists(keyLog));
  EXPECT_TRUE(std::filesystem::is_empty(keys.path()));
}

INSTANTIATE_TEST_SUITE_P(Sends, KeyLog,
                         testing::Values(KeyLogCase{"delivered", CertificateKind::kTrusted, 0},
                                         KeyLogCase{"refusedCertificate", CertificateKind::kUntrusted, 4}),
                         testsupport::CaseName());

// --- Core dumps --------------------------------------------------------------

// Starts a program in `directory` with core dumps as large as the hard limit
// allows and SIGQUIT at its default action, whatever the test runner inherited
// (a shell's background job starts with it ignored).
pid_t spawnDumpable(const std::string& directory, std::vector<std::string> argv,
                    const std::map<std::string, std::string>& env) {
  std::vector<std::string> envStrings;
  for (const auto& [key, value] : env) envStrings.push_back(key + "=" + value);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  rlimit limit{};
  getrlimit(RLIMIT_CORE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_CORE, &limit);
  signal(SIGQUIT, SIG_DFL);
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGQUIT);
  sigprocmask(SIG_UNBLOCK, &quit, nullptr);
  if (chdir(directory.c_str()) != 0) _exit(126);
  const int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  std::vector<char*> args, envp;
  for (auto& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  for (auto& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  execve(args[0], args.data(), envp.data());
  _exit(127);
}

int quitAndWait(pid_t pid) {
  kill(pid, SIGQUIT);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(Hostile, CoreDumpDuringASendShowsNoToken) {
  // The token only in the file, as most users keep it: it is in memory once
  // the settings are read and while the request waits for its answer.
  const std::string token = "tk_core_5e1f0a9c7d3b";
  NtfyStubServer server({{.action = Action::kHang}});
  ASSERT_TRUE(server.ready());
  std::map<std::string, std::string> env = testsupport::minimalEnvironment(home_.path());
  env["SSL_CERT_FILE"] = server.caFile();
  env["PELKOR_CONFIG"] = home_.write(
      "config.json",
      "{\"server_url\": \"" + server.url() + "\", \"topic\": \"alerts\", \"token\": \"" + token + "\"}\n");

  // A program that may dump leaves a core here; otherwise nothing can be shown.
  const TempDir control;
  int controlStatus = 0;
  waitpid(spawnDumpable(control.path(), {"/bin/sh", "-c", "kill -QUIT $$"}, env), &controlStatus, 0);
  if (std::filesystem::is_empty(control.path())) {
    GTEST_SKIP() << "no core file is written to the working directory here (see /proc/sys/kernel/core_pattern)";
  }

  const TempDir cores;
  const pid_t pid = spawnDumpable(cores.path(), {testsupport::pelkorBinary(), "disk full"}, env);
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (server.requests().empty() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(server.requests().size(), 1u) << "the send never reached the server";
  const int status = quitAndWait(pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  for (const auto& entry : std::filesystem::directory_iterator(cores.path())) {
    EXPECT_EQ(readFile(entry.path()).find(token), std::string::npos) << entry.path();
  }
}

// --- Host name ---------------------------------------------------------------

// Words that run a command with its own host name, or nothing where this
// system gives no UTS namespace to the tests.
std::vector<std::string> ownHostnameWrapper() {
  const char* unshare = "/usr/bin/unshare";
  if (access(unshare, X_OK) != 0) return {};
  for (const std::vector<std::string>& flags : {std::vector<std::string>{"-u"}, {"-r", "-u"}}) {
    RunOptions probe;
    probe.binary = unshare;
    probe.env = testsupport::minimalEnvironment("/");
    probe.args = flags;
    probe.args.insert(probe.args.end(), {"/bin/sh", "-c", "hostname probe"});
    if (testsupport::run(probe).status == 0) {
      std::vector<std::string> words{unshare};
      words.insert(words.end(), flags.begin(), flags.end());
      return words;
    }
  }
  return {};
}

TEST_F(Hostile, LongestHostNameOpensTheTitleWhole) {
  const std::vector<std::string> wrapper = ownHostnameWrapper();
  if (wrapper.empty()) GTEST_SKIP() << "cannot make a UTS namespace here (unshare -u)";
  const std::string name = "backup-host-" + std::string(52, '7');
  ASSERT_EQ(name.size(), 64u);
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result =
      send(server, {.args = {"--title", "done", "disk full"}, .adjust = [&](RunOptions& options) {
                      std::vector<std::string> words(wrapper.begin() + 1, wrapper.end());
                      words.insert(words.end(), {"/bin/sh", "-c", "hostname \"$0\" && exec \"$@\"", name,
                                                 testsupport::pelkorBinary()});
                      options.args.insert(options.args.begin(), words.begin(), words.end());
                      options.binary = wrapper.front();
                    }});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("X-Title"), name + ": done");
}

// --- Non-blocking standard input ---------------------------------------------

struct SlowWriterCase {
  const char* name;
  std::string input;
  std::size_t pauseAfter;
  int status;
  std::string line;  // on standard error
  std::string body;  // sent; empty: nothing sent
};

class SlowWriter : public Hostile, public testing::WithParamInterface<SlowWriterCase> {};

TEST_P(SlowWriter, NonBlockingInputIsWaitedFor) {
  const SlowWriterCase& c = GetParam();
  NtfyStubServer server;
  ASSERT_TRUE(server.ready());
  const RunResult result =
      send(server, {.args = {}, .input = Input::kPipe, .inputData = c.input, .adjust = [&](RunOptions& options) {
                      options.nonBlockingInput = true;
                      options.pauseAfter = c.pauseAfter;
                      options.pause = 400ms;
                    }});
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, c.line);
  EXPECT_GE(result.elapsed, 400ms);  // the pause came while the program was reading
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), c.body.empty() ? 0u : 1u);
  if (!c.body.empty()) {
    EXPECT_EQ(requests[0].body, c.body);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SlowWriter,
    testing::Values(SlowWriterCase{"twoParts", "disk \xc3\xa9tait full\n", 6, 0, "", "disk \xc3\xa9tait full"},
                    // The read limit holds across the wait: 4099 bytes are read, so the message is too long.
                    SlowWriterCase{"overTheLimit", std::string(5000, 'x'), 4000, 2,
                                   "pelkor: message exceeds 4096 bytes\n", ""}),
    testsupport::CaseName());

// --- Encoded answers -----------------------------------------------------------

TEST_F(Hostile, AnswerEncodingsNeverDecideTheOutcome) {
  testsupport::HeaderFields encodings(6, {"Content-Encoding", "gzip"});
  NtfyStubServer server({{.status = 200, .headers = encodings, .body = "not compressed at all"}});
  ASSERT_TRUE(server.ready());
  expectOutcome(send(server, {.args = {"--verbose", "disk full"}}), 0, "");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headerCount("Accept-Encoding"), 0);
}

// --- Error lines ---------------------------------------------------------------

// Exactly one line, and no control byte but its final line feed.
void expectOneCleanLine(const std::string& err) {
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n');
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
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
  std::string reason;
};

class ConfigPathLine : public Hostile, public testing::WithParamInterface<ConfigPathCase> {};

TEST_P(ConfigPathLine, ShowsControlCharactersEscapedOnOneLine) {
  const ConfigPathCase& c = GetParam();
  const std::string directory = home_.path() + "/" + c.directory;
  std::filesystem::create_directories(directory);
  if (!c.inTheWay.empty()) home_.write(c.directory + "/" + c.inTheWay, "");
  RunOptions options;
  options.args = {"disk full"};
  options.env = testsupport::minimalEnvironment(home_.path());
  options.env[c.variable] = c.variable == "PELKOR_CONFIG" ? directory + "/config.json" : directory;
  const RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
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
                    ConfigPathCase{"carriageReturnAndC1", "HOME", "cr\r\xc2\x9b" "31m",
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

class OutsideTextLine : public Hostile, public testing::WithParamInterface<OutsideTextCase> {};

TEST_P(OutsideTextLine, ShowsControlCharactersEscaped) {
  const OutsideTextCase& c = GetParam();
  RunOptions options;
  options.args = c.args;
  options.env = testsupport::minimalEnvironment(home_.path());
  if (!c.debugFile.empty()) options.env["BASH_COMP_DEBUG_FILE"] = home_.path() + "/" + c.debugFile;
  const RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, c.status);
  std::string expected = c.err;
  if (const auto at = expected.find("<home>"); at != std::string::npos) expected.replace(at, 6, home_.path());
  EXPECT_EQ(result.err, expected);
  const std::string firstLine = result.err.substr(0, result.err.find('\n') + 1);
  expectOneCleanLine(firstLine);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OutsideTextLine,
    testing::Values(OutsideTextCase{"unknownFlag", {"--ti\ntle", "x"}, "", 2, "pelkor: unknown flag: --ti\\ntle\n"},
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

TEST_F(Hostile, UnknownKeyIsQuotedWithInvisibleCharactersEscaped) {
  // U+202E reverses what follows on the terminal, U+200B shows nothing, U+2066
  // isolates, U+E000 is private use and U+0378 is unassigned.
  const std::string key = "to\xe2\x80\xae" "ken\xe2\x80\x8b\xe2\x81\xa6\xee\x80\x80\xcd\xb8";
  RunOptions options;
  options.args = {"disk full"};
  options.env = testsupport::minimalEnvironment(home_.path());
  options.env["PELKOR_CONFIG"] = home_.write("config.json", "{\"" + key + "\": \"x\"}\n");
  const RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "pelkor: decode pelkor config: json: unknown field \"to\\u202eken\\u200b\\u2066\\ue000\\u0378\"\n");
  expectOneCleanLine(result.err);
}

}  // namespace
