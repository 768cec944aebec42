/*
 * Trims and checks message text in two independent steps; validate does not trim, so a caller
 * strips the line ending first.
 */
#include "message/validate.h"

#include "base/text.h"
#include "message/errors.h"
#include "message/input.h"

namespace message {

std::string_view removeLineEnding(std::string_view text) {
  // Tested before the bare LF, which would also match and leave the CR behind.
  if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
  if (text.ends_with('\n')) return text.substr(0, text.size() - 1);
  return text;
}

base::Result<std::string> validate(std::string_view text) {
  // Exactly 4096 bytes still pass.
  if (text.size() > kMaxMessageBytes) return base::fail(messageTooLarge());
  if (!base::validUTF8(text)) return base::fail(messageNotUtf8());
  if (base::isBlank(text)) return base::fail(emptyMessage());
  return std::string(text);
}

}  // namespace message
