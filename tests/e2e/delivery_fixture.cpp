/*
 * Runs the real binary against a local HTTPS server and checks what the run leaves behind. A send
 * turns one invocation into a configuration file, an environment and an argument list, runs the
 * program, and checks for a timeout or a leaked token before handing back the result. The other
 * functions read that result: some split the debug trace into attempts and waits or measure the
 * start-up time, others compare exit status and output.
 */
#include "e2e/delivery_fixture.h"

#include <algorithm>
#include <sstream>

namespace testsupport {

// Slides a window of the given length over the secret: 10 characters with length 8 give three
// pieces, at 0, 1 and 2. A secret shorter than the length is not checked at all.
void expectNoPieceOf(const std::string& secret, const std::string& output, std::size_t length) {
  for (std::size_t i = 0; i + length <= secret.size(); ++i) {
    EXPECT_EQ(output.find(secret.substr(i, length)), std::string::npos)
        << "\"" << secret.substr(i, length) << "\" shown in:\n"
        << output;
  }
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool privateMountsWork() {
  testsupport::RunOptions options;
  options.binary = "/usr/bin/unshare";
  options.args = {"--mount", "--", "/bin/true"};
  options.env = testsupport::minimalEnvironment("/");
  return testsupport::run(options).status == 0;
}

testsupport::RunResult DeliveryFixture::send(const testsupport::NtfyStubServer& server,
                                             const Invocation& invocation) {
  const std::string url =
      (invocation.serverUrl.empty() ? server.url() : invocation.serverUrl) + invocation.urlSuffix;
  // With the token in the environment the file holds a different one, so a run that took the
  // file's would show it in the Authorization field.
  const std::string fileToken = tokenIn_ == TokenIn::kFile ? invocation.token : "x";
  testsupport::RunOptions options;
  options.args = invocation.args;
  // The launcher's own arguments must precede the program's path. After sh -c and a script, the
  // launcher's last item becomes $0, and the program with its arguments becomes "$@".
  if (!invocation.launcher.empty()) {
    options.binary = invocation.launcher.front();
    options.args.assign(invocation.launcher.begin() + 1, invocation.launcher.end());
    options.args.push_back(testsupport::pelkorBinary());
    options.args.insert(options.args.end(), invocation.args.begin(), invocation.args.end());
  }
  options.input = invocation.input;
  options.inputData = invocation.inputData;
  options.closeStdout = invocation.closeStdout;
  options.closeStderr = invocation.closeStderr;
  options.env = testsupport::minimalEnvironment(home_.path());
  options.env["PELKOR_CONFIG"] = !invocation.configPath.empty()
                                     ? invocation.configPath
                                     : home_.write("config.json",
                                                   "{\"server_url\": \"" + url + "\", \"topic\": \"" +
                                                       kTopic + "\", \"token\": \"" + fileToken + "\"}\n",
                                                   0600);
  if (tokenIn_ == TokenIn::kEnvironment) options.env["PELKOR_TOKEN"] = invocation.token;
  options.env["SSL_CERT_FILE"] = server.caFile();
  // Applied after the defaults so that a case can override them. An empty value removes the
  // variable, so none can be set to empty here.
  for (const auto& [name, value] : invocation.env) {
    if (value.empty()) {
      options.env.erase(name);
    } else {
      options.env[name] = value;
    }
  }
  options.timeout = timeout_;
  // Runs last, so it sees the finished options and can change any of them.
  if (invocation.adjust) invocation.adjust(options);
  testsupport::RunResult result = testsupport::run(options);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out.find(kToken), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find(kToken), std::string::npos) << result.err;
  return result;
}

TracedTiming tracedTiming(const std::string& err) {
  static const std::string kDebug = "pelkor: debug: ";
  static const std::string kWaiting = "): waiting ";
  TracedTiming timing;
  for (const std::string& line : linesOf(err)) {
    if (!line.starts_with(kDebug)) {
      timing.untracedErr += line + "\n";
      continue;
    }
    const std::string fact = line.substr(kDebug.size());
    if (fact.starts_with("attempt ") && fact.find(" of ") != std::string::npos) ++timing.attempts;
    const std::size_t waiting = fact.find(kWaiting);
    // In "rate limited (...): waiting 250 ms" the number starts right after the marker, and stol
    // stops at the space, giving 250.
    if (fact.starts_with("rate limited (") && waiting != std::string::npos && fact.ends_with(" ms"))
      timing.waitsMs.push_back(std::stol(fact.substr(waiting + kWaiting.size())));
  }
  return timing;
}

double timeToFirstRequest(const RunResult& result, const RecordedRequest& first) {
  const double seconds = first.at - result.startedAt;
  // One clock for both, or every bound built on this is meaningless: the
  // request arrived while the run went on.
  EXPECT_GE(seconds, 0.0);
  EXPECT_LE(seconds, std::chrono::duration<double>(result.elapsed).count());
  return std::max(0.0, seconds);
}

void DeliveryFixture::expectFailure(const testsupport::RunResult& result, int status,
                                    const std::string& line) {
  EXPECT_EQ(result.status, status);
  EXPECT_EQ(result.err, line);
  EXPECT_EQ(result.out, "");
}

void DeliveryFixture::expectOutcome(const testsupport::RunResult& result, int status,
                                    const std::string& line) {
  // The success line is expected on stdout, so callers pass --verbose; a failure must leave stdout
  // empty.
  if (status == 0) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "notification sent\n");
    EXPECT_EQ(result.err, "");
  } else {
    expectFailure(result, status, line);
  }
}

}  // namespace testsupport
