// Text checks shared by message input, configuration and delivery.
#pragma once

#include <string_view>

namespace base {

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// truncated or overlong sequences, no surrogates, nothing above U+10FFFF.
bool validUTF8(std::string_view text);

// True when nothing is left once leading and trailing white space (the
// Unicode White_Space property) is set aside.  Bytes that are not valid UTF-8
// never count as white space.
bool isBlank(std::string_view text);

}  // namespace base
