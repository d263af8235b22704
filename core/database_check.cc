#include "core/database_check.h"

#include <array>
#include <functional>
#include <set>
#include <utility>

#include "core/database_reader.h"
#include "core/json_writer.h"

namespace tessivar {

namespace {

// A name's fingerprint: two independent 64-bit hashes. Names are compared by
// it so that memory does not grow with their length; two different names
// share one with a chance of about 2^-128.
std::pair<uint64_t, uint64_t> fingerprint(std::string_view name) {
  uint64_t fnv = 0xCBF29CE484222325ull;
  for (unsigned char c : name) fnv = (fnv ^ c) * 0x100000001B3ull;
  return {fnv, std::hash<std::string_view>{}(name)};
}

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

  // The foreground's rule: a block holds at most 2000 strings.
  bool head(const StringRecord& string) override {
    return counts_[static_cast<std::size_t>(string.block)] < kSlotsPerBlock;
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
    } else if (!names_[static_cast<std::size_t>(s.block)].insert(fingerprint(s.name)).second) {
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
  std::array<std::set<std::pair<uint64_t, uint64_t>>, kBlockCount> names_;
  int64_t blockOffset_ = 0;
};

}  // namespace

std::string warningLine(const Warning& w) {
  const std::string where = "block " + std::to_string(w.block) + ", string " + std::to_string(w.string);
  switch (w.kind) {
    case Warning::Kind::kDatabaseSize:
      return "the database size field says " + std::to_string(w.stated) + " bytes, the blocks take " +
             std::to_string(w.actual);
    case Warning::Kind::kBlockSize:
      return "the size field of block " + std::to_string(w.block) + " says " + std::to_string(w.stated) +
             " bytes, its strings take " + std::to_string(w.actual);
    case Warning::Kind::kRepeatedBlock:
      return "Block_ID " + std::to_string(w.block) + " appears again; its strings join the block's earlier ones";
    case Warning::Kind::kRepeatedName:
      return where + ": its name is held already in this block, and a merge only ever sees the first";
    case Warning::Kind::kOtherForm:
      return where + ": its size field reads as the short form but looks written in the long form";
    case Warning::Kind::kEmptyName:
      return where + ": its name is empty, so a background never adds it";
  }
  return "";
}

std::string checkLine(const CheckReport& report) {
  if (report.fault) {
    const std::string place = faultPlace(*report.fault);
    return faultLine(*report.fault) + (place.empty() ? "" : " (" + place + ")");
  }
  return "ok, " + counted(report.blocks, "block") + ", " + counted(report.strings, "string");
}

CheckReport checkDatabase(Env& env, const std::string& path) {
  CheckReport report;
  report.path = path;
  Checker checker(report);
  report.fault = readDatabase(env, path, checker);
  return report;
}

}  // namespace tessivar
