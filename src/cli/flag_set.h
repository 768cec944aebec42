// A command's flags: each declared once with its name, kind, default, help
// text and bound variable.  Parsing, the help table and completion
// candidates all read these declarations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cli {

enum class FlagKind { kText, kBoolean };

struct Flag {
  std::string name;
  char shorthand = '\0';  // one-letter form, or none
  FlagKind kind = FlagKind::kText;
  std::string defaultText{};    // the default of a text flag
  bool defaultBoolean = false;  // the default of a boolean flag
  std::string help;
  std::string* text = nullptr;  // bound variable of a text flag
  bool* boolean = nullptr;      // bound variable of a boolean flag
  bool given = false;           // set by the last parse

  // A text flag takes the next argument when written without "=";
  // a boolean flag written alone means true.
  bool takesValue() const { return kind == FlagKind::kText; }
  // "-h, --help" or "--verbose", as parse errors name the flag.
  std::string displayName() const;
  [[nodiscard]] base::Status set(std::string_view value);
  void reset();
};

// A text flag bound to `target`.
Flag textFlag(std::string name, std::string defaultValue, std::string help, std::string& target);
// A boolean flag bound to `target`.
Flag boolFlag(std::string name, bool defaultValue, std::string help, bool& target);

// What a parse leaves besides the flag values.
struct ParsedArgs {
  std::vector<std::string> positional;
  bool terminated = false;  // a "--" ended flag parsing
};

class FlagSet {
 public:
  // Declares a flag and sets its variable to the default.
  void add(Flag flag);
  bool empty() const { return flags_.empty(); }

  Flag* find(std::string_view name);
  const Flag* find(std::string_view name) const;
  Flag* findShorthand(char shorthand);
  const Flag* findShorthand(char shorthand) const;
  // The flags in byte order of their names, as help and completion list them.
  std::vector<const Flag*> sorted() const;

  // Resets every flag to its default, then sets flags from args.  The first
  // error on the line ends the parse.
  [[nodiscard]] base::Result<ParsedArgs> parse(const std::vector<std::string>& args);

 private:
  [[nodiscard]] base::Status parseLong(const std::string& arg, const std::vector<std::string>& args,
                                       std::size_t& next);
  [[nodiscard]] base::Status parseShortGroup(const std::string& arg, const std::vector<std::string>& args,
                                             std::size_t& next);

  std::vector<Flag> flags_;
};

}  // namespace cli
