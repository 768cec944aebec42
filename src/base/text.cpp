/*
 * Works on text as bytes and as UTF-8. What counts as well-formed is decided in decodeCodePoint
 * alone; the validity and blank checks walk a text by the lengths it returns and stop at the first
 * failure. The ASCII helpers leave bytes from 0x80 up unchanged. The trimming functions and
 * splitColons return views into the caller's text, which must outlive them.
 */
#include "base/text.h"

#include <cstdint>

namespace base {
namespace {

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::optional<DecodedCodePoint> decodeCodePoint(std::string_view text) {
  // Reads through an unsigned type, since a signed char would make every byte from 0x80 up
  // negative and pass the ASCII test.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return DecodedCodePoint{lead, 1};

  std::size_t length = 0;
  char32_t codePoint = 0;
  // The least code point that needs this length; a smaller result means an overlong encoding.
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;  // continuation byte, overlong two-byte lead, or beyond U+10FFFF
  }
  // Checked before the loop so that it cannot read past the end of the text.
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 80 decodes to 0, below 0x800, and F4 90 80 80
  // to 0x110000, above the limit.
  if (codePoint < smallest || codePoint > 0x10FFFF) return std::nullopt;
  if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return std::nullopt;
  return DecodedCodePoint{codePoint, length};
}

// The inverse of decodeCodePoint for valid code points; surrogates are not checked here and would
// give bytes that decodeCodePoint refuses.
void appendCodePoint(std::string& out, char32_t c) {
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

int hexDigitValue(int c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text, so a final "%4" is copied as it is. Decoded bytes are
    // not scanned again: "%2541" gives "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
        hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void appendHex(std::string& out, char32_t value, int digits) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  // Goes from the highest digit down: two digits use shifts 4 and 0, so 0x1B gives "1b". Higher
  // bits are dropped and short values are padded with zeros.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

std::string_view trimAsciiSpace(std::string_view text) { return trim(text, kAsciiSpace); }

std::string_view trimTrailingAsciiSpace(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kAsciiSpace);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerFirstAscii(std::string text) {
  if (!text.empty()) text[0] = lowerAscii(text[0]);
  return text;
}

std::string_view trim(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  // A character to keep was found above, so the search from the end succeeds too.
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (lowerAscii(left[i]) != lowerAscii(right[i])) return false;
  }
  return true;
}

bool validUtf8(std::string_view text) {
  while (!text.empty()) {
    const auto decoded = decodeCodePoint(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

// An empty text counts as blank.
bool isBlank(std::string_view text) {
  // Trimming both ends leaves nothing exactly when every character is white space.
  while (!text.empty()) {
    const auto decoded = decodeCodePoint(text);
    if (!decoded || !isWhiteSpace(decoded->codePoint)) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

std::vector<std::string_view> splitColons(std::string_view list) {
  std::vector<std::string_view> parts;
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    // A colon at the front marks an empty entry. Without a colon, substr takes the whole rest, so
    // "a::b:" gives "a" and "b".
    if (colon != 0) parts.push_back(list.substr(0, colon));
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return parts;
}

}  // namespace base
