// The Unicode table behind quoting, generated from the character database by
// scripts/generate-graphic-ranges rather than typed by hand.
#pragma once

#include <span>

namespace base {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// The graphic code points (letters, marks, numbers, punctuation, symbols and
// the ASCII space), sorted and disjoint.
extern const std::span<const CodePointRange> kGraphicRanges;

}  // namespace base
