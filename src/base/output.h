// Writing to a raw descriptor.  Callers that must not fail because an output
// stream is gone ignore the result.
#pragma once

#include <string_view>

namespace base {

// Writes all of text, retrying short writes; false when the descriptor refuses.
bool writeAll(int fd, std::string_view text);

}  // namespace base
