#include "base/trace_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/trace.h"

namespace {

struct MaskCase {
  std::vector<std::string> secrets;
  std::string line;
  std::string shown;
};

// Masked wherever a piece of six bytes of a secret turns up, in any case and
// in percent-encoded or decoded form; runs of secret bytes become one "***".
TEST(TraceLine, MasksEveryPieceOfASecret) {
  const MaskCase cases[] = {
      {{"tk_Abcdef123"}, "Bearer tk_Abcdef123 sent", "Bearer *** sent"},
      {{"tk_Abcdef123"}, "cut: tk_Abc and def12 and def123!", "cut: *** and def12 and ***!"},
      {{"tk_Abcdef123"}, "TK_ABCDEF123", "***"},
      {{"p@ss/word9"}, "http://u:p%40ss%2Fword9@h", "http://u:***@h"},
      {{"p%40ss%2fword9"}, "password p@ss/word9 decoded", "password *** decoded"},
      {{"abcdefgh", "ghijklmn"}, "xabcdefghijklmnx", "x***x"},
      {{"bob"}, "user bob at bobcat", "user *** at ***cat"},
      {{"ab"}, "ab stays: too short to tell from words", "ab stays: too short to tell from words"},
      {{"line1\nline2 more"}, "echo: line1\nline2 more", "echo: ***"},
      {{"line1\nline2 more"}, "echo: line2 more", "echo: ***"},
      {{}, "nothing secret", "nothing secret"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.line);
    base::TraceSecrets secrets;
    for (const std::string& secret : c.secrets) secrets.add(secret);
    EXPECT_EQ(base::traceLineShown(c.line, secrets), c.shown);
  }
}

TEST(TraceLine, EscapesWhatDoesNotShowAsItself) {
  const base::TraceSecrets none;
  EXPECT_EQ(base::traceLineShown("a\r\nb\x1b[2J \xff", none), "a\\r\\nb\\x1b[2J \\xff");
  EXPECT_EQ(base::traceLineShown("x\u202Ey\u2066z\u200Bw\uFEFF", none), "x\\u202ey\\u2066z\\u200bw\\ufeff");
  EXPECT_EQ(base::traceLineShown("caf\u00e9 \u65e5\u672c", none), "caf\u00e9 \u65e5\u672c");
}

TEST(TraceLine, BoundsALineNeverInsideACharacter) {
  const base::TraceSecrets none;
  EXPECT_EQ(base::traceLineShown(std::string(400, 'a'), none), std::string(400, 'a'));
  EXPECT_EQ(base::traceLineShown(std::string(401, 'a'), none),
            std::string(400, 'a') + "\u2026(1 bytes more)");
  // 399 bytes, then a character of two: cut before it.
  EXPECT_EQ(base::traceLineShown(std::string(399, 'a') + "\u00e9\u00e9", none),
            std::string(399, 'a') + "\u2026(4 bytes more)");
  // Escapes count as what is shown.
  const std::string shown = base::traceLineShown(std::string(1000, '\x01'), none);
  EXPECT_TRUE(shown.starts_with("\\x01\\x01")) << shown;
  EXPECT_TRUE(shown.ends_with("\u2026(3600 bytes more)")) << shown;
}

// Every copy of a trace learns a secret told to any of them, and a trace
// that is off takes none.
TEST(TraceLine, ATraceAndItsCopiesShareTheirSecrets) {
  std::vector<std::string> lines;
  const base::Trace trace([&](std::string_view line) { lines.emplace_back(line); });
  const base::Trace copy = trace;
  copy.hide("tk_secret99");
  trace("token tk_secret99");
  copy([] { return std::string("again tk_secret99"); });
  EXPECT_EQ(lines, (std::vector<std::string>{"token ***", "again ***"}));
  const base::Trace off;
  off.hide("tk_secret99");
}

}  // namespace
