// Plain second implementations of the text rules that the harnesses hold the
// program's answers against.  They are written from the Unicode tables, not
// from base/text.cpp, so that one mistake cannot hide in both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace testsupport {

// Stops the run with a message; libFuzzer saves the input that led here.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "invariant broken: %s", what);
  if (!detail.empty()) std::fprintf(stderr, " [%.*s]", static_cast<int>(detail.size()), detail.data());
  std::fprintf(stderr, "\n");
  std::abort();
}

#define FUZZ_CHECK(condition, ...)                                                \
  do {                                                                            \
    if (!(condition)) ::testsupport::fail(#condition __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

// Well-formed UTF-8 by table 3-7 of the Unicode standard: the allowed byte
// ranges, lead byte by lead byte.
inline bool wellFormedUtf8(std::string_view text) {
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const auto within = [&](std::size_t k, std::uint8_t low, std::uint8_t high) {
    return k < text.size() && at(k) >= low && at(k) <= high;
  };
  while (i < text.size()) {
    const std::uint8_t b = at(i);
    if (b <= 0x7F) {
      i += 1;
    } else if (b >= 0xC2 && b <= 0xDF && within(i + 1, 0x80, 0xBF)) {
      i += 2;
    } else if (b == 0xE0 && within(i + 1, 0xA0, 0xBF) && within(i + 2, 0x80, 0xBF)) {
      i += 3;
    } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && within(i + 1, 0x80, 0xBF) &&
               within(i + 2, 0x80, 0xBF)) {
      i += 3;
    } else if (b == 0xED && within(i + 1, 0x80, 0x9F) && within(i + 2, 0x80, 0xBF)) {
      i += 3;
    } else if (b == 0xF0 && within(i + 1, 0x90, 0xBF) && within(i + 2, 0x80, 0xBF) &&
               within(i + 3, 0x80, 0xBF)) {
      i += 4;
    } else if (b >= 0xF1 && b <= 0xF3 && within(i + 1, 0x80, 0xBF) && within(i + 2, 0x80, 0xBF) &&
               within(i + 3, 0x80, 0xBF)) {
      i += 4;
    } else if (b == 0xF4 && within(i + 1, 0x80, 0x8F) && within(i + 2, 0x80, 0xBF) &&
               within(i + 3, 0x80, 0xBF)) {
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// The White_Space property (PropList.txt), as UTF-8 byte strings.
inline constexpr std::string_view kWhiteSpace[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// True when the text is nothing but white space (the empty text included).
inline bool blank(std::string_view text) {
  while (!text.empty()) {
    bool matched = false;
    for (const std::string_view space : kWhiteSpace) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

// What a message must be to be sent at all.
inline bool acceptableMessage(std::string_view text) {
  return text.size() <= 4096 && wellFormedUtf8(text) && !blank(text);
}

// 1 to 64 of A-Z, a-z, 0-9, "-" and "_".
inline bool plainTopic(std::string_view topic) {
  if (topic.empty() || topic.size() > 64) return false;
  for (const char c : topic) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace testsupport
