#include "support/ntfy_server_json.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>

namespace testsupport {
namespace {

std::string jsonQuoted(std::string_view bytes) {
  std::string out = "\"";
  for (const unsigned char byte : bytes) {
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

const char* actionName(Action action) {
  switch (action) {
    case Action::kRespond:
      return "respond";
    case Action::kCloseBeforeHeaders:
      return "close_before_headers";
    case Action::kCloseAfterHeaders:
      return "close_after_headers";
    case Action::kHang:
      return "hang";
    case Action::kSlow:
      return "slow";
    case Action::kEndless:
      return "endless";
  }
  return "respond";
}

std::string answerJson(const Answer& answer) {
  std::ostringstream out;
  out << "{\"status\": " << answer.status << ", \"headers\": [";
  for (std::size_t i = 0; i < answer.headers.size(); ++i) {
    out << (i ? ", " : "") << "[" << jsonQuoted(answer.headers[i].first) << ", "
        << jsonQuoted(answer.headers[i].second) << "]";
  }
  // Durations go out in seconds: 50 ms is written as 0.05.
  out << "], \"reason\": " << jsonQuoted(answer.reason) << ", \"body\": " << jsonQuoted(answer.body)
      << ", \"filler\": " << answer.filler << ", \"delay\": " << answer.delay.count() / 1000.0
      << ", \"interval\": " << answer.interval.count() / 1000.0 << ", \"action\": \""
      << actionName(answer.action) << "\"}";
  return out.str();
}

// Just enough JSON for the log that ntfy_stub.py writes.
struct Json {
  enum class Kind { kNull, kBoolean, kNumber, kText, kArray, kObject } kind = Kind::kNull;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  // Names and values side by side: a pair would need Json complete here.
  std::vector<std::string> memberNames;
  // Kept the same length as memberNames: index i of both makes one member, so parseObject appends
  // to the two together.
  std::vector<Json> memberValues;

  // Gives the first of duplicate names, and null for a missing one or a value that is no object.
  const Json* member(std::string_view name) const {
    for (std::size_t index = 0; index < memberNames.size(); ++index) {
      if (memberNames[index] == name) return &memberValues[index];
    }
    return nullptr;
  }
};

// A recursive-descent parser over one cursor, position_, which each parse function on success
// leaves just past what it read. A failure anywhere gives up the whole document, so the cursor is
// not put back. The reader only views the text, which must outlive it.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<Json> document() {
    std::optional<Json> value = parseValue();
    skipSpace();
    // Text left after the value makes the line invalid, as in "{} x".
    if (!value || position_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skipSpace() {
    while (position_ < text_.size() &&
           std::string_view(" \t\r\n").find(text_[position_]) != std::string_view::npos)
      ++position_;
  }
  bool take(char expected) {
    skipSpace();
    if (position_ < text_.size() && text_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }
  bool takeWord(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  std::optional<Json> parseValue() {
    skipSpace();
    if (position_ >= text_.size()) return std::nullopt;
    Json value;
    const char first = text_[position_];
    if (first == '"') {
      std::optional<std::string> text = parseText();
      if (!text) return std::nullopt;
      value.kind = Json::Kind::kText;
      value.text = std::move(*text);
    } else if (first == '[') {
      value.kind = Json::Kind::kArray;
      if (!parseArray(value)) return std::nullopt;
    } else if (first == '{') {
      value.kind = Json::Kind::kObject;
      if (!parseObject(value)) return std::nullopt;
    } else if (takeWord("null")) {
    } else if (takeWord("true") || takeWord("false")) {
      value.kind = Json::Kind::kBoolean;
    } else {
      const char* begin = text_.data() + position_;
      // Stops at the first character that cannot belong to the number: for "12, 3" it reads 12 and
      // leaves the comma to the caller.
      const auto [end, problem] = std::from_chars(begin, text_.data() + text_.size(), value.number);
      if (problem != std::errc()) return std::nullopt;
      value.kind = Json::Kind::kNumber;
      position_ += static_cast<std::size_t>(end - begin);
    }
    return value;
  }

  // Called with the cursor on the opening bracket. The empty array is handled first because
  // parseValue would reject the closing bracket, which is also why "[1,]" fails.
  bool parseArray(Json& array) {
    ++position_;
    if (take(']')) return true;
    do {
      std::optional<Json> item = parseValue();
      if (!item) return false;
      array.items.push_back(std::move(*item));
    } while (take(','));
    return take(']');
  }

  bool parseObject(Json& object) {
    ++position_;
    if (take('}')) return true;
    do {
      // parseText expects the quote right at the cursor, and take(',') stops just after the comma.
      skipSpace();
      std::optional<std::string> key = parseText();
      if (!key || !take(':')) return false;
      std::optional<Json> value = parseValue();
      if (!value) return false;
      object.memberNames.push_back(std::move(*key));
      object.memberValues.push_back(std::move(*value));
    } while (take(','));
    return take('}');
  }

  // The writer escapes everything outside ASCII, and every escape below 0x100
  // stands for one byte (Latin-1).
  std::optional<std::string> parseText() {
    if (position_ >= text_.size() || text_[position_] != '"') return std::nullopt;
    std::string out;
    for (++position_; position_ < text_.size(); ++position_) {
      const char current = text_[position_];
      if (current == '"') {
        ++position_;
        return out;
      }
      if (current != '\\') {
        out += current;
        continue;
      }
      if (++position_ >= text_.size()) return std::nullopt;
      const char escaped = text_[position_];
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view meaning = "\"\\/\b\f\n\r\t";
      // The two strings pair up by index: n is at 5 in simple, and meaning[5] is the newline.
      if (const std::size_t index = simple.find(escaped); index != std::string_view::npos) {
        out += meaning[index];
      } else if (escaped == 'u' && position_ + 4 < text_.size()) {
        const char* digits = text_.data() + position_ + 1;
        unsigned code = 0;
        const auto [end, problem] = std::from_chars(digits, digits + 4, code, 16);
        // from_chars stops early at a character that is no hex digit, so end shows whether all
        // four were read.
        if (problem != std::errc() || end != digits + 4 || code > 0xff) return std::nullopt;
        out += static_cast<char>(code);
        // Lands on the last digit; the loop's own increment steps past it.
        position_ += 4;
      } else {
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

// Collects 6 bits per symbol and emits a byte once 8 are there. For "SGk=", S and G (18 and 6)
// give 12 bits, 1158, and 1158 >> 4 is 72, "H"; k (36) brings the 4 left over to 10 bits, whose
// upper 8 are 105, "i". The last 2 bits are dropped.
std::string decodeBase64(std::string_view encoded) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char symbol : encoded) {
    const std::size_t value = kAlphabet.find(symbol);
    if (value == std::string_view::npos) continue;  // padding
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xff);
    }
  }
  return out;
}

// Empty for a missing member and for one that is not text, since only text values fill the field.
std::string textOf(const Json& record, std::string_view name) {
  const Json* value = record.member(name);
  return value != nullptr ? value->text : std::string();
}

RecordedRequest requestOf(const Json& record) {
  RecordedRequest request;
  request.method = textOf(record, "method");
  request.target = textOf(record, "target");
  request.version = textOf(record, "version");
  request.body = decodeBase64(textOf(record, "body"));
  request.head = decodeBase64(textOf(record, "head"));
  if (const Json* connection = record.member("connection"))
    request.connection = static_cast<int>(connection->number);
  if (const Json* at = record.member("at")) request.at = at->number;
  if (const Json* headers = record.member("headers")) {
    for (const Json& field : headers->items) {
      // A line without a colon is recorded with a null value.
      if (field.items.size() == 2) request.headers.emplace_back(field.items[0].text, field.items[1].text);
    }
  }
  return request;
}

}  // namespace

std::string scriptJson(const std::vector<Answer>& script) {
  std::string out = "[";
  for (std::size_t i = 0; i < script.size(); ++i) out += (i ? ",\n " : "") + answerJson(script[i]);
  return out + "]\n";
}

ServerLog parseServerLog(const std::string& text) {
  ServerLog log;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::optional<Json> record = JsonReader(line).document();
    // A blank or half-written line does not parse and is skipped, so the log can be read while the
    // child is still adding to it.
    if (!record || record->kind != Json::Kind::kObject) continue;
    const std::string kind = textOf(*record, "kind");
    if (kind == "request") log.requests.push_back(requestOf(*record));
    if (kind == "tls_error") ++log.handshakeFailures;
  }
  return log;
}

}  // namespace testsupport
