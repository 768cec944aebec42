// The strict decoding of the configuration file, on real owner-only files.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "base/file_descriptor.h"
#include "config/byte_reader.h"
#include "config/decode_settings_file.h"
#include "config/settings_file.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

// The last three members default to empty, so a row lists them only as far as it needs; a rejected
// row stops after wantErr.
struct DecodeCase {
  const char* name;
  std::string content;
  std::string wantErr;  // empty: accepted with the three fields below
  std::string serverUrl = "";
  std::string topic = "";
  std::string token = "";
};

// Mode 0600 gets the content past the owner-only check, so a failure comes from decoding. The path
// is explicit and the lookup answers every name with an empty string, which keeps the real
// environment out of the result. The directory object stays alive until the load has returned.
base::Result<config::SettingsFile> loadText(const std::string& content) {
  testsupport::TempDir dir;
  const std::string path = dir.write("config.json", content, 0600);
  return config::loadSettingsFile(path, [](std::string_view) { return std::string(); });
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesStrictly) {
  const DecodeCase& tc = GetParam();

  const auto got = loadText(tc.content);

  if (!tc.wantErr.empty()) {
    ASSERT_FALSE(got.has_value()) << "accepted";
    EXPECT_EQ(got.error().message, tc.wantErr);
    // Values from the file never show up in an error.
    EXPECT_EQ(got.error().message.find("SECRET"), std::string::npos);
    // Leave here, because a failed result has no settings to compare below.
    return;
  }
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->serverUrl, tc.serverUrl);
  EXPECT_EQ(got->topic, tc.topic);
  EXPECT_EQ(got->token, tc.token);
}

// Expected whenever anything but white space follows the first complete value, even text that is
// not valid JSON itself, such as the "{" in "{} {".
const std::string kMultiple = "decode pelkor config: multiple JSON values";

// Input with no value at all gives "EOF", while input that stops inside a value gives "unexpected
// EOF"; white space alone counts as no value. A top-level null is accepted like an empty object
// and leaves the three fields empty, but other non-object values are refused by kind, without
// quoting their content. The byte order mark is not skipped: its first byte, 0xEF, is already an
// invalid start.
INSTANTIATE_TEST_SUITE_P(
    Document, DecodeTest,
    testing::Values(
        DecodeCase{"Empty", "", "decode pelkor config: EOF"},
        DecodeCase{"OnlyWhiteSpace", " \t\r\n", "decode pelkor config: EOF"},
        DecodeCase{"EmptyObject", "{}", ""}, DecodeCase{"Null", "null", ""},
        DecodeCase{"NullWithSpace", " null \n", ""},
        DecodeCase{"AllThree", R"({"server_url": "https://n.example", "topic": "t", "token": "k"})", "",
                   "https://n.example", "t", "k"},
        DecodeCase{"TrailingLineFeeds", "{\"topic\":\"t\"}\n\n\n", "", "", "t"},
        DecodeCase{"SecondObject", "{}{}", kMultiple},
        DecodeCase{"SecondObjectAfterLines", "{}\n\n{\"topic\":\"x\"}", kMultiple},
        DecodeCase{"TrailingComma", "{},", kMultiple}, DecodeCase{"TrailingGarbage", "{} x", kMultiple},
        DecodeCase{"MalformedRemainder", "{} {", kMultiple},
        DecodeCase{"NullThenNull", "null null", kMultiple},
        DecodeCase{"Truncated", "{", "decode pelkor config: unexpected EOF"},
        DecodeCase{"TruncatedAfterKey", R"({"topic")", "decode pelkor config: unexpected EOF"},
        DecodeCase{"TruncatedInString", R"({"token": "SECRET)", "decode pelkor config: unexpected EOF"},
        DecodeCase{"TruncatedLiteral", "nul", "decode pelkor config: unexpected EOF"},
        DecodeCase{"TruncatedEscape", R"({"token": "SECRET\u00)", "decode pelkor config: unexpected EOF"},
        DecodeCase{"TopLevelArray", "[]",
                   "decode pelkor config: json: cannot decode array into the config object"},
        DecodeCase{"TopLevelString", R"("SECRET")",
                   "decode pelkor config: json: cannot decode string into the config object"},
        DecodeCase{"TopLevelNumber", "12",
                   "decode pelkor config: json: cannot decode number into the config object"},
        DecodeCase{"TopLevelBool", "true",
                   "decode pelkor config: json: cannot decode bool into the config object"},
        DecodeCase{"ByteOrderMark", "\xEF\xBB\xBF{}",
                   "decode pelkor config: invalid character '\\xef' looking for beginning of value"},
        DecodeCase{"Comment", "// settings\n{}",
                   "decode pelkor config: invalid character '/' looking for beginning of value"},
        DecodeCase{"TrailingCommaInObject", R"({"topic":"t",})",
                   "decode pelkor config: invalid character '}' looking for beginning of object key string"},
        DecodeCase{"MissingColon", R"({"topic" "t"})",
                   "decode pelkor config: invalid character '\"' after object key"},
        DecodeCase{"MissingComma", R"({"topic":"t" "token":"k"})",
                   "decode pelkor config: invalid character '\"' after object key:value pair"},
        DecodeCase{
            "SingleQuotes", "{'topic':'t'}",
            "decode pelkor config: invalid character '\\'' looking for beginning of object key string"}),
    testsupport::CaseName());

