/*
 * Parses JSON text into Json values by recursive descent and gives typed access to them.
 * JsonParser keeps one position, pos_, that every step moves forward. peek skips whitespace before
 * each token, and fail throws std::runtime_error naming that position. Numbers are kept only as
 * whole int64_t values and objects as key-value pairs in text order. Each Json accessor throws
 * unless the value holds the type asked for.
 */
#include "testing/json.h"

#include <cstdlib>

#include "core/utf8.h"

namespace tessivar::testing {

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  Json document() {
    Json value = parseValue();
    // Whitespace after the value is not skipped; only one line feed may follow it. So "{}\n"
    // parses, but "{} " and "{}\n\n" fail.
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    if (pos_ != text_.size()) fail("text after the document");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(pos_));
  }
  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r'))
      ++pos_;
  }
  char peek() {
    skipSpace();
    if (pos_ >= text_.size()) fail("unexpected end");
    return text_[pos_];
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  bool literal(std::string_view word) {
    // This skips no whitespace. parseValue has already peeked, so pos_ sits on the word's first
    // letter.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  Json parseValue() {
    Json v;
    const char c = peek();
    if (c == '{') {
      v.type_ = Json::Type::kObject;
      ++pos_;
      if (peek() == '}') {
        ++pos_;
        return v;
      }
      for (;;) {
        // This is reached again after each comma, so a trailing comma before '}' fails here as a
        // missing key. In an array, the same case fails in parseValue as an unexpected character.
        if (peek() != '"') fail("expected a key");
        std::string key = parseString();
        expect(':');
        // Duplicate keys are all kept; operator[] and has find the first.
        v.object_.emplace_back(std::move(key), parseValue());
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.type_ = Json::Type::kArray;
      ++pos_;
      if (peek() == ']') {
        ++pos_;
        return v;
      }
      for (;;) {
        v.array_.push_back(parseValue());
        if (peek() == ',') {
          ++pos_;
          continue;
        }
        expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.type_ = Json::Type::kString;
      v.string_ = parseString();
      return v;
    }
    if (literal("null")) return v;
    if (literal("true") || literal("false")) {
      v.type_ = Json::Type::kBool;
      // Both words end in 'e', but only "true" has 'u' before it, so "false" gives false.
      v.boolean_ = text_[pos_ - 1] == 'e' && text_[pos_ - 2] == 'u';
      return v;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      v.type_ = Json::Type::kNumber;
      const std::size_t start = pos_;
      if (text_[pos_] == '-') ++pos_;
      // A leading 0 ends the integer part: in "01" only "0" is taken. The '1' left over then fails
      // as a missing separator or as text after the document.
      if (pos_ < text_.size() && text_[pos_] == '0') {
        ++pos_;
      } else {
        if (pos_ >= text_.size() || text_[pos_] < '1' || text_[pos_] > '9') fail("bad number");
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      }
      if (pos_ < text_.size() && (text_[pos_] == '.' || text_[pos_] == 'e' || text_[pos_] == 'E'))
        fail("only whole numbers are written");
      // The slice holds only an optional '-' and digits, so strtoll reads all of it.
      v.number_ = std::strtoll(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr, 10);
      return v;
    }
    fail("unexpected character");
  }

  // Reads exactly four hex digits of either case; "00e9" gives 0xE9.
  uint32_t hex4() {
    if (pos_ + 4 > text_.size()) fail("short \\u escape");
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[pos_++];
      value <<= 4;
      if (h >= '0' && h <= '9') value |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f') value |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') value |= static_cast<uint32_t>(h - 'A' + 10);
      else fail("bad \\u escape");
    }
    return value;
  }

  // Checks one UTF-8 sequence at pos_ and copies it.
  void copyUtf8(std::string& out) {
    const std::size_t length = decodeUtf8(text_, pos_).second;
    // A length of 0 from decodeUtf8 is taken as a malformed sequence.
    if (length == 0) fail("text that is not UTF-8");
    out.append(text_.substr(pos_, length));
    pos_ += length;
  }

  std::string parseString() {
    expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) fail("unterminated string");
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Bytes below 0x20 are refused raw; they must be written as escapes.
      if (c < 0x20) fail("raw control character in a string");
      if (c >= 0x80) {
        copyUtf8(out);
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) fail("unterminated escape");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t point = hex4();
          if (point >= 0xD800 && point <= 0xDBFF) {
            if (!literal("\\u")) fail("lone surrogate");
            const uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone surrogate");
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
          } else if (point >= 0xDC00 && point <= 0xDFFF) {
            fail("lone surrogate");
          }
          appendUtf8(out, point);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

Json Json::parse(std::string_view text) { return JsonParser(text).document(); }

namespace {
[[noreturn]] void wrongType(const char* wanted) { throw std::runtime_error(std::string("JSON: not ") + wanted); }
}  // namespace

bool Json::boolean() const {
  if (type_ != Type::kBool) wrongType("a boolean");
  return boolean_;
}
int64_t Json::number() const {
  if (type_ != Type::kNumber) wrongType("a number");
  return number_;
}
const std::string& Json::string() const {
  if (type_ != Type::kString) wrongType("a string");
  return string_;
}
const std::vector<Json>& Json::array() const {
  if (type_ != Type::kArray) wrongType("an array");
  return array_;
}
const std::vector<std::pair<std::string, Json>>& Json::object() const {
  if (type_ != Type::kObject) wrongType("an object");
  return object_;
}
// Searches object() one member at a time; object() throws first when the value is not an object.
const Json& Json::operator[](std::string_view key) const {
  for (const auto& [k, v] : object())
    if (k == key) return v;
  throw std::runtime_error("JSON: no member " + std::string(key));
}
bool Json::has(std::string_view key) const {
  for (const auto& [k, v] : object())
    if (k == key) return true;
  return false;
}
std::vector<std::string> Json::keys() const {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object()) keys.push_back(k);
  return keys;
}

}  // namespace tessivar::testing
