#include "config/json_reader.h"

#include <optional>
#include <vector>

namespace config::json {
namespace {

constexpr int kEnd = ByteReader::kEnd;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

std::optional<Kind> kindStartingWith(int c) {
  switch (c) {
    case '{':
      return Kind::Object;
    case '[':
      return Kind::Array;
    case '"':
      return Kind::String;
    case 't':
    case 'f':
      return Kind::Bool;
    case 'n':
      return Kind::Null;
    default:
      return c == '-' || isDigit(c) ? std::optional(Kind::Number) : std::nullopt;
  }
}

// The byte as it appears in a syntax error: 'x', or '\xNN' when not printable.
std::string describe(int c) {
  if (c == '\'') return "'\\''";
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  constexpr char hex[] = "0123456789abcdef";
  return std::string("'\\x") + hex[(c >> 4) & 0xF] + hex[c & 0xF] + "'";
}

}  // namespace

const base::Error ErrEOF = base::newError("EOF");
const base::Error ErrUnexpectedEOF = base::newError("unexpected EOF");

std::string_view kindName(Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "bool";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "array";
    case Kind::Object:
      return "object";
  }
  return "value";
}

base::Result<Kind> Reader::readValue(const std::function<void(Member&&)>& onMember) {
  const int first = peekNonSpace();
  if (first == kEnd) return base::fail(ErrEOF);
  if (first == '{') {
    if (base::Error err = readObject(onMember)) return base::fail(err);
    return Kind::Object;
  }
  const auto kind = kindStartingWith(first);
  if (!kind) return base::fail(invalid(first, "looking for beginning of value"));
  if (base::Error err = skipValue()) return base::fail(err);
  return *kind;
}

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
  if (byte == kEnd) return ErrUnexpectedEOF;
  if (byte == ByteReader::kFailed) return input_.failure();
  return base::newError("invalid character " + describe(byte) + " " + std::string(where));
}

base::Error Reader::readObject(const std::function<void(Member&&)>& onMember) {
  input_.get();  // '{'
  if (peekNonSpace() == '}') {
    input_.get();
    return nullptr;
  }
  for (;;) {
    Member member;
    if (base::Error err = readKeyAndColon(&member.key)) return err;
    if (base::Error err = readMemberValue(member)) return err;
    onMember(std::move(member));
    const int next = peekNonSpace();
    input_.get();
    if (next == '}') return nullptr;
    if (next != ',') return invalid(next, "after object key:value pair");
  }
}

base::Error Reader::readKeyAndColon(std::string* key) {
  const int quote = peekNonSpace();
  if (quote != '"') return invalid(quote, "looking for beginning of object key string");
  input_.get();
  if (base::Error err = readString(key)) return err;
  const int colon = peekNonSpace();
  if (colon != ':') return invalid(colon, "after object key");
  input_.get();
  return nullptr;
}

base::Error Reader::readMemberValue(Member& member) {
  const int first = peekNonSpace();
  const auto kind = kindStartingWith(first);
  if (!kind) return invalid(first, "looking for beginning of value");
  member.kind = *kind;
  if (*kind != Kind::String) return skipValue();
  input_.get();
  return readString(&member.text);
}

// Walks one value of any depth, keeping only the closers of the open containers.
base::Error Reader::skipValue() {
  std::vector<char> closers;
  for (;;) {
    const int first = peekNonSpace();
    if (first == '{' || first == '[') {
      input_.get();
      const char closer = first == '{' ? '}' : ']';
      if (peekNonSpace() == closer) {
        input_.get();
      } else {
        closers.push_back(closer);
        if (closer == '}') {
          if (base::Error err = readKeyAndColon(nullptr)) return err;
        }
        continue;
      }
    } else if (base::Error err = skipScalar(first)) {
      return err;
    }
    // A value is complete: close what ends here, then go on to the next element.
    for (;;) {
      if (closers.empty()) return nullptr;
      const int next = peekNonSpace();
      if (next == closers.back()) {
        input_.get();
        closers.pop_back();
        continue;
      }
      if (next != ',') {
        return invalid(next, closers.back() == '}' ? "after object key:value pair" : "after array element");
      }
      input_.get();
      if (closers.back() == '}') {
        if (base::Error err = readKeyAndColon(nullptr)) return err;
      }
      break;
    }
  }
}

base::Error Reader::skipScalar(int first) {
  switch (first) {
    case '"':
      input_.get();
      return readString(nullptr);
    case 't':
      return readLiteral("true");
    case 'f':
      return readLiteral("false");
    case 'n':
      return readLiteral("null");
    default:
      if (first == '-' || isDigit(first)) return readNumber();
      return invalid(first, "looking for beginning of value");
  }
}

base::Error Reader::readLiteral(std::string_view word) {
  for (const char expected : word) {
    const int c = input_.get();
    if (c != expected) {
      return invalid(c, "in literal " + std::string(word) + " (expecting " + describe(expected) + ")");
    }
  }
  return nullptr;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?; the byte after it is left unread.
base::Error Reader::readNumber() {
  const auto digits = [this] {
    while (isDigit(input_.peek())) input_.get();
  };
  if (input_.peek() == '-') input_.get();
  const int lead = input_.get();
  if (!isDigit(lead)) return invalid(lead, "in numeric literal");
  if (lead != '0') digits();
  if (input_.peek() == '.') {
    input_.get();
    const int c = input_.get();
    if (!isDigit(c)) return invalid(c, "after decimal point in numeric literal");
    digits();
  }
  if (input_.peek() == 'e' || input_.peek() == 'E') {
    input_.get();
    if (input_.peek() == '+' || input_.peek() == '-') input_.get();
    const int c = input_.get();
    if (!isDigit(c)) return invalid(c, "in exponent of numeric literal");
    digits();
  }
  return nullptr;
}

}  // namespace config::json
