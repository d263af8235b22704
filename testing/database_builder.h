// Builds database files from a readable description, for tests, examples,
// fuzz seeds and benchmarks:
//
//   Database{{Block(3, {Str("abc"), Str("fire", "payload").lead(0, 2)})}}.encode()
//
// Sizes are computed unless a test sets them to show a broken file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessivar::testing {

// Raw bytes from numbers: bytes({0x01, 0x1B, 0x00}).
std::string bytes(std::initializer_list<int> values);

// One string: ID, SizeField, two lead bytes, the name, its 0x00, the tail.
class Str {
 public:
  explicit Str(std::string name, std::string tail = "") : name_(std::move(name)), tail_(std::move(tail)) {}

  Str& lead(uint8_t first, uint8_t second) {
    lead_ = {static_cast<char>(first), static_cast<char>(second)};
    return *this;
  }
  // The long form even for a size below 128.
  Str& longForm() {
    longForm_ = true;
    return *this;
  }
  // These bytes as the SizeField instead of the computed one.
  Str& sizeField(std::string raw) {
    sizeField_ = std::move(raw);
    return *this;
  }
  Str& id(uint8_t value) {
    id_ = value;
    return *this;
  }
  // No 0x00 after the name.
  Str& unterminated() {
    terminated_ = false;
    return *this;
  }

  std::string payload() const;
  std::string encode() const;

 private:
  std::string name_, tail_;
  std::string lead_ = std::string(2, '\0');
  bool longForm_ = false;
  bool terminated_ = true;
  std::optional<std::string> sizeField_;
  uint8_t id_ = 0x01;
};

class Block {
 public:
  Block(int id, std::vector<Str> strings) : id_(id), strings_(std::move(strings)) {}
  // This block size (not the field value) instead of the computed one.
  Block& size(int32_t bytes) {
    size_ = bytes;
    return *this;
  }
  std::string encode() const;

 private:
  int id_;
  std::vector<Str> strings_;
  std::optional<int32_t> size_;
};

class Database {
 public:
  Database(std::vector<Block> blocks = {}) : blocks_(std::move(blocks)) {}  // NOLINT
  Database& size(int32_t bytes) {
    size_ = bytes;
    return *this;
  }
  Database& end(std::string raw) {
    end_ = std::move(raw);
    return *this;
  }
  std::string encode() const;

 private:
  std::vector<Block> blocks_;
  std::optional<int32_t> size_;
  std::optional<std::string> end_;
};

// count different names of `length` bytes (16 or more) that all hash alike
// under NameHasher(seed): what a file made against a known key would hold.
std::vector<std::string> collidingNames(uint64_t seed, int count, std::size_t length);

// prefix followed by the number, as a name: numbered("spell ", 7) is "spell 7".
std::string numbered(std::string prefix, int number);

// The ten bytes that close every database.
const std::string& endInformation();

// The four bytes of a long-form field holding value.
std::string longField(uint32_t value);

}  // namespace tessivar::testing
