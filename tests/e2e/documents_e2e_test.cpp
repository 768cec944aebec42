// The man page and the README are written by hand; what they say of the
// options, the exit statuses and the variables is held here to what the
// program prints (its help) and holds (its tables), so that neither side
// changes alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "command/exit_status.h"
#include "config/file_settings.h"
#include "support/process.h"
#include "transport/proxy_setting.h"

namespace {

std::string sourceFile(const std::string& relative) {
  std::ifstream file(std::string(PELKOR_SOURCE_DIR) + "/" + relative);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The first line of each entry (".TP" and the line after it) of the man
// page's section `name`, its escaped hyphens plain.
std::vector<std::string> manPageEntries(const std::string& name) {
  std::vector<std::string> entries;
  bool inSection = false;
  bool afterTp = false;
  for (std::string line : linesOf(sourceFile("packaging/pelkor.1"))) {
    if (line.starts_with(".SH ")) inSection = line == ".SH " + name;
    if (!inSection) continue;
    if (afterTp) {
      for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
      entries.push_back(line);
    }
    afterTp = line == ".TP";
  }
  return entries;
}

// The words of an entry's first line, its macro and its quoted separators
// (", ", " text") left out.
std::set<std::string> namesIn(const std::vector<std::string>& entries) {
  std::set<std::string> names;
  for (const std::string& entry : entries) {
    std::istringstream words(entry.substr(entry.find(' ') + 1));
    for (std::string word; words >> word;) {
      if (!word.starts_with('"') && !word.ends_with('"')) names.insert(word);
    }
  }
  return names;
}

// Column one of the rows of the markdown table below `heading`.
std::set<std::string> tableKeys(const std::string& markdown, const std::string& heading) {
  std::set<std::string> keys;
  bool inSection = false;
  for (const std::string& line : linesOf(markdown)) {
    if (line.starts_with("#")) inSection = line == heading;
    if (!inSection || !line.starts_with("| ")) continue;
    const std::string key = line.substr(2, line.find(" |", 2) - 2);
    if (key != "Status" && key != "Variable") keys.insert(key);
  }
  return keys;
}

std::string helpText() {
  testsupport::RunOptions options;
  options.args = {"--help"};
  options.env = testsupport::minimalEnvironment("/nonexistent");
  const testsupport::RunResult result = testsupport::run(options);
  EXPECT_EQ(result.status, 0) << result.err;
  return result.out;
}

TEST(ManPage, OptionsAreTheFlagsOfTheHelp) {
  std::set<std::string> flags = {"--"};  // ends the flags; the help does not list it
  bool inFlags = false;
  for (const std::string& line : linesOf(helpText())) {
    if (inFlags && line.starts_with("  ")) {
      // "  -h, --help   help for pelkor", "      --title string   notification title"
      const std::string names = line.substr(0, line.find("  ", line.find_first_not_of(' ')));
      std::istringstream words(names);
      for (std::string word; words >> word;) {
        if (word.ends_with(',')) word.pop_back();
        if (word.starts_with('-')) flags.insert(word);
      }
    }
    inFlags = (inFlags && !line.empty()) || line == "Flags:";
  }
  ASSERT_GT(flags.size(), 1u) << "no flags found in the help";
  EXPECT_EQ(namesIn(manPageEntries("OPTIONS")), flags);
}

TEST(ManPage, ExitStatusesAreTheProgramsTable) {
  std::set<std::string> statuses;
  for (const int status : command::kExitStatuses) statuses.insert(std::to_string(status));
  EXPECT_EQ(namesIn(manPageEntries("EXIT STATUS")), statuses);
  EXPECT_EQ(tableKeys(sourceFile("README.md"), "## Exit statuses"), statuses);
}

TEST(ManPage, EnvironmentIsWhatTheProgramReads) {
  std::set<std::string> variables = {
      "PELKOR_CONFIG", "SSL_CERT_FILE",        "SSL_CERT_DIR", "XDG_CONFIG_HOME",
      "HOME",          "BASH_COMP_DEBUG_FILE", "PELKOR_DEBUG", "CREDENTIALS_DIRECTORY"};
  std::set<std::string> settingVariables = {"PELKOR_CONFIG"};
  for (const config::Setting& setting : config::kSettings) {
    variables.emplace(setting.variable);
    settingVariables.emplace(setting.variable);
  }
  for (const std::string_view name : transport::kProxyVariables) variables.emplace(name);
  for (const std::string_view name : transport::kNoProxyVariables) variables.emplace(name);
  EXPECT_EQ(namesIn(manPageEntries("ENVIRONMENT")), variables);
  EXPECT_EQ(tableKeys(sourceFile("README.md"), "## Configuration"), [&] {
    std::set<std::string> quoted;
    for (const std::string& name : settingVariables) quoted.insert("`" + name + "`");
    return quoted;
  }());
}

// The README's usage block is the help's, from its usage line on.
TEST(Readme, UsageIsTheHelps) {
  const std::string help = helpText();
  const std::size_t usage = help.find("Usage:\n  ");
  ASSERT_NE(usage, std::string::npos);
  const std::string expected = help.substr(usage + std::string_view("Usage:\n  ").size());
  const std::string readme = sourceFile("README.md");
  const std::size_t block = readme.find("```\n", readme.find("\n## Usage\n"));
  ASSERT_NE(block, std::string::npos);
  const std::size_t start = block + 4;
  EXPECT_EQ(readme.substr(start, readme.find("```\n", start) - start), expected);
}

}  // namespace
