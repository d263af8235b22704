// A strict JSON reader for the tests: every JSON document the tools and
// the page write is parsed, never searched for a substring. It refuses
// anything RFC 8259 does not allow, text that is not UTF-8 included, and
// anything after the document but one line feed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessivar::testing {

class Json {
 public:
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

  // Throws std::runtime_error, saying where, on anything but one document.
  static Json parse(std::string_view text);

  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::kNull; }
  bool boolean() const;
  int64_t number() const;  // whole numbers only
  const std::string& string() const;
  const std::vector<Json>& array() const;
  const std::vector<std::pair<std::string, Json>>& object() const;

  // The member of an object (throws when missing), an element of an array.
  const Json& operator[](std::string_view key) const;
  const Json& operator[](std::size_t index) const { return array().at(index); }
  bool has(std::string_view key) const;
  // The keys of an object, in order.
  std::vector<std::string> keys() const;
  std::size_t size() const { return type_ == Type::kObject ? object_.size() : array().size(); }

 private:
  friend class JsonParser;
  Type type_ = Type::kNull;
  bool boolean_ = false;
  int64_t number_ = 0;
  std::string string_;
  std::vector<Json> array_;
  std::vector<std::pair<std::string, Json>> object_;
};

}  // namespace tessivar::testing
