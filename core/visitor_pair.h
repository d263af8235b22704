// Two visitors of one reading: every finding goes to both, the first
// first. The first decides where a string is read to, and either can stop
// the reading.
#pragma once

#include "core/database_reader.h"

namespace tessivar {

// The notification methods return nothing, so both visitors always receive them; only head and
// body can stop the reading.
class VisitorPair final : public DatabaseVisitor {
 public:
  VisitorPair(DatabaseVisitor& first, DatabaseVisitor& second)
      : first_(first), second_(second), followsStrings_(first.followsStringStarts() || second.followsStringStarts()) {}

  void formatByteRead() override {
    first_.formatByteRead();
    second_.formatByteRead();
  }
  void sizeField(const uint8_t* bytes) override {
    first_.sizeField(bytes);
    second_.sizeField(bytes);
  }
  void databaseSize(int32_t size) override {
    first_.databaseSize(size);
    second_.databaseSize(size);
  }
  void blockStarting() override {
    first_.blockStarting();
    second_.blockStarting();
  }
  void blockHeader(int32_t block, int32_t size, int64_t offset) override {
    first_.blockHeader(block, size, offset);
    second_.blockHeader(block, size, offset);
  }
  void stringStarting() override {
    first_.stringStarting();
    second_.stringStarting();
  }
  bool followsStringStarts() const override { return followsStrings_; }
  // The second visitor is never asked for space and sees each string only through head and body.
  uint8_t* stringSpace(int32_t block) override { return first_.stringSpace(block); }
  // If the first returns false, the second never sees the record and the pair returns false; if
  // both run, either refusing stops the reading.
  bool head(const StringRecord& string) override { return first_.head(string) && second_.head(string); }
  bool body(const StringRecord& string) override { return first_.body(string) && second_.body(string); }
  void blockEnd(int32_t block, int32_t size, int64_t bytes) override {
    first_.blockEnd(block, size, bytes);
    second_.blockEnd(block, size, bytes);
  }
  void endInformation(int64_t offset, int32_t size, int64_t bytes) override {
    first_.endInformation(offset, size, bytes);
    second_.endInformation(offset, size, bytes);
  }
  void trailingBytes(int64_t offset, int64_t count) override {
    first_.trailingBytes(offset, count);
    second_.trailingBytes(offset, count);
  }

 private:
  // Held by reference and not owned: both visitors must outlive the pair.
  DatabaseVisitor& first_;
  DatabaseVisitor& second_;
  const bool followsStrings_;
};

}  // namespace tessivar
