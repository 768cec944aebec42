// Text checks shared by message input, configuration and delivery.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

struct DecodedCodePoint {
  char32_t codePoint;
  std::size_t length;  // bytes taken from the text
};

// The character encoded at the start of text (which must not be empty), or
// nothing when those bytes are not well-formed UTF-8.
std::optional<DecodedCodePoint> decodeCodePoint(std::string_view text);

// Appends the UTF-8 encoding of a code point (at most U+10FFFF).
void appendCodePoint(std::string& out, char32_t codePoint);

// ASCII character classes, for protocol text and names.  A byte may come as
// a char of either signedness or as an int; a reader's negative end-of-input
// value, and every byte from 0x80 up, is in none of them.
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// C0 controls and DEL: the bytes that can end a line or a field early, or
// steer a terminal.
constexpr bool isAsciiControl(int c) { return (c >= 0 && c < 0x20) || c == 0x7F; }

// The value of a hexadecimal digit of either case, or -1 for any other
// character (or none: a reader's end-of-input value is negative).
int hexDigitValue(int c);
// Appends the low `digits` hexadecimal digits of value, in lower case.
void appendHex(std::string& out, char32_t value, int digits);
// `text` with each "%" and two hexadecimal digits replaced by the byte they
// stand for; any other "%" stays as it is.
std::string percentDecoded(std::string_view text);

// Space, tab, line feed, vertical tab, form feed and carriage return: the
// white space of texts the program writes itself (help, completion
// candidates), never of user text.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
std::string_view trimAsciiSpace(std::string_view text);
std::string_view trimTrailingAsciiSpace(std::string_view text);
// Takes every character of `characters` off both ends, for the protocols
// whose white space is a set of their own (HTTP's is space and tab).
std::string_view trim(std::string_view text, std::string_view characters);

// ASCII letter case only: protocol words (schemes, header names) and the
// first letter of a system's error text, never user text.
char lowerAscii(char c);
std::string lowerFirstAscii(std::string text);
bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right);

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// truncated or overlong sequences, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view text);

// True when nothing is left once leading and trailing white space (the
// Unicode White_Space property) is set aside.  Bytes that are not valid UTF-8
// never count as white space.
bool isBlank(std::string_view text);

// The entries of a colon-separated list (SSL_CERT_DIR's, say), empty ones left out.
std::vector<std::string_view> splitColons(std::string_view list);

}  // namespace base
