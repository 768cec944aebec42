// Outside text as error lines and help show it: quoted so that every value
// reads unambiguously, or with its control characters made visible so that a
// line stays one line and cannot steer the terminal.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Letters, marks, numbers, punctuation, symbols and the ASCII space: the code
// points that show as themselves.
bool isGraphic(char32_t codePoint);

// The text in double quotes.  The quote mark and the backslash get a
// backslash; every code point that is not graphic is escaped (\a, \b, \f, \n,
// \r, \t, \v, \xHH below U+0080, \uHHHH, \UHHHHHHHH), and so is each byte
// that is not UTF-8 (\xHH).
std::string quote(std::string_view text);

// One byte as a character in single quotes, the byte read as the code point of
// the same number (so 0xE9 shows as 'é'), escaped like quote().
std::string quoteCharacter(unsigned char byte);

// The text unchanged but for control characters (C0, DEL, C1) and bytes that
// are not UTF-8, which are escaped as quote() escapes them: an error line that
// shows a path or other outside text stays one line without raw control bytes.
std::string escapeControls(std::string_view text);

// The text unchanged but for every code point that does not show as itself
// (controls, format characters such as the bidirectional and zero-width ones,
// unassigned code points) and bytes that are not UTF-8, escaped as quote()
// escapes them: what a reader sees is what the text holds, in its order.
std::string escapeNonGraphic(std::string_view text);

}  // namespace base
