#include "cli/quote.h"

#include <array>
#include <cstdint>

namespace cli {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

struct Decoded {
  char32_t codePoint;
  std::size_t length;  // 0 when the bytes are not UTF-8
};

Decoded decodeOne(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t codePoint = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, smallest = 0x10000;
  } else {
    return {0, 0};
  }
  if (text.size() < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return {0, 0};
  return {codePoint, length};
}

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

void appendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendHex(std::string& out, char32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

void appendEscaped(std::string& out, char32_t c, char quoteMark) {
  if (c == static_cast<char32_t>(quoteMark) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
    return;
  }
  if (printable(c)) return appendUTF8(out, c);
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
    const Decoded decoded = decodeOne(text);
    if (decoded.length == 0) {
      out += "\\x";
      appendHex(out, static_cast<std::uint8_t>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    appendEscaped(out, decoded.codePoint, '"');
    text.remove_prefix(decoded.length);
  }
  out += '"';
  return out;
}

std::string quoteCharacter(unsigned char byte) {
  std::string out = "'";
  appendEscaped(out, byte, '\'');
  out += '\'';
  return out;
}

std::optional<bool> parseBoolWord(std::string_view word) {
  if (word == "1" || word == "t" || word == "T" || word == "TRUE" || word == "true" || word == "True")
    return true;
  if (word == "0" || word == "f" || word == "F" || word == "FALSE" || word == "false" || word == "False")
    return false;
  return std::nullopt;
}

std::string boolSyntaxError(std::string_view word) {
  return "strconv.ParseBool: parsing " + quote(word) + ": invalid syntax";
}

}  // namespace cli
