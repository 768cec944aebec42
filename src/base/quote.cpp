/*
 * Makes outside text readable by decoding it one UTF-8 character at a time and choosing for each
 * between its own form and an escape. The functions that take a whole text share one loop, which
 * escapes malformed bytes itself and leaves well-formed characters to a callback. Whether a
 * character is graphic is settled by a binary search in a sorted range table.
 */
#include "base/quote.h"

#include <algorithm>
#include <cstdint>

#include "base/graphic_ranges.h"
#include "base/text.h"

namespace base {
namespace {

// The escape of a code point that is not shown as itself.
void appendEscape(std::string& out, char32_t c) {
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
  if (c < 0x80) {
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

void appendByteEscape(std::string& out, char byte) {
  out += "\\x";
  appendHex(out, static_cast<std::uint8_t>(byte), 2);
}

void appendQuoted(std::string& out, char32_t c, char quoteMark) {
  // Only the mark in use is escaped, so an apostrophe passes through quote() as it is.
  if (c == static_cast<char32_t>(quoteMark) || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (isGraphic(c)) {
    appendCodePoint(out, c);
  } else {
    appendEscape(out, c);
  }
}

// C0, DEL and C1.
bool isControl(char32_t c) { return c < 0x80 ? isAsciiControl(static_cast<int>(c)) : c <= 0x9F; }

// Hands each UTF-8 character of `text` (its code point and its bytes) to
// `onCodePoint`; a byte that begins no valid character is escaped as \xHH instead.
template <typename OnCodePoint>
void appendEachCodePoint(std::string& out, std::string_view text, OnCodePoint onCodePoint) {
  while (!text.empty()) {
    const auto decoded = decodeCodePoint(text);
    if (!decoded) {
      appendByteEscape(out, text[0]);
      // Skipping a single byte lets decoding resume at the next one, so a valid character right
      // after a broken sequence is kept.
      text.remove_prefix(1);
      continue;
    }
    onCodePoint(decoded->codePoint, text.substr(0, decoded->length));
    text.remove_prefix(decoded->length);
  }
}

}  // namespace

bool isGraphic(char32_t codePoint) {
  // Finds the first range that starts after the code point; only the range before it can hold the
  // code point. With ranges 10-20 and 30-40, 25 finds the second, and the first ends at 20, so 25
  // is not graphic.
  const auto after =
      std::upper_bound(kGraphicRanges.begin(), kGraphicRanges.end(), codePoint,
                       [](char32_t c, const CodePointRange& range) { return c < range.first; });
  return after != kGraphicRanges.begin() && codePoint <= std::prev(after)->last;
}

std::string quote(std::string_view text) {
  std::string out = "\"";
  appendEachCodePoint(out, text,
                      [&](char32_t codePoint, std::string_view) { appendQuoted(out, codePoint, '"'); });
  out += '"';
  return out;
}

std::string quoteCharacter(unsigned char byte) {
  std::string out = "'";
  appendQuoted(out, byte, '\'');
  out += '\'';
  return out;
}

// Backslashes pass through unchanged, so the result is for reading and cannot be decoded back.
std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEachCodePoint(out, text, [&](char32_t codePoint, std::string_view bytes) {
    if (isControl(codePoint)) {
      appendEscape(out, codePoint);
    } else {
      out.append(bytes);
    }
  });
  return out;
}

std::string escapeNonGraphic(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEachCodePoint(out, text, [&](char32_t codePoint, std::string_view bytes) {
    if (isGraphic(codePoint)) {
      out.append(bytes);
    } else {
      appendEscape(out, codePoint);
    }
  });
  return out;
}

}  // namespace base
