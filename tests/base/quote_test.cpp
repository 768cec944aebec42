// Quoting and control escapes: what reaches a terminal from outside text.
#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/graphic_ranges.h"

namespace {

// One code point per general category that matters, and the borders of the
// table: each is shown as itself exactly when it is graphic.
TEST(Quote, EscapesEveryCodePointThatIsNotGraphic) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A", "\"A\""},                                // Lu
      {" ", "\" \""},                                // the ASCII space
      {"~", "\"~\""},                                // Sm, last of ASCII
      {"\xc3\xa9", "\"\xc3\xa9\""},                  // Ll
      {"e\xcc\x81", "\"e\xcc\x81\""},                // Mn, a combining accent
      {"\xd9\xa3", "\"\xd9\xa3\""},                  // Nd, Arabic-Indic three
      {"\xc2\xab", "\"\xc2\xab\""},                  // Pi
      {"\xe2\x82\xac", "\"\xe2\x82\xac\""},          // Sc
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // So, beyond the BMP
      {"\xc2\xa0", "\"\\u00a0\""},                   // Zs other than the ASCII space
      {"\xe2\x80\xa8", "\"\\u2028\""},               // Zl
      {"\xc2\x9b", "\"\\u009b\""},                   // Cc, C1
      {"\xe2\x80\xae", "\"\\u202e\""},               // Cf: right-to-left override
      {"\xe2\x80\x8b", "\"\\u200b\""},               // Cf: zero-width space
      {"\xe2\x81\xa6", "\"\\u2066\""},               // Cf: left-to-right isolate
      {"\xc2\xad", "\"\\u00ad\""},                   // Cf: soft hyphen
      {"\xee\x80\x80", "\"\\ue000\""},               // Co
      {"\xf3\xb0\x80\x80", "\"\\U000f0000\""},       // Co, supplementary
      {"\xcd\xb8", "\"\\u0378\""},                   // Cn, unassigned
      {"\xef\xbf\xbe", "\"\\ufffe\""},               // Cn, a non-character
      {"\xf3\xa0\x82\x80", "\"\\U000e0080\""},       // Cn, supplementary
      {"\xf4\x8f\xbf\xbf", "\"\\U0010ffff\""},       // the last code point
      {"\x7f", "\"\\x7f\""},
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},  // an encoded surrogate is no UTF-8
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(base::quote(text), quoted) << quoted;
}

// Values as parse errors and help defaults show them.
TEST(Quote, EscapesWhatWouldNotReadBack) {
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

TEST(Quote, GraphicTableIsSortedAndDisjoint) {
  ASSERT_FALSE(base::kGraphicRanges.empty());
  for (std::size_t i = 0; i < base::kGraphicRanges.size(); ++i) {
    EXPECT_LE(base::kGraphicRanges[i].first, base::kGraphicRanges[i].last) << i;
    if (i > 0) {
      EXPECT_GT(base::kGraphicRanges[i].first, base::kGraphicRanges[i - 1].last + 1) << i;
    }
  }
  EXPECT_LE(base::kGraphicRanges.back().last, 0x10FFFFu);
}

TEST(EscapeControls, OnlyControlsAndStrayBytesChange) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"/home/ann/.config/pelkor/config.json", "/home/ann/.config/pelkor/config.json"},
      // Quotes, backslashes, spaces and non-ASCII letters of ordinary paths stay.
      {"/tmp/my \"dir\"\\caf\xc3\xa9/\xe2\x80\xae", "/tmp/my \"dir\"\\caf\xc3\xa9/\xe2\x80\xae"},
      {"a\nb", "a\\nb"},
      {"a\r\n", "a\\r\\n"},
      {"\x1b[2J\x1b]0;x\a", "\\x1b[2J\\x1b]0;x\\a"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b", "csi\\u009b"},  // C1 as UTF-8
      {"csi\x9b"
       "2J",
       "csi\\x9b2J"},  // C1 as a raw byte in an 8-bit terminal
      {"\xff\xfe", "\\xff\\xfe"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(base::escapeControls(text), escaped) << escaped;
}

}  // namespace
