#include <cstdint>
#include <optional>

#include "base/quote.h"
#include "config/json_reader.h"
#include "config/publisher_file.h"

namespace config {
namespace {

struct Rune {
  char32_t code;
  std::size_t length;
};

// Decoded JSON strings are well-formed UTF-8, so only the shape of the lead byte matters.
Rune decodeRune(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<std::uint8_t>(text[i])); };
  const char32_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  if (lead < 0xE0 && text.size() >= 2) return {((lead & 0x1F) << 6) | (byte(1) & 0x3F), 2};
  if (lead < 0xF0 && text.size() >= 3) {
    return {((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F), 3};
  }
  if (text.size() >= 4) {
    return {((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F), 4};
  }
  return {0xFFFD, 1};
}

// Simple case folding onto lower-case ASCII, including the two non-ASCII
// letters that fold onto it: the long s and the Kelvin sign.
char32_t foldToASCII(char32_t code) {
  if (code >= 'A' && code <= 'Z') return code - 'A' + 'a';
  if (code == 0x017F) return 's';
  if (code == 0x212A) return 'k';
  return code;
}

bool equalFold(std::string_view key, std::string_view name) {
  std::size_t at = 0;
  for (const char expected : name) {
    if (at >= key.size()) return false;
    const Rune rune = decodeRune(key.substr(at));
    if (foldToASCII(rune.code) != static_cast<char32_t>(expected)) return false;
    at += rune.length;
  }
  return at == key.size();
}

// Exact spelling first, then without regard to letter case.
const setting* findSetting(std::string_view key) {
  for (const setting& candidate : kSettings) {
    if (candidate.key == key) return &candidate;
  }
  for (const setting& candidate : kSettings) {
    if (equalFold(key, candidate.key)) return &candidate;
  }
  return nullptr;
}

// The first problem with a member, or null when the member is fine.
base::Error applyMember(publisherFile& file, json::Member&& member) {
  const setting* target = findSetting(member.key);
  if (target == nullptr) return base::newError("json: unknown field " + base::quote(member.key));
  switch (member.kind) {
    case json::Kind::Null:
      return nullptr;  // keeps what the field had
    case json::Kind::String:
      file.*(target->field) = std::move(member.text);
      return nullptr;
    default:
      return base::newError("json: cannot decode " + std::string(json::kindName(member.kind)) +
                            " into field \"" + std::string(target->key) + "\" of type string");
  }
}

}  // namespace

base::Result<publisherFile> decodePublisherFile(ByteReader& input) {
  json::Reader reader(input);
  publisherFile file;
  // Key problems are held back: a syntax error anywhere in the value comes first.
  base::Error firstProblem;
  const auto kind = reader.readValue([&](json::Member&& member) {
    if (!firstProblem) firstProblem = applyMember(file, std::move(member));
  });
  if (!kind) return base::fail(base::wrap("decode pelkor config", kind.error()));
  if (firstProblem) return base::fail(base::wrap("decode pelkor config", firstProblem));
  if (*kind != json::Kind::Object && *kind != json::Kind::Null) {
    return base::fail(base::wrap("decode pelkor config",
                                 base::newError("json: cannot decode " + std::string(json::kindName(*kind)) +
                                                " into the config object")));
  }
  if (!reader.atEnd()) return base::fail(base::newError("decode pelkor config: multiple JSON values"));
  return file;
}

}  // namespace config