// Keys match without regard to case, including two non-ASCII letters that fold to ASCII: U+212A to
// "k" and U+017F to "s". Errors about a known key use its lower-case name, so "SERVER_URL" is
// reported as "server_url". Among repeated keys the last string wins, but null changes nothing, so
// a token "k" followed by null stays "k". Precedence also matters: a syntax error in the object
// beats an earlier key problem, the first key problem in file order beats later ones, and a key
// problem beats a second value after the object.
INSTANTIATE_TEST_SUITE_P(
    Keys, DecodeTest,
    testing::Values(
        DecodeCase{"CapitalisedKey", R"({"Topic":"t"})", "", "", "t"},
        DecodeCase{"UpperCaseKeys", R"({"SERVER_URL":"u","TOKEN":"k"})", "", "u", "", "k"},
        DecodeCase{"KelvinSignFoldsToK", "{\"to\u212Aen\":\"k\"}", "", "", "", "k"},
        DecodeCase{"LongSFoldsToS", "{\"\u017Ferver_url\":\"u\"}", "", "u"},
        DecodeCase{"EscapedKey", R"({"top\u0069c":"t"})", "", "", "t"},
        DecodeCase{"UnknownKey", R"({"topics":"SECRET"})",
                   "decode pelkor config: json: unknown field \"topics\""},
        DecodeCase{"UnknownKeyWithNull", R"({"priority":null})",
                   "decode pelkor config: json: unknown field \"priority\""},
        DecodeCase{"UnknownKeyEscaped", R"({"a\nb\"\u0001":1})",
                   R"(decode pelkor config: json: unknown field "a\nb\"\x01")"},
        DecodeCase{"UnknownKeyNotFoldable", R"({"topic_":"t"})",
                   "decode pelkor config: json: unknown field \"topic_\""},
        DecodeCase{"NumberValue", R"({"topic":12})",
                   "decode pelkor config: json: cannot decode number into field \"topic\" of type string"},
        DecodeCase{"BoolValue", R"({"token":true})",
                   "decode pelkor config: json: cannot decode bool into field \"token\" of type string"},
        DecodeCase{
            "ObjectValue", R"({"SERVER_URL":{"a":1}})",
            "decode pelkor config: json: cannot decode object into field \"server_url\" of type string"},
        DecodeCase{"ArrayValue", R"({"topic":["t"]})",
                   "decode pelkor config: json: cannot decode array into field \"topic\" of type string"},
        DecodeCase{"NullValueIgnored", R"({"topic":"t","token":null})", "", "", "t", ""},
        DecodeCase{"NullKeepsEarlierValue", R"({"token":"k","token":null})", "", "", "", "k"},
        DecodeCase{"LastDuplicateWins", R"({"topic":"a","Topic":"b","topic":"c"})", "", "", "c"},
        DecodeCase{"SpacesKept", R"({"token":"  k k  "})", "", "", "", "  k k  "},
        DecodeCase{"FirstProblemInFileOrder", R"({"topic":1,"extra":"x"})",
                   "decode pelkor config: json: cannot decode number into field \"topic\" of type string"},
        DecodeCase{"UnknownBeforeWrongKind", R"({"extra":"x","topic":1})",
                   "decode pelkor config: json: unknown field \"extra\""},
        DecodeCase{"SyntaxBeforeKeyProblems", R"({"extra":1,"topic":"t" x})",
                   "decode pelkor config: invalid character 'x' after object key:value pair"},
        DecodeCase{"KeyProblemThenMultipleValues", R"({"extra":1} {})",
                   "decode pelkor config: json: unknown field \"extra\""}),
    testsupport::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Values, DecodeTest,
    testing::Values(
        DecodeCase{"SimpleEscapes", R"({"token":"\"\\\/\b\f\n\r\t"})", "", "", "", "\"\\/\b\f\n\r\t"},
        DecodeCase{"UnicodeEscapes", R"({"token":"\u00e9\u20AC\ud83d\ude00"})", "", "", "", "é€😀"},
        DecodeCase{"RawUtf8", "{\"token\":\"é€😀\"}", "", "", "", "é€😀"},
        DecodeCase{"LoneHighSurrogate", R"({"token":"a\ud800b"})", "", "", "", "a\uFFFDb"},
        DecodeCase{"LoneLowSurrogate", R"({"token":"\udc00"})", "", "", "", "\uFFFD"},
        DecodeCase{"HighThenPair", R"({"token":"\ud800\ud83d\ude00"})", "", "", "", "\uFFFD😀"},
        DecodeCase{"HighThenSimpleEscape", R"({"token":"\ud800\n"})", "", "", "", "\uFFFD\n"},
        DecodeCase{"HighAtEnd", R"({"token":"\ud800"})", "", "", "", "\uFFFD"},
        DecodeCase{"InvalidByte",
                   "{\"token\":\"a\xFF"
                   "b\"}",
                   "", "", "", "a\uFFFDb"},
        DecodeCase{"TruncatedSequence", "{\"token\":\"\xE2\x82\"}", "", "", "", "\uFFFD\uFFFD"},
        DecodeCase{"EncodedSurrogate", "{\"token\":\"\xED\xA0\x80\"}", "", "", "", "\uFFFD\uFFFD\uFFFD"},
        DecodeCase{"NulEscape", R"({"token":"a\u0000b"})", "", "", "", "a\0b"s},
        DecodeCase{"ControlCharacter", "{\"token\":\"SECRET\tSECRET\"}",
                   "decode pelkor config: invalid control character in string literal"},
        DecodeCase{"BadEscape", R"({"token":"SECRET\qSECRET"})",
                   "decode pelkor config: invalid escape in string literal"},
        DecodeCase{"BadUnicodeEscape", R"({"token":"SECRET\u12G4"})",
                   "decode pelkor config: invalid \\u escape in string literal"},
        DecodeCase{"LeadingZero", R"({"topic":01})",
                   "decode pelkor config: invalid character '1' after object key:value pair"},
        DecodeCase{"BareMinus", R"({"topic":-})",
                   "decode pelkor config: invalid character '}' in numeric literal"},
        DecodeCase{"BareDecimalPoint", R"({"topic":1.})",
                   "decode pelkor config: invalid character '}' after decimal point in numeric literal"},
        DecodeCase{"BareExponent", R"({"topic":1e+})",
                   "decode pelkor config: invalid character '}' in exponent of numeric literal"},
        DecodeCase{"MisspeltLiteral", R"({"topic":nul})",
                   "decode pelkor config: invalid character '}' in literal null (expecting 'l')"},
        DecodeCase{"UpperCaseLiteral", R"({"topic":True})",
                   "decode pelkor config: invalid character 'T' looking for beginning of value"},
        DecodeCase{"NestedValuesSkipped", R"({"extra":{"a":[1,-2.5e+3,0.0,true,false,null,"s",{},[]]}})",
                   "decode pelkor config: json: unknown field \"extra\""},
        DecodeCase{"NestedSyntaxError", R"({"extra":{"a":[1,]}})",
                   "decode pelkor config: invalid character ']' looking for beginning of value"},
        DecodeCase{"NestedTruncated", R"({"extra":[{"a":[)", "decode pelkor config: unexpected EOF"}),
    testsupport::CaseName());

