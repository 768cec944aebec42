// Quoting as parse errors and help defaults show values.
#include "base/quote.h"

#include <gtest/gtest.h>

namespace {

TEST(Quote, EscapesWhatWouldNotReadBack) {
  // The expected side is itself a C++ literal, so "\\x00" stands for the four characters \x00. The
  // NUL case gives its length of 3, because a plain literal would end at the first byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain words", "\"plain words\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"it's", "\"it's\""},
      {"\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x1b\x7f", 3), "\"\\x00\\x1b\\x7f\""},
      {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable UTF-8 stays
      {"\xff"
       "a\xc3",
       "\"\\xffa\\xc3\""},                         // bytes that are not UTF-8
      {"\xc2\x85\xc2\xa0", "\"\\u0085\\u00a0\""},  // C1 control, no-break space
      {"\xe2\x80\xae", "\"\\u202e\""},             // direction override
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(base::quote(text), quoted);
}

TEST(Quote, CharacterReadsTheByteAsACodePoint) {
  EXPECT_EQ(base::quoteCharacter('e'), "'e'");
  EXPECT_EQ(base::quoteCharacter('\''), "'\\''");
  EXPECT_EQ(base::quoteCharacter('"'), "'\"'");
  EXPECT_EQ(base::quoteCharacter('\n'), "'\\n'");
  EXPECT_EQ(base::quoteCharacter(0x01), "'\\x01'");
  EXPECT_EQ(base::quoteCharacter(0xE9), "'\xc3\xa9'");
  EXPECT_EQ(base::quoteCharacter(0x9B), "'\\u009b'");
}

}  // namespace
