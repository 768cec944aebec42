#include "config/decode_settings_file.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "base/text.h"
#include "config/json_reader.h"

namespace config {
namespace {

// Simple case folding onto lower-case ASCII, including the two non-ASCII
// letters that fold onto it: the long s and the Kelvin sign.
char32_t foldToAscii(char32_t code) {
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  if (code == 0x017F) return 's';
  if (code == 0x212A) return 'k';
  return code;
}

// Whether `key` spells `name` (lower-case ASCII) in any letter case, Unicode's
// included: "to\u212Aen", with the Kelvin sign, is "token".  Decoded JSON
// strings are well-formed UTF-8, so every character decodes.
bool equalsIgnoringCase(std::string_view key, std::string_view name) {
  std::size_t at = 0;
  for (const char expected : name) {
    if (at >= key.size()) return false;
    const auto decoded = base::decodeCodePoint(key.substr(at));
    if (!decoded || foldToAscii(decoded->codePoint) != static_cast<char32_t>(expected)) return false;
    at += decoded->length;
  }
  return at == key.size();
}

// Exact spelling first, then without regard to letter case.
const Setting* findSetting(std::string_view key) {
  for (const Setting& candidate : kSettings) {
    if (candidate.key == key) return &candidate;
  }
  for (const Setting& candidate : kSettings) {
    if (equalsIgnoringCase(key, candidate.key)) return &candidate;
  }
  return nullptr;
}

base::Error invalidFile(std::string message) {
  return base::Error{.kind = base::ErrorKind::kInvalidInput, .message = std::move(message)};
}

// The first problem with a member, if it has one.
std::optional<base::Error> applyMember(SettingsFile& file, json::Member&& member) {
  const Setting* target = findSetting(member.key);
  if (target == nullptr) return invalidFile("json: unknown field " + base::quote(member.key));
  switch (member.kind) {
    case json::Kind::kNull:
      return std::nullopt;  // keeps what the field had
    case json::Kind::kString:
      file.*(target->field) = std::move(member.text);
      return std::nullopt;
    default:
      return invalidFile("json: cannot decode " + std::string(json::kindName(member.kind)) +
                         " into field \"" + std::string(target->key) + "\" of type string");
  }
}

}  // namespace

base::Result<SettingsFile> decodeSettingsFile(ByteReader& input) {
  constexpr std::string_view kContext = "decode pelkor config";
  json::Reader reader(input);
  SettingsFile file;
  // Key problems are held back: a syntax error anywhere in the value comes first.
  std::optional<base::Error> firstProblem;
  const auto kind = reader.readValue([&](json::Member&& member) {
    if (!firstProblem) firstProblem = applyMember(file, std::move(member));
  });
  if (!kind) return base::fail(base::withContext(kContext, kind.error()));
  if (firstProblem) return base::fail(base::withContext(kContext, *std::move(firstProblem)));
  if (*kind != json::Kind::kObject && *kind != json::Kind::kNull) {
    return base::fail(
        base::withContext(kContext, invalidFile("json: cannot decode " + std::string(json::kindName(*kind)) +
                                                " into the config object")));
  }
  if (!reader.atEnd()) return base::fail(base::withContext(kContext, invalidFile("multiple JSON values")));
  return file;
}

}  // namespace config
