/*
 * Runs validateNotification over a table of notifications and checks which error comes back, or
 * that none does. Each row carries its input, the expected text and, for errors owned by the
 * message module, the shared value itself. Several rows break two rules at once, so the table also
 * fixes the order of the checks: blank message, size, UTF-8, line break in the title, then
 * priority.
 */
#include "ntfy/notification_check.h"

#include <gtest/gtest.h>

#include <string>

#include "message/input.h"

namespace {

const std::string kTitleError = "notification title cannot contain a line break";
const std::string kPriorityError = "notification priority must be min, low, default, high, max, or urgent";

struct CheckCase {
  std::string name;
  ntfy::Notification notification;
  base::Error shared;  // the shared value expected by identity, or null
  std::string text;    // the expected text; empty means the check passes
};

class ValidateNotificationTest : public testing::TestWithParam<CheckCase> {};

TEST_P(ValidateNotificationTest, FirstFailingCheckDecides) {
  const CheckCase& c = GetParam();
  const base::Error err = ntfy::validateNotification(c.notification);
  // A null error means success. The streamed err->Error() is evaluated only when the assertion
  // fails, so a passing row never dereferences the null.
  if (c.text.empty()) {
    EXPECT_EQ(err, nullptr) << err->Error();
    return;
  }
  // Fatal on purpose: the lines below dereference err.
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), c.text);
  // Title and priority rows leave shared null and are judged by their text alone.
  if (c.shared) {
    EXPECT_EQ(err, c.shared) << "must be the shared value, not a copy";
  }
}

// The default title and priority are valid, so a row that passes only a message exercises the
// message checks alone.
ntfy::Notification note(std::string message, std::string title = "nas: backup",
                        std::string priority = "high") {
  return {std::move(message), std::move(title), std::move(priority)};
}

// Whitespace outside ASCII: the blank_mixed row counts as empty only if the check knows such
// spaces too.
const std::string kNoBreakSpace = "\u00A0";
const std::string kTwoByteChar = "\u00E9";

// In size_beats_utf8, 4097 bytes of 0xFF are both too long and invalid, and size is reported.
// Invalid UTF-8 in a title yields the same shared error as in a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidateNotificationTest,
    testing::Values(
        CheckCase{"plain", note("disk full"), nullptr, ""},
        CheckCase{"message_with_line_breaks", note("line one\r\nline two\n"), nullptr, ""},
        CheckCase{"empty_title_and_priority", note("hi", "", ""), nullptr, ""},
        CheckCase{"exactly_4096_bytes", note(std::string(4096, 'a')), nullptr, ""},
        CheckCase{"2048_two_byte_chars", note([] {
                    std::string text;
                    // 2048 characters of two bytes each make exactly 4096 bytes, the largest size
                    // accepted.
                    for (int i = 0; i < 2048; ++i) text += kTwoByteChar;
                    return text;
                  }()),
                  nullptr, ""},
        CheckCase{"empty", note(""), message::ErrEmpty, "message is empty"},
        CheckCase{"blank_mixed", note(" \t\n\r" + kNoBreakSpace), message::ErrEmpty, "message is empty"},
        CheckCase{"blank_beats_size", note(std::string(5000, ' ')), message::ErrEmpty, "message is empty"},
        CheckCase{"4097_bytes", note(std::string(4097, 'a')), message::ErrTooLarge,
                  "message exceeds 4096 bytes"},
        CheckCase{"2049_two_byte_chars", note([] {
                    std::string text;
                    // 2049 characters make 4098 bytes, so a limit counted in characters would
                    // wrongly let this row through.
                    for (int i = 0; i < 2049; ++i) text += kTwoByteChar;
                    return text;
                  }()),
                  message::ErrTooLarge, "message exceeds 4096 bytes"},
        CheckCase{"size_beats_utf8", note(std::string(4097, '\xff')), message::ErrTooLarge,
                  "message exceeds 4096 bytes"},
        CheckCase{"invalid_message", note("ok \xC3\x28"), message::ErrInvalidUTF8,
                  "message is not valid UTF-8"},
        CheckCase{"invalid_title", note("ok", "nas: \xE2\x82"), message::ErrInvalidUTF8,
                  "message is not valid UTF-8"},
        CheckCase{"utf8_beats_line_break", note("ok", "nas:\n\xFF"), message::ErrInvalidUTF8,
                  "message is not valid UTF-8"},
        CheckCase{"title_carriage_return", note("ok", "nas: a\rb"), nullptr, kTitleError},
        CheckCase{"title_trailing_line_feed", note("ok", "nas: backup\n"), nullptr, kTitleError},
        CheckCase{"line_break_beats_priority", note("ok", "a\nb", "loud"), nullptr, kTitleError},
        CheckCase{"priority_default", note("ok", "t", "default"), nullptr, ""},
        CheckCase{"priority_min", note("ok", "t", "min"), nullptr, ""},
        CheckCase{"priority_urgent", note("ok", "t", "urgent"), nullptr, ""},
        CheckCase{"priority_upper_case", note("ok", "t", "HIGH"), nullptr, kPriorityError},
        CheckCase{"priority_mixed_case", note("ok", "t", "High"), nullptr, kPriorityError},
        CheckCase{"priority_digit", note("ok", "t", "5"), nullptr, kPriorityError},
        CheckCase{"priority_padded", note("ok", "t", " high"), nullptr, kPriorityError},
        CheckCase{"priority_trailing_blank", note("ok", "t", "high "), nullptr, kPriorityError}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

}  // namespace
