/*
 * Builds a command's help text: description, usage line, subcommands, flag table and a closing
 * hint. The usage block puts a blank line before each section it adds and leaves out those with
 * nothing to list, while the flag table is built separately and trimmed to fit in. Column widths
 * are measured over all entries before a line is written.
 */
#include "cli/help.h"

#include <algorithm>

#include "base/quote.h"
#include "base/text.h"

namespace cli {
namespace {

// Subcommand names are padded to at least this width.
constexpr std::size_t kMinimumNameWidth = 11;

std::string padRight(std::string text, std::size_t width) {
  // Text already at or over the width is returned whole, never cut.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The names line up whether or not a flag has a one-letter form.
std::string flagColumn(const Flag& flag) {
  // Six spaces stand in for two plus the four characters of "-h, ", so both forms start their long
  // name in the same column.
  std::string column = (flag.shorthand != '\0' ? "  " : "      ") + flag.displayName();
  if (flag.kind == FlagKind::kText) column += " string";
  return column;
}

// An empty or false default goes unsaid.
std::string flagHelp(const Flag& flag) {
  if (flag.kind == FlagKind::kBoolean) return flag.defaultBoolean ? flag.help + " (default true)" : flag.help;
  if (flag.defaultText.empty()) return flag.help;
  return flag.help + " (default " + base::quote(flag.defaultText) + ")";
}

// One line per flag in name order.
std::string flagTable(const FlagSet& flags) {
  const std::vector<const Flag*> sorted = flags.sorted();
  std::size_t width = 0;
  for (const Flag* flag : sorted) width = std::max(width, flagColumn(*flag).size());
  std::string table;
  for (const Flag* flag : sorted)
    table += padRight(flagColumn(*flag), width) + "   " + flagHelp(*flag) + "\n";
  return table;
}

std::string availableCommands(const Command& command) {
  std::size_t width = kMinimumNameWidth;
  // A name longer than 11 widens the column for all rows; shorter ones leave it at 11.
  for (const Subcommand& subcommand : command.subcommands) width = std::max(width, subcommand.name.size());
  std::string text = "\n\nAvailable Commands:";
  for (const Subcommand& subcommand : command.subcommands) {
    text += "\n  " + padRight(subcommand.name, width) + " " + subcommand.shortDescription;
  }
  return text;
}

std::string useLine(const Command& command) {
  std::string line = command.usage;
  // A usage text that already places "[flags]" itself does not get it twice.
  if (command.flagsInUsage && !command.flags.empty() && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string usageBlock(const Command& command) {
  const bool listsSubcommands = !command.subcommands.empty();
  std::string text = "Usage:";
  if (!command.usage.empty()) text += "\n  " + useLine(command);
  if (listsSubcommands) text += "\n  " + command.path + " [command]" + availableCommands(command);
  // The table ends in a line feed, which has to go because the next section or the end adds its
  // own.
  if (!command.flags.empty())
    text += "\n\nFlags:\n" + std::string(base::trimTrailingAsciiSpace(flagTable(command.flags)));
  if (listsSubcommands) {
    text += "\n\nUse \"" + command.path + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

}  // namespace

Flag helpFlag(std::string_view commandName, bool& target) {
  // The default is false, so the flag table shows no default for it, and adding the flag to a set
  // clears the target.
  Flag flag = boolFlag(std::string(kHelpFlagName), false, "help for " + std::string(commandName), target);
  flag.shorthand = 'h';
  return flag;
}

std::string helpText(const Command& command) {
  std::string text;
  // The short description stands in only when the long one is empty. Trimming keeps the gap before
  // the usage at exactly one blank line.
  const std::string description = std::string(base::trimTrailingAsciiSpace(
      command.longDescription.empty() ? command.shortDescription : command.longDescription));
  if (!description.empty()) text += description + "\n\n";
  return text + usageBlock(command);
}

}  // namespace cli
