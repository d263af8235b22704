#include "core/database_check.h"

#include <array>

#include "core/database_reader.h"
#include "core/name_occurrences.h"

namespace tessivar {

namespace {

class Checker final : public DatabaseVisitor {
 public:
  explicit Checker(CheckReport& report) : report_(report) {}

  void blockHeader(int32_t block, int32_t, int64_t offset) override {
    ++report_.blocks;
    blockOffset_ = offset;
    if (seen_[static_cast<std::size_t>(block)])
      report_.warnings.push_back(Warning{Warning::Kind::kRepeatedBlock, offset, block});
    seen_[static_cast<std::size_t>(block)] = true;
  }

  // Read as a merge reads a foreground: a block has room for so many strings.
  bool head(const StringRecord& string) override {
    return blockHasRoom(counts_[static_cast<std::size_t>(string.block)]);
  }

  bool body(const StringRecord& s) override {
    ++counts_[static_cast<std::size_t>(s.block)];
    ++report_.strings;
    // The long form of a size below 128 has a 0x00 where the short form's
    // lead byte is, so it reads as the short form; its odd size byte (2n + 1
    // where the short form holds 2n) and zero upper bytes give it away. (No
    // long-form reading can give a size below 128.)
    const uint8_t* b = s.bytes;
    if (s.layout.shortForm && (b[1] & 1) && b[2] == 0 && b[3] == 0 && b[4] == 0)
      report_.warnings.push_back(Warning{Warning::Kind::kOtherForm, s.offset, s.block, s.index});
    if (s.name.empty()) {
      report_.warnings.push_back(Warning{Warning::Kind::kEmptyName, s.offset, s.block, s.index});
    } else if (names_.count(s.block, s.name) > 0) {
      report_.warnings.push_back(
          Warning{Warning::Kind::kRepeatedName, s.offset, s.block, s.index, 0, 0, std::string(s.name)});
    }
    return true;
  }

  void blockEnd(int32_t block, int32_t size, int64_t bytes) override {
    if (bytes != size) {
      Warning w{Warning::Kind::kBlockSize, blockOffset_, block};
      w.stated = size, w.actual = bytes;
      report_.warnings.push_back(w);
    }
  }

  void endInformation(int64_t, int32_t size, int64_t bytes) override {
    if (bytes != size) {
      Warning w{Warning::Kind::kDatabaseSize, 1};  // the field follows the format byte
      w.stated = size, w.actual = bytes;
      report_.warnings.push_back(w);
    }
  }

 private:
  CheckReport& report_;
  std::array<bool, kBlockCount> seen_{};
  std::array<int32_t, kBlockCount> counts_{};
  NameOccurrences names_;
  int64_t blockOffset_ = 0;
};

}  // namespace

CheckReport checkDatabase(Env& env, const std::string& path) {
  CheckReport report;
  report.path = path;
  Checker checker(report);
  report.fault = readDatabase(env, path, checker);
  return report;
}

}  // namespace tessivar
