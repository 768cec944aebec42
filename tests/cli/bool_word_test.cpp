// The boolean words that flags and the descriptions switch accept.
#include "cli/bool_word.h"

#include <gtest/gtest.h>

namespace {

TEST(BoolWords, OnlyTheTwelveWordsParse) {
  for (const char* word : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(cli::parseBoolWord(word), true) << word;
  }
  for (const char* word : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(cli::parseBoolWord(word), false) << word;
  }
  for (const char* word : {"", "yes", "no", "tRUE", "2", " true", "on"}) {
    EXPECT_EQ(cli::parseBoolWord(word), std::nullopt) << word;
  }
}

}  // namespace
