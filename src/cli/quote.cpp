/*
 * Quotes text for messages and reads boolean words. Quoting decodes the input rune by rune and
 * passes each through one escaping step, which keeps printable characters and spells out the
 * others; bytes that do not decode are written in hex. The refusal text for a boolean word uses
 * the same quoting, so odd input stays visible in it.
 */
#include "cli/quote.h"

#include <array>
#include <cstdint>

#include "base/text.h"

namespace cli {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

struct Range {
  char32_t first;
  char32_t last;
};

// Characters that print nothing visible: controls, format characters, space
// separators other than the ASCII space, line and paragraph separators,
// private use and non-characters.  Unassigned code points are not tracked.
constexpr std::array kUnprintable{
    Range{0x00, 0x1F},        Range{0x7F, 0xA0},       Range{0xAD, 0xAD},       Range{0x600, 0x605},
    Range{0x61C, 0x61C},      Range{0x6DD, 0x6DD},     Range{0x70F, 0x70F},     Range{0x8E2, 0x8E2},
    Range{0x1680, 0x1680},    Range{0x180E, 0x180E},   Range{0x2000, 0x200F},   Range{0x2028, 0x202F},
    Range{0x205F, 0x2064},    Range{0x2066, 0x206F},   Range{0x3000, 0x3000},   Range{0xD800, 0xF8FF},
    Range{0xFDD0, 0xFDEF},    Range{0xFEFF, 0xFEFF},   Range{0xFFF9, 0xFFFB},   Range{0xFFFE, 0xFFFF},
    Range{0x110BD, 0x110BD},  Range{0x1BCA0, 0x1BCA3}, Range{0x1D173, 0x1D17A}, Range{0xE0001, 0xE007F},
    Range{0xF0000, 0x10FFFF},
};

bool printable(char32_t codePoint) {
  for (const Range& range : kUnprintable) {
    if (codePoint >= range.first && codePoint <= range.last) return false;
  }
  return true;
}

void appendHex(std::string& out, char32_t value, int digits) {
  // Digits come out highest first and padded with zeros: 0x1B with two digits takes shift 4 for
  // "1", then shift 0 for "b".
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t c, char quoteMark) {
  // Only the mark that encloses the text is escaped, so an apostrophe stays plain inside double
  // quotes. This must come before the printable test, which would let both characters through
  // bare.
  if (c == static_cast<char32_t>(quoteMark) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (printable(c)) return base::appendRune(out, c);
  switch (c) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (c < ' ' || c == 0x7F) {
    out += "\\x";
    appendHex(out, c, 2);
  } else if (c < 0x10000) {
    out += "\\u";
    appendHex(out, c, 4);
  } else {
    out += "\\U";
    appendHex(out, c, 8);
  }
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    const auto decoded = base::decodeRune(text);
    if (!decoded) {
      out += "\\x";
      appendHex(out, static_cast<std::uint8_t>(text[0]), 2);
      // Only one byte is dropped, so decoding resumes at the next and valid text after a stray
      // byte is kept.
      text.remove_prefix(1);
      continue;
    }
    appendEscaped(out, decoded->codePoint, '"');
    text.remove_prefix(decoded->length);
  }
  out += '"';
  return out;
}

std::string quoteCharacter(unsigned char byte) {
  std::string out = "'";
  // The byte is taken as the code point of the same number, not as part of a UTF-8 sequence.
  appendEscaped(out, byte, '\'');
  out += '\'';
  return out;
}

std::optional<bool> parseBoolWord(std::string_view word) {
  if (word == "1" || word == "t" || word == "T" || word == "TRUE" || word == "true" || word == "True")
    return true;
  if (word == "0" || word == "f" || word == "F" || word == "FALSE" || word == "false" || word == "False")
    return false;
  // Spellings must match exactly, so "yes" and "tRUE" end here.
  return std::nullopt;
}

std::string boolSyntaxError(std::string_view word) {
  return "parseBool: parsing " + quote(word) + ": invalid syntax";
}

}  // namespace cli