// A parser that made one call per bracket would need a million nested calls here and could exhaust
// the stack.
TEST(DecodeDepthTest, DeepNestingNeitherRecursesNorHides) {
  const std::size_t depth = 1'000'000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');

  // The brackets balance, so the value under the unknown key must be passed over completely before
  // the key itself is reported.
  const auto unknown = loadText(R"({"extra":)" + nested + "}");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message, "decode pelkor config: json: unknown field \"extra\"");

  // The same unknown key with nothing closed must report the truncation instead, as a syntax
  // failure outranks a key problem.
  const auto unclosed = loadText(R"({"extra":)" + std::string(depth, '['));
  ASSERT_FALSE(unclosed.has_value());
  EXPECT_EQ(unclosed.error().message, "decode pelkor config: unexpected EOF");
}

// Compares whole errors, so the kind is checked too; the tables above look only at the message.
// Both cases are kInvalidInput, unlike the read failure below, which is kSystem.
TEST(DecodeEndTest, NoValueAndATruncatedValueAreTwoFailuresOfTheContent) {
  const auto empty = loadText("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(),
            (base::Error{.kind = base::ErrorKind::kInvalidInput, .message = "decode pelkor config: EOF"}));

  const auto truncated = loadText("{");
  ASSERT_FALSE(truncated.has_value());
  EXPECT_EQ(truncated.error(), (base::Error{.kind = base::ErrorKind::kInvalidInput,
                                            .message = "decode pelkor config: unexpected EOF"}));
}

