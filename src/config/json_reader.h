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

enum class Kind { Null, Bool, Number, String, Array, Object };

// "null", "bool", "number", "string", "array" or "object".
std::string_view kindName(Kind kind);

extern const base::Error ErrEOF;            // "EOF": the input held no value at all
extern const base::Error ErrUnexpectedEOF;  // "unexpected EOF": a value stopped before it was complete

// One member of the top-level object; `text` is the decoded value when it is a string.
struct Member {
  std::string key;
  Kind kind;
  std::string text;
};

class Reader {
 public:
  explicit Reader(ByteReader& input) : input_(input) {}

  // Reads one whole value and returns its kind.  The members of a top-level
  // object reach onMember in file order as they are read; a syntax error
  // found later still fails the call, so the caller must judge the members
  // only after a success.
  base::Result<Kind> readValue(const std::function<void(Member&&)>& onMember);

  // True when nothing but JSON white space is left before the end of input.
  bool atEnd();

 private:
  int peekNonSpace();
  base::Error invalid(int byte, std::string_view where);
  base::Error readObject(const std::function<void(Member&&)>& onMember);
  base::Error readKeyAndColon(std::string* key);
  base::Error readMemberValue(Member& member);
  base::Error skipValue();
  base::Error skipScalar(int first);
  base::Error readLiteral(std::string_view word);
  base::Error readNumber();
  base::Error readString(std::string* out);
  void readMultiByte(int lead, std::string* out);

  ByteReader& input_;
};

}  // namespace config::json
