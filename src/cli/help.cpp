#include "cli/help.h"

#include <algorithm>

#include "cli/command_impl.h"
#include "cli/quote.h"

namespace cli {
namespace {

// Subcommand names are padded to at least this width.
constexpr std::size_t kMinimumNameWidth = 11;

std::string trimTrailingSpace(std::string text) {
  while (!text.empty() && std::string_view(" \t\n\v\f\r").find(text.back()) != std::string_view::npos) {
    text.pop_back();
  }
  return text;
}

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string flagColumn(const Flag& flag) {
  std::string column = flag.shorthand != '\0' ? std::string("  -") + flag.shorthand + ", --" + flag.name
                                              : "      --" + flag.name;
  if (flag.kind == FlagKind::Text) column += " string";
  return column;
}

std::string flagHelp(const Flag& flag) {
  std::string help = flag.help;
  if (flag.defaultIsZero()) return help;
  if (flag.kind == FlagKind::Text) return help + " (default " + quote(flag.defaultValue) + ")";
  return help + " (default " + flag.defaultValue + ")";
}

std::string availableCommands(const Command::Impl& impl) {
  // Hidden siblings count for the width too, so the column does not move
  // when a hidden command comes or goes.
  std::size_t width = kMinimumNameWidth;
  for (const Command* child : impl.children) width = std::max(width, child->impl().name().size());
  std::string text = "\n\nAvailable Commands:";
  for (const Command* child : impl.listedChildren()) {
    text += "\n  " + padRight(child->impl().name(), width) + " " + child->impl().shortDescription;
  }
  return text;
}

std::string usageBlock(const Command& command) {
  const Command::Impl& impl = command.impl();
  const bool listsChildren = impl.hasListedChildren();
  std::string text = "Usage:";
  if (impl.runnable()) text += "\n  " + useLine(command);
  if (listsChildren) text += "\n  " + impl.commandPath() + " [command]";
  if (listsChildren) text += availableCommands(impl);
  if (!impl.flags.empty()) text += "\n\nFlags:\n" + trimTrailingSpace(flagTable(impl.flags));
  if (listsChildren) {
    text += "\n\nUse \"" + impl.commandPath() + " [command] --help\" for more information about a command.";
  }
  return text + "\n";
}

}  // namespace

std::string useLine(const Command& command) {
  const Command::Impl& impl = command.impl();
  std::string line = impl.use;
  if (impl.parent != nullptr) line = impl.parent->impl().commandPath() + " " + line;
  if (impl.flagsInUseLine && !impl.flags.empty() && line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

std::string flagTable(const FlagSet& flags) {
  const std::vector<const Flag*> sorted = flags.sorted();
  std::size_t width = 0;
  for (const Flag* flag : sorted) width = std::max(width, flagColumn(*flag).size());
  std::string table;
  for (const Flag* flag : sorted)
    table += padRight(flagColumn(*flag), width) + "   " + flagHelp(*flag) + "\n";
  return table;
}

std::string helpText(const Command& command) {
  const Command::Impl& impl = command.impl();
  std::string text;
  const std::string description =
      trimTrailingSpace(impl.longDescription.empty() ? impl.shortDescription : impl.longDescription);
  if (!description.empty()) text += description + "\n\n";
  if (impl.runnable() || !impl.children.empty()) text += usageBlock(command);
  return text;
}

}  // namespace cli