// Opening a directory read-only succeeds on Linux but reading it fails, which gives a dependable
// read error. The decoder is called directly because loadSettingsFile refuses a directory before
// decoding. The descriptor is declared before the reader that uses its number, so it is closed
// only after the reader is gone.
TEST(DecodeReadTest, AReadFailureKeepsTheSystemsReason) {
  testsupport::TempDir dir;
  const base::UniqueFd directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(directory);
  config::ByteReader input(directory.get(), "config.json");

  const auto got = config::decodeSettingsFile(input);

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), (base::Error{.kind = base::ErrorKind::kSystem,
                                      .message = "decode pelkor config: read config.json: is a directory"}));
}

// The content comes to about 350,000 bytes: three runs of 100,000 spaces and a 50,000-byte token.
TEST(DecodeStreamTest, LongFileIsReadAcrossManyBufferFills) {
  // Padding pushes the members past several reads of the small buffer.
  const std::string padding(100'000, ' ');
  // The token is long as well, so a string value must be pieced together across reads, not just
  // white space skipped.
  const std::string token(50'000, 'k');

  // The last run of padding follows the closing brace, so the search for a second value must also
  // read on to the real end of the file.
  const auto got =
      loadText("{" + padding + R"("topic":"t",)" + padding + R"("token":")" + token + "\"}" + padding);

  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->topic, "t");
  EXPECT_EQ(got->token, token);
}

}  // namespace
