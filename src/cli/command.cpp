/*
 * Keeps commands as a tree and answers questions about it: parent links lead up to the root and
 * the full path, child lists lead down to lookup and the help listing. Attaching and detaching
 * change both directions together. Ownership is separate: only an adopted child is kept alive by
 * its parent, so an attached one must outlive its stay in the tree.
 */
#include "cli/command.h"

#include <algorithm>

#include "cli/command_impl.h"

namespace cli {

Command::Command(std::string use, std::string shortDescription, std::string longDescription)
    : impl_(std::make_unique<Impl>()) {
  // root() starts from this pointer and attach() stores it as the parent of children, so the
  // Command must stay at one address.
  impl_->self = this;
  impl_->use = std::move(use);
  impl_->shortDescription = std::move(shortDescription);
  impl_->longDescription = std::move(longDescription);
}

Command::~Command() = default;

void Command::addStringFlag(std::string name, std::string defaultValue, std::string help,
                            std::string* target) {
  impl_->flags.add(Flag{.name = std::move(name),
                        .kind = FlagKind::Text,
                        .defaultValue = std::move(defaultValue),
                        .help = std::move(help),
                        .text = target});
}

void Command::addBoolFlag(std::string name, bool defaultValue, std::string help, bool* target) {
  impl_->flags.add(Flag{.name = std::move(name),
                        .kind = FlagKind::Boolean,
                        .defaultValue = defaultValue ? "true" : "false",
                        .help = std::move(help),
                        .boolean = target});
}

void Command::setRun(RunHandler handler) {
  impl_->run = [handler = std::move(handler)](Command&, const std::vector<std::string>& args,
                                              const Invocation&) { return handler(args); };
}

// Without a space find gives npos and substr keeps the whole text.
std::string Command::Impl::name() const { return use.substr(0, use.find(' ')); }

std::string Command::Impl::commandPath() const {
  if (parent == nullptr) return name();
  return parent->impl().commandPath() + " " + name();
}

Command& Command::Impl::root() {
  Command* current = self;
  while (current->impl().parent != nullptr) current = current->impl().parent;
  return *current;
}

bool Command::Impl::answersTo(std::string_view word) const {
  return name() == word || std::find(aliases.begin(), aliases.end(), word) != aliases.end();
}

// When two children answer to a word, the one attached first wins.
Command* Command::Impl::child(std::string_view word) const {
  for (Command* candidate : children) {
    if (candidate->impl().answersTo(word)) return candidate;
  }
  return nullptr;
}

// Recurses through hasListedChildren, so a command that only groups others shows up once some
// listed descendant can run.
bool Command::Impl::listed() const { return !hidden && (runnable() || hasListedChildren()); }

bool Command::Impl::hasListedChildren() const {
  return std::any_of(children.begin(), children.end(), [](const Command* c) { return c->impl().listed(); });
}

std::vector<const Command*> Command::Impl::listedChildren() const {
  std::vector<const Command*> listed;
  for (const Command* child : children) {
    if (child->impl().listed()) listed.push_back(child);
  }
  std::sort(listed.begin(), listed.end(),
            [](const Command* a, const Command* b) { return a->impl().name() < b->impl().name(); });
  return listed;
}

void Command::Impl::attach(Command& child) {
  child.impl().parent = self;
  children.push_back(&child);
}

void Command::Impl::detach(Command& child) {
  std::erase(children, &child);
  // A child attached elsewhere in the meantime keeps its newer parent.
  if (child.impl().parent == self) child.impl().parent = nullptr;
}

void Command::Impl::adopt(std::unique_ptr<Command> child) {
  // Must come before the move, which leaves `child` null.
  attach(*child);
  ownedChildren.push_back(std::move(child));
}

void Command::Impl::addHelpFlag() {
  // A command's own help flag wins; helpFlagAdded is then not set here, so removeHelpFlag does not
  // take that flag away.
  if (flags.find("help") != nullptr) return;
  flags.add(Flag{.name = "help",
                 .shorthand = 'h',
                 .kind = FlagKind::Boolean,
                 .defaultValue = "false",
                 .help = "help for " + name(),
                 .boolean = &help});
  helpFlagAdded = true;
}

void Command::Impl::removeHelpFlag() {
  if (!helpFlagAdded) return;
  flags.remove("help");
  helpFlagAdded = false;
}

}  // namespace cli
