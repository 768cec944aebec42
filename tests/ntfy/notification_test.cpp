/*
 * Checks checkNotification against a table of notifications, then isPriorityName against lists of
 * good and bad names. A row with empty text must pass; any other row must fail with that text and
 * the invalid-input kind, and where shared is set the whole error must equal the one the message
 * module returns. Rows that break two rules show which check runs first.
 */
#include "ntfy/notification.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "message/input.h"
#include "support/case_name.h"

namespace {

const std::string kTitleError = "notification title cannot contain a line break";
const std::string kPriorityError = "notification priority must be min, low, default, high, max, or urgent";

struct CheckCase {
  std::string name;
  ntfy::Notification notification;
  std::optional<base::Error> shared;  // message input's own error, when it is that one
  std::string text;                   // the expected text; empty means the check passes
};

class CheckNotificationTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckNotificationTest, FirstFailingCheckDecides) {
  const CheckCase& c = GetParam();
  const base::Status checked = ntfy::checkNotification(c.notification);
  // On a passing row the streamed checked.error() is not evaluated, which matters because a
  // successful status holds no error to read.
  if (c.text.empty()) {
    EXPECT_TRUE(checked.has_value()) << checked.error().message;
    return;
  }
  // Stops the test here if the check passed, since the lines below read the error.
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().message, c.text);
  // Holds for each refusal in the table, whether the message, the title or the priority caused it.
  EXPECT_EQ(checked.error().kind, base::ErrorKind::kInvalidInput);
  // Compares the errors as whole values, so it goes beyond the text and kind already checked
  // above.
  if (c.shared) {
    EXPECT_EQ(checked.error(), *c.shared) << "must be message input's own error";
  }
}

// Only the message must be given; the other defaults pass their checks, so a failure comes from
// the field a row sets.
ntfy::Notification note(std::string message, std::string title = "nas: backup",
                        std::string priority = "high") {
  return {std::move(message), std::move(title), std::move(priority)};
}

// Not an ASCII space, so blank_mixed needs a blank test that covers Unicode whitespace.
const std::string kNoBreakSpace = "\u00A0";
const std::string kTwoByteChar = "\u00E9";

// Precedence is read from rows with two faults: 5000 spaces are reported as empty rather than too
// large, and a title holding both a line feed and the byte 0xFF is reported as invalid UTF-8. The
// name of each row is handed to the suite through CaseName.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckNotificationTest,
    testing::Values(
        CheckCase{"plain", note("disk full"), std::nullopt, ""},
        CheckCase{"message_with_line_breaks", note("line one\r\nline two\n"), std::nullopt, ""},
        CheckCase{"empty_title_and_priority", note("hi", "", ""), std::nullopt, ""},
        CheckCase{"exactly_4096_bytes", note(std::string(4096, 'a')), std::nullopt, ""},
        CheckCase{"2048_two_byte_chars", note([] {
                    std::string text;
                    // Reaches the limit exactly: 2048 times two bytes is 4096.
                    for (int i = 0; i < 2048; ++i) text += kTwoByteChar;
                    return text;
                  }()),
                  std::nullopt, ""},
        CheckCase{"empty", note(""), message::emptyMessage(), "message is empty"},
        CheckCase{"blank_mixed", note(" \t\n\r" + kNoBreakSpace), message::emptyMessage(),
                  "message is empty"},
        CheckCase{"blank_beats_size", note(std::string(5000, ' ')), message::emptyMessage(),
                  "message is empty"},
        CheckCase{"4097_bytes", note(std::string(4097, 'a')), message::messageTooLarge(),
                  "message exceeds 4096 bytes"},
        CheckCase{"2049_two_byte_chars", note([] {
                    std::string text;
                    // One character more gives 4098 bytes, over the limit although the text has
                    // only 2049 characters.
                    for (int i = 0; i < 2049; ++i) text += kTwoByteChar;
                    return text;
                  }()),
                  message::messageTooLarge(), "message exceeds 4096 bytes"},
        CheckCase{"size_beats_utf8", note(std::string(4097, '\xff')), message::messageTooLarge(),
                  "message exceeds 4096 bytes"},
        CheckCase{"invalid_message", note("ok \xC3\x28"), message::messageNotUtf8(),
                  "message is not valid UTF-8"},
        CheckCase{"invalid_title", note("ok", "nas: \xE2\x82"), message::messageNotUtf8(),
                  "message is not valid UTF-8"},
        CheckCase{"utf8_beats_line_break", note("ok", "nas:\n\xFF"), message::messageNotUtf8(),
                  "message is not valid UTF-8"},
        CheckCase{"title_carriage_return", note("ok", "nas: a\rb"), std::nullopt, kTitleError},
        CheckCase{"title_trailing_line_feed", note("ok", "nas: backup\n"), std::nullopt, kTitleError},
        CheckCase{"line_break_beats_priority", note("ok", "a\nb", "loud"), std::nullopt, kTitleError},
        CheckCase{"priority_default", note("ok", "t", "default"), std::nullopt, ""},
        CheckCase{"priority_min", note("ok", "t", "min"), std::nullopt, ""},
        CheckCase{"priority_urgent", note("ok", "t", "urgent"), std::nullopt, ""},
        CheckCase{"priority_upper_case", note("ok", "t", "HIGH"), std::nullopt, kPriorityError},
        CheckCase{"priority_mixed_case", note("ok", "t", "High"), std::nullopt, kPriorityError},
        CheckCase{"priority_digit", note("ok", "t", "5"), std::nullopt, kPriorityError},
        CheckCase{"priority_padded", note("ok", "t", " high"), std::nullopt, kPriorityError},
        CheckCase{"priority_trailing_blank", note("ok", "t", "high "), std::nullopt, kPriorityError}),
    testsupport::CaseName());

// Covers names the table above leaves out, such as low and max, and calls isPriorityName directly.
TEST(PriorityName, ExactNamesOnly) {
  for (const char* name : {"min", "low", "default", "high", "max", "urgent"})
    EXPECT_TRUE(ntfy::isPriorityName(name));
  // The empty string is no priority name, yet checkNotification accepts an empty priority, as the
  // empty_title_and_priority row shows. The check must therefore allow for the empty case itself.
  for (const char* name : {"", "High", " high", "high ", "5", "critical", "urgent\n"}) {
    EXPECT_FALSE(ntfy::isPriorityName(name)) << name;
  }
}

}  // namespace
