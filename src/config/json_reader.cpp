/*
 * Checks JSON byte by byte as it comes from the ByteReader, looking at most one byte ahead.
 * readValue sends a top-level object through readObject, which hands over each member, and sends
 * other values through skipValue, which checks syntax and keeps nothing. The methods share the
 * position in input_: a peek leaves the byte for the next method, a get consumes it. atEnd
 * therefore makes sense only after readValue has succeeded. String contents go to readString once
 * the opening quote is consumed.
 */
#include "config/json_reader.h"

#include <optional>
#include <vector>

#include "base/text.h"
#include "config/json_string.h"

namespace config::json {
namespace {

constexpr int kEnd = ByteReader::kEnd;

// Judges by the first byte alone: "txyz" counts as a bool here and fails only when readLiteral
// compares the rest.
std::optional<Kind> kindStartingWith(int c) {
  switch (c) {
    case '{':
      return Kind::kObject;
    case '[':
      return Kind::kArray;
    case '"':
      return Kind::kString;
    case 't':
    case 'f':
      return Kind::kBool;
    case 'n':
      return Kind::kNull;
    default:
      return c == '-' || base::isDigit(c) ? std::optional(Kind::kNumber) : std::nullopt;
  }
}

// The byte as it appears in a syntax error: 'x', or '\xNN' when not printable.
std::string describe(int c) {
  if (c == '\'') return "'\\''";
  if (c >= 0 && c < 0x80 && !base::isAsciiControl(c)) return std::string("'") + static_cast<char>(c) + "'";
  // A byte from 0x80 up is shown by number, because on its own it is at most a fragment of a UTF-8
  // character.
  std::string text = "'\\x";
  base::appendHex(text, static_cast<char32_t>(c & 0xFF), 2);
  return text + "'";
}

}  // namespace

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

base::Result<Kind> Reader::readValue(const std::function<void(Member&&)>& onMember) {
  const int first = peekNonSpace();
  // Only a clean end of input is "EOF"; a failed read is a different negative value and reaches
  // invalid(), which reports the failure itself.
  if (first == kEnd) return base::fail(base::ErrorKind::kInvalidInput, "EOF");
  if (first == '{') {
    TRY(readObject(onMember));
    return Kind::kObject;
  }
  const auto kind = kindStartingWith(first);
  if (!kind) return base::fail(invalid(first, "looking for beginning of value"));
  // The first byte was only peeked, so skipValue starts from it again.
  TRY(skipValue());
  return *kind;
}

// Consumes the white space it passes. A failed read gives false, since it is not kEnd.
bool Reader::atEnd() { return peekNonSpace() == kEnd; }

int Reader::peekNonSpace() {
  for (;;) {
    const int c = input_.peek();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    input_.get();
  }
}

// The error for an unexpected byte, or for the end of input where a byte was due.
base::Error Reader::invalid(int byte, std::string_view where) {
  // A negative value is no byte, and describe() would mask it into one that was never read.
  if (byte < 0) return missingByte(input_, byte);
  return base::Error{.kind = base::ErrorKind::kInvalidInput,
                     .message = "invalid character " + describe(byte) + " " + std::string(where)};
}

base::Status Reader::readObject(const std::function<void(Member&&)>& onMember) {
  input_.get();  // '{'
  // The empty object is settled before the loop, where a key must follow. That is why {"a":1,}
  // fails: after the comma, readKeyAndColon meets the brace.
  if (peekNonSpace() == '}') {
    input_.get();
    return {};
  }
  for (;;) {
    Member member;
    TRY(readKeyAndColon(&member.key));
    TRY(readMemberValue(member));
    // The value is complete here, but the byte after it is still unchecked: for {"a":1 x the
    // callback gets "a" before the call fails.
    onMember(std::move(member));
    const int next = peekNonSpace();
    input_.get();
    if (next == '}') return {};
    if (next != ',') return base::fail(invalid(next, "after object key:value pair"));
  }
}

// With a null key the name is checked but not kept, as for objects inside skipped values.
base::Status Reader::readKeyAndColon(std::string* key) {
  const int quote = peekNonSpace();
  if (quote != '"') return base::fail(invalid(quote, "looking for beginning of object key string"));
  input_.get();
  TRY(readString(input_, key));
  const int colon = peekNonSpace();
  if (colon != ':') return base::fail(invalid(colon, "after object key"));
  input_.get();
  return {};
}

base::Status Reader::readMemberValue(Member& member) {
  const int first = peekNonSpace();
  const auto kind = kindStartingWith(first);
  if (!kind) return base::fail(invalid(first, "looking for beginning of value"));
  member.kind = *kind;
  // For anything but a string, member.text stays empty and the kind alone tells the caller what
  // stood there.
  if (*kind != Kind::kString) return skipValue();
  input_.get();
  return readString(input_, &member.text);
}

// Walks one value of any depth, keeping only the closers of the open containers.
base::Status Reader::skipValue() {
  // For [{"a":1}] the stack grows to ] and }, the 1 is skipped, then both closers are popped in
  // turn and the empty stack ends the walk.
  std::vector<char> closers;
  for (;;) {
    const int first = peekNonSpace();
    if (first == '{' || first == '[') {
      input_.get();
      const char closer = first == '{' ? '}' : ']';
      // An empty container is already a complete value, so it is never pushed and goes straight to
      // the closing loop below.
      if (peekNonSpace() == closer) {
        input_.get();
      } else {
        closers.push_back(closer);
        if (closer == '}') {
          // Reading the key here means that the outer loop starts at a value, in objects and
          // arrays alike.
          TRY(readKeyAndColon(nullptr));
        }
        continue;
      }
    } else {
      TRY(skipScalar(first));
    }
    // A value is complete: close what ends here, then go on to the next element.
    for (;;) {
      // Tested before peeking, so nothing after the finished value is consumed, not even white
      // space.
      if (closers.empty()) return {};
      const int next = peekNonSpace();
      if (next == closers.back()) {
        input_.get();
        closers.pop_back();
        // The container just closed is itself a complete value in its parent, so the parent's
        // closer or comma is looked for next.
        continue;
      }
      if (next != ',') {
        return base::fail(
            invalid(next, closers.back() == '}' ? "after object key:value pair" : "after array element"));
      }
      input_.get();
      // After a comma an object needs another key, while an array goes directly to a value; in
      // [1,] that value would start with the bracket, which skipScalar refuses.
      if (closers.back() == '}') {
        TRY(readKeyAndColon(nullptr));
      }
      break;
    }
  }
}

base::Status Reader::skipScalar(int first) {
  switch (first) {
    case '"':
      input_.get();
      return readString(input_, nullptr);
    case 't':
      return readLiteral("true");
    case 'f':
      return readLiteral("false");
    case 'n':
      return readLiteral("null");
    default:
      if (first == '-' || base::isDigit(first)) return readNumber();
      return base::fail(invalid(first, "looking for beginning of value"));
  }
}

// Compares from the first letter, which the caller has only peeked. A byte after the word is left
// to the caller: in [truex] the x is refused as neither comma nor bracket.
base::Status Reader::readLiteral(std::string_view word) {
  for (const char expected : word) {
    const int c = input_.get();
    if (c != expected) {
      return base::fail(
          invalid(c, "in literal " + std::string(word) + " (expecting " + describe(expected) + ")"));
    }
  }
  return {};
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?; the byte after it is left unread.
base::Status Reader::readNumber() {
  const auto digits = [this] {
    while (base::isDigit(input_.peek())) input_.get();
  };
  if (input_.peek() == '-') input_.get();
  const int lead = input_.get();
  if (!base::isDigit(lead)) return base::fail(invalid(lead, "in numeric literal"));
  // Nothing may follow a leading zero as a further digit: 012 ends after the 0, and the 1 is left
  // for the caller to refuse.
  if (lead != '0') digits();
  if (input_.peek() == '.') {
    input_.get();
    const int c = input_.get();
    if (!base::isDigit(c)) return base::fail(invalid(c, "after decimal point in numeric literal"));
    digits();
  }
  if (input_.peek() == 'e' || input_.peek() == 'E') {
    input_.get();
    if (input_.peek() == '+' || input_.peek() == '-') input_.get();
    const int c = input_.get();
    if (!base::isDigit(c)) return base::fail(invalid(c, "in exponent of numeric literal"));
    digits();
  }
  return {};
}

}  // namespace config::json
