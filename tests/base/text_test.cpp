/*
 * Checks the text helpers: UTF-8 validity, blankness, trimming, ASCII classes and hex output. The
 * tables print the failing row. Texts with a NUL inside are built with an explicit length, since a
 * plain literal would stop at the first NUL.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The rows sit on both sides of the limits: both ends of the surrogate range are refused, and
// U+10FFFF passes while the next value fails. An overlong form such as C0 AF would give the slash
// a second spelling.
TEST(ValidUtf8, AcceptsWellFormedAndRefusesEveryMalformedKind) {
  struct Case {
    std::string text;
    bool valid;
    const char* why;
  } cases[] = {
      {"", true, "empty"},
      {"plain ascii", true, "ascii"},
      {std::string("a\0b", 3), true, "NUL is a character"},
      {"\u00e9\u4e2d\U0001F600", true, "two, three and four bytes"},
      {"\xf4\x8f\xbf\xbf", true, "U+10FFFF"},
      {"\x80", false, "stray continuation"},
      {"\xc3", false, "truncated two-byte"},
      {"\xe4\xb8", false, "truncated three-byte"},
      {"\xc0\xaf", false, "overlong slash"},
      {"\xe0\x80\xaf", false, "overlong three-byte"},
      {"\xed\xa0\x80", false, "surrogate U+D800"},
      {"\xed\xbf\xbf", false, "surrogate U+DFFF"},
      {"\xf4\x90\x80\x80", false, "above U+10FFFF"},
      {"\xff", false, "never valid"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::validUtf8(c.text), c.valid) << c.why;
}

// Empty text is blank, and one character outside the set is enough to make text not blank.
TEST(IsBlank, UnicodeWhiteSpaceOnly) {
  struct Case {
    std::string text;
    bool blank;
  } cases[] = {
      {"", true},
      {" \t\n\v\f\r", true},
      {"\u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000", true},
      {"\u200b", false},  // zero width space has no White_Space property
      {" x ", false},
      {std::string(1, '\0'), false},
      {"\xa0", false},  // a lone byte, not the character U+00A0
  };
  for (const auto& c : cases) EXPECT_EQ(base::isBlank(c.text), c.blank) << testing::PrintToString(c.text);
}

TEST(TrimAsciiSpace, TakesOnlyAsciiSpaceAndOnlyAtTheEnds) {
  struct Case {
    std::string text;
    std::string both;
    std::string trailing;
  } cases[] = {
      {"", "", ""},
      {" \t\n\v\f\r", "", ""},
      {"  a b\t\n", "a b", "  a b"},
      {"a", "a", "a"},
      {"\u00a0a\u00a0", "\u00a0a\u00a0", "\u00a0a\u00a0"},  // not ASCII space
      {std::string("\0a\0", 3), std::string("\0a\0", 3), std::string("\0a\0", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::trimAsciiSpace(c.text), c.both) << testing::PrintToString(c.text);
    EXPECT_EQ(base::trimTrailingAsciiSpace(c.text), c.trailing) << testing::PrintToString(c.text);
  }
}

// The caller's set replaces the usual one: with space and tab given, "\v2\r" stays whole, though
// trimAsciiSpace takes both of those characters.
TEST(Trim, TakesOnlyTheGivenCharactersAndOnlyAtTheEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {" \t", ""}, {"\t 2 \t", "2"}, {" a \t b ", "a \t b"}, {"\v2\r", "\v2\r"},
  };
  for (const auto& [text, trimmed] : cases) {
    EXPECT_EQ(base::trim(text, " \t"), trimmed) << testing::PrintToString(text);
  }
}

TEST(AsciiClasses, BytesAboveAsciiAndTheEndOfInputAreInNone) {
  // A byte from 0x80 up arrives negative through a signed char; -1 is a reader's end of input.
  for (const int c : {-1, static_cast<int>(static_cast<char>(0xB9)),
                      static_cast<int>(static_cast<char>(0x9B)), 0x80, 0xFF}) {
    // Dropping the top bit would turn 0xB9 into the digit 0x39 and 0x9B into the control 0x1B, so
    // these values catch a class that masks its input.
    EXPECT_FALSE(base::isDigit(c)) << c;
    EXPECT_FALSE(base::isAsciiLetter(c)) << c;
    EXPECT_FALSE(base::isAsciiControl(c)) << c;
  }
  EXPECT_TRUE(base::isAsciiControl('\0'));
  EXPECT_TRUE(base::isAsciiControl(0x1F));
  EXPECT_TRUE(base::isAsciiControl(0x7F));
  EXPECT_FALSE(base::isAsciiControl(' '));
  EXPECT_FALSE(base::isAsciiControl('~'));
}

// The width is exact, not a minimum: the three calls add "0a", "0010ffff" and "f" after the "x"
// already there.
TEST(AppendHex, LowerCaseDigitsPaddedToTheWidth) {
  std::string out = "x";
  base::appendHex(out, 0x0A, 2);
  base::appendHex(out, 0x10FFFF, 8);
  base::appendHex(out, 0x1F, 1);  // only the low digits
  EXPECT_EQ(out, "x0a0010fffff");
}

}  // namespace
