// A strict JSON reader (RFC 8259: no comments, no byte-order mark, no trailing
// commas) that decodes from a ByteReader one value at a time.  It hands the
// caller only the members of a top-level object; deeper values are checked
// for syntax and skipped, without recursion, so nesting depth cannot exhaust
// the stack.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "config/byte_reader.h"

namespace config::json {

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// "null", "bool", "number", "string", "array" or "object".
std::string_view kindName(Kind kind);

// One member of the top-level object; `text` is the decoded value when it is a string.
struct Member {
  std::string key;
  Kind kind;
  std::string text;
};

// Syntax errors read "invalid character ...", or "unexpected EOF" when a value
// stops before it is complete; an input with no value at all is "EOF".
class Reader {
 public:
  explicit Reader(ByteReader& input) : input_(input) {}

  // Reads one whole value and returns its kind.  The members of a top-level
  // object reach onMember in file order as they are read; a syntax error
  // found later still fails the call, so the caller must judge the members
  // only after a success.
  [[nodiscard]] base::Result<Kind> readValue(const std::function<void(Member&&)>& onMember);

  // True when nothing but JSON white space is left before the end of input.
  bool atEnd();

 private:
  int peekNonSpace();
  base::Error invalid(int byte, std::string_view where);
  [[nodiscard]] base::Status readObject(const std::function<void(Member&&)>& onMember);
  [[nodiscard]] base::Status readKeyAndColon(std::string* key);
  [[nodiscard]] base::Status readMemberValue(Member& member);
  [[nodiscard]] base::Status skipValue();
  [[nodiscard]] base::Status skipScalar(int first);
  [[nodiscard]] base::Status readLiteral(std::string_view word);
  [[nodiscard]] base::Status readNumber();

  ByteReader& input_;
};

}  // namespace config::json
