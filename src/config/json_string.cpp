/*
 * Decodes the inside of a JSON string literal while reading it. readString resolves escapes and
 * surrogate pairs itself and gives raw bytes from 0x80 up to readMultiByte. Malformed UTF-8 and
 * unpaired surrogates become U+FFFD, whereas control characters, bad escapes and missing bytes
 * fail the call. After a failure, the output may already hold the text decoded so far.
 */
#include "config/json_string.h"

#include "base/text.h"

namespace config::json {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// UTF-16 writes a character above U+FFFF as a high unit followed by a low one, each carrying ten
// bits.
bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void appendUtf8(std::string* out, char32_t code) {
  if (out != nullptr) base::appendRune(*out, code);
}

char32_t simpleEscape(int c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '/':
      return '/';
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

struct SequenceRule {
  int length;      // bytes in the whole sequence
  int secondLow;   // allowed range of the second byte; it excludes overlong
  int secondHigh;  // forms, surrogates and values above U+10FFFF
};

SequenceRule ruleFor(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // Must precede the E1 to EF test, which includes ED and would let encoded surrogates through.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  // Continuation bytes, C0, C1 and F5 upwards cannot start a sequence.
  return {1, 0, -1};
}

// Copies one well-formed UTF-8 sequence; a malformed one becomes U+FFFD for
// each byte taken, as if the bytes were decoded one at a time.
void readMultiByte(ByteReader& input, int lead, std::string* out) {
  const SequenceRule rule = ruleFor(lead);
  std::string sequence(1, static_cast<char>(lead));
  for (int i = 1; i < rule.length; ++i) {
    const int low = i == 1 ? rule.secondLow : 0x80;
    const int high = i == 1 ? rule.secondHigh : 0xBF;
    // Peeked, so that a byte that does not fit stays for readString. With E2 82 and then a quote,
    // two bytes are taken, two U+FFFD are written, and the quote still ends the string.
    const int next = input.peek();
    if (next < low || next > high) break;
    sequence += static_cast<char>(input.get());
  }
  // The second test keeps out an invalid lead byte, whose length of 1 would otherwise match and be
  // copied raw.
  if (static_cast<int>(sequence.size()) == rule.length && rule.length > 1) {
    if (out != nullptr) *out += sequence;
  } else {
    for (std::size_t i = 0; i < sequence.size(); ++i) appendUtf8(out, kReplacement);
  }
}

}  // namespace

base::Error missingByte(const ByteReader& input, int byte) {
  if (byte == ByteReader::kFailed) return input.failure();
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "unexpected EOF"};
}

base::Status readString(ByteReader& input, std::string* out) {
  char32_t pendingHigh = 0;  // a high surrogate waiting for its low half
  // Must run before anything else is appended, so that the replacement lands where the unpaired
  // half stood.
  const auto settlePending = [&] {
    if (pendingHigh != 0) appendUtf8(out, kReplacement);
    pendingHigh = 0;
  };
  for (;;) {
    const int c = input.get();
    if (c < 0) return base::fail(missingByte(input, c));
    if (c == '"') {
      settlePending();
      return {};
    }
    if (c < 0x20)
      return base::fail(base::ErrorKind::kInvalidInput, "invalid control character in string literal");
    if (c != '\\') {
      settlePending();
      if (c < 0x80) {
        appendUtf8(out, static_cast<char32_t>(c));
      } else {
        readMultiByte(input, c, out);
      }
      continue;
    }
    const int escape = input.get();
    if (escape < 0) return base::fail(missingByte(input, escape));
    if (escape != 'u') {
      settlePending();
      const char32_t decoded = simpleEscape(escape);
      if (decoded == 0) return base::fail(base::ErrorKind::kInvalidInput, "invalid escape in string literal");
      appendUtf8(out, decoded);
      continue;
    }
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = input.get();
      if (digit < 0) return base::fail(missingByte(input, digit));
      if (base::hexDigitValue(digit) < 0)
        return base::fail(base::ErrorKind::kInvalidInput, "invalid \\u escape in string literal");
      // Four bits for each digit, highest first: 0041 gives 0, 0, 4, then 0x41.
      unit = (unit << 4) | static_cast<char32_t>(base::hexDigitValue(digit));
    }
    if (pendingHigh != 0 && isLowSurrogate(unit)) {
      appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
      pendingHigh = 0;
      continue;
    }
    // A second high surrogate in a row replaces the first with U+FFFD and then waits in its place.
    settlePending();
    if (isHighSurrogate(unit)) {
      pendingHigh = unit;
    } else {
      appendUtf8(out, isLowSurrogate(unit) ? kReplacement : unit);
    }
  }
}

}  // namespace config::json
