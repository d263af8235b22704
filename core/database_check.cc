#include "core/database_check.h"

#include <algorithm>
#include <array>
#include <memory>

#include "core/coding.h"
#include "core/database_reader.h"
#include "core/name_occurrences.h"

namespace tessivar {

class Checker final : public DatabaseVisitor {
 public:
  Checker(CheckReport& report, ReadAs as) : report_(report), as_(as) {}

  struct Header {
    int32_t block;
    int32_t size;
    int64_t offset;
  };
  std::vector<Header> headers;  // every block header, in file order

  void blockHeader(int32_t block, int32_t size, int64_t offset) override {
    ++report_.blocks;
    headers.push_back(Header{block, size, offset});
    blockOffset_ = offset;
    if (seen_[static_cast<std::size_t>(block)])
      report_.warnings.push_back(Warning{Warning::Kind::kRepeatedBlock, offset, block});
    seen_[static_cast<std::size_t>(block)] = true;
  }

  // A foreground string takes a slot whatever it holds; whether a
  // background string does is known once its name is read.
  bool head(const StringRecord& string) override {
    return as_ == ReadAs::kBackground || blockHasRoom(counts_[static_cast<std::size_t>(string.block)]);
  }

  bool body(const StringRecord& s) override {
    const int32_t before = s.name.empty() ? 0 : names_.count(s.block, s.name);
    if (takesSlot(as_, !s.name.empty(), before > 0)) {
      if (!blockHasRoom(counts_[static_cast<std::size_t>(s.block)])) return false;
      ++counts_[static_cast<std::size_t>(s.block)];
    }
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
    } else if (before > 0) {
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

  void trailingBytes(int64_t offset, int64_t count) override {
    Warning w{Warning::Kind::kTrailingBytes, offset};
    w.actual = count;
    report_.warnings.push_back(w);
  }

 private:
  CheckReport& report_;
  ReadAs as_;
  std::array<bool, kBlockCount> seen_{};
  std::array<int32_t, kBlockCount> counts_{};
  NameOccurrences names_;
  int64_t blockOffset_ = 0;
};

namespace {

// The bytes the strings from `start` on take, read one after another with
// no size field to stop them: up to the first byte that does not start a
// string that ends, name and all, inside the file. Nothing when they do not
// end where a block header or the end information plausibly begins.
std::optional<int64_t> stringsFrom(Env& env, const std::string& path, int64_t start) {
  std::unique_ptr<ByteSource> source;
  if (!env.openInput(path, source).ok()) return std::nullopt;
  ByteReader in(*source);
  for (int64_t i = 0; i < start; ++i) in.next();
  int64_t taken = 0;
  uint8_t string[kSlotSize];
  int first = in.next();
  while (first == kStringId) {
    string[0] = kStringId;
    in.readInto(string + 1, kStringHeadSize - 1);
    const StringLayout layout = layoutOf(string);
    if (layout.length > kSlotSize || layout.length < kStringHeadSize) return std::nullopt;
    in.readInto(string + kStringHeadSize, static_cast<std::size_t>(layout.length - kStringHeadSize));
    if (in.pastEnd() || in.failed() || !nameInString(string, layout)) return std::nullopt;
    taken += layout.length;
    first = in.next();
  }
  // What follows: the end information, or a block header whose size fits
  // the file and whose strings start as strings do.
  uint8_t next[kEndInformationSize + 1] = {static_cast<uint8_t>(first)};
  in.readInto(next + 1, kEndInformationSize);
  if (first == kEndOfFile || in.failed() || in.pastEnd()) return std::nullopt;
  if (std::equal(kEndInformation, kEndInformation + kEndInformationSize, next)) return taken;
  const int32_t size = decodeLongForm(next[1], next[2], next[3], next[4]);
  const int64_t after = static_cast<int64_t>(sizeof next) - kBlockHeaderSize + in.skipToEnd();  // after the header
  if (isBlockId(first) && size <= after && (size == 0 || next[5] == kStringId)) return taken;
  return std::nullopt;
}

// The first block before the fault whose size field disagrees with where
// its strings end: what most likely sent the reading astray.
std::optional<SizeFieldCause> likelyCause(Env& env, const std::string& path, const std::vector<Checker::Header>& headers,
                                          const Fault& fault) {
  if (fault.isTrouble()) return std::nullopt;
  for (const Checker::Header& h : headers) {
    if (h.offset >= fault.offset) break;
    const std::optional<int64_t> actual = stringsFrom(env, path, h.offset + kBlockHeaderSize);
    if (actual && *actual != h.size) return SizeFieldCause{h.block, h.offset, h.size, *actual};
  }
  return std::nullopt;
}

}  // namespace

DatabaseCheck::DatabaseCheck(const std::string& path, ReadAs as) : checker_(std::make_unique<Checker>(report_, as)) {
  report_.path = path;
}

DatabaseCheck::~DatabaseCheck() = default;

DatabaseVisitor& DatabaseCheck::visitor() { return *checker_; }

CheckReport DatabaseCheck::finish(Env& env, const std::optional<Fault>& fault) {
  report_.fault = fault;
  if (fault) report_.likelyCause = likelyCause(env, report_.path, checker_->headers, *fault);
  return std::move(report_);
}

CheckReport checkDatabase(Env& env, const std::string& path, ReadAs as) {
  DatabaseCheck check(path, as);
  return check.finish(env, readDatabase(env, path, check.visitor()));
}

}  // namespace tessivar
