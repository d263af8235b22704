/*
 * Reads a database through a visitor that copies each kept string into the table with its size
 * field re-encoded, recording each difference from the file as a RepairChange. Strings under a
 * repeated Block_ID go into the first block of that ID, and later copies of a name are dropped
 * unless keepRepeats. Final block and database sizes are known only after the whole read, so
 * repairDatabase fills those fields in afterwards and puts the database change first.
 */
#include "core/repair.h"

#include <array>
#include <cstring>

#include "core/coding.h"
#include "core/database_reader.h"

namespace tessivar {

namespace {

std::string bytesOf(const uint8_t* bytes, std::size_t n) { return std::string(reinterpret_cast<const char*>(bytes), n); }

// The four bytes the writer writes for a size of n.
std::string computedField(int64_t n) {
  uint8_t field[4];
  encodeSize(static_cast<int32_t>(n), field);
  return bytesOf(field, 4);
}

class Mender final : public DatabaseVisitor {
 public:
  Mender(StringTable& table, bool keepRepeats, Repair& repair)
      : table_(table), keepRepeats_(keepRepeats), repair_(repair) {}

  bool followsStringStarts() const override { return false; }
  // Holds the last raw size field read; databaseSize and blockHeader take it as theirs, so each
  // must come right after its own field.
  void sizeField(const uint8_t* bytes) override { field_ = bytesOf(bytes, 4); }
  void databaseSize(int32_t size) override {
    databaseField_ = field_;
    databaseSize_ = size;
  }

  void blockHeader(int32_t block, int32_t size, int64_t offset) override {
    blockField_ = field_;
    blockSize_ = size;
    blockOffset_ = offset;
    // A Block_ID already present is only recorded as a change and not added to order; its strings
    // still append to that same table block.
    headerRepeated_ = table_.isPresent(block);
    if (headerRepeated_) {
      repair_.changes.push_back(RepairChange{RepairChange::Kind::kRepeatedBlock, offset, block});
    } else {
      table_.markPresent(block);
      repair_.order.push_back(block);
    }
  }

  bool body(const StringRecord& s) override {
    const StringName name = table_.hashedName(s.name);
    if (!s.name.empty() && table_.containsName(s.block, name)) {
      if (!keepRepeats_) {
        RepairChange c{RepairChange::Kind::kRepeatedName, s.offset, s.block, s.index};
        c.name = std::string(s.name);
        repair_.changes.push_back(std::move(c));
        return true;
      }
      ++repair_.repeatsKept;
    }
    // Returns false without appending once the block has no room.
    if (!table_.hasRoom(s.block)) return false;
    if (s.name.empty()) ++repair_.nameless;
    // The string, its size field as the writer writes it: 2n in the short
    // form, 2n + 1 in the long. Its form and payload stay.
    uint8_t bytes[kSlotSize];
    // The whole string is copied, then its size field is overwritten in place: a short-form string
    // of size 5 gets byte 1 set to 10.
    const std::size_t length = static_cast<std::size_t>(s.layout.length);
    std::memcpy(bytes, s.bytes, length);
    const std::size_t fieldSize = s.layout.shortForm ? 1 : 4;
    if (s.layout.shortForm)
      bytes[1] = static_cast<uint8_t>(2 * s.layout.size);
    else
      encodeSize(s.layout.size, bytes + 1);
    // Reported only where the re-encoded field differs; stated and actual both hold the size,
    // since only its encoding changes.
    if (std::memcmp(bytes + 1, s.bytes + 1, fieldSize) != 0) {
      RepairChange c{RepairChange::Kind::kStringSize, s.offset, s.block, s.index, s.layout.size, s.layout.size};
      c.was = bytesOf(s.bytes + 1, fieldSize);
      c.now = bytesOf(bytes + 1, fieldSize);
      repair_.changes.push_back(std::move(c));
    }
    table_.append(s.block, bytes, s.layout.length, name);
    ++repair_.strings;
    return true;
  }

  void blockEnd(int32_t block, int32_t, int64_t bytes) override {
    // A header met again goes, its size field with it.
    if (headerRepeated_ || blockField_ == computedField(bytes)) return;
    // now stays empty here: repairDatabase sets it from the final block size, which later repeated
    // headers and dropped names can change.
    RepairChange c{RepairChange::Kind::kBlockSize, blockOffset_, block, -1, blockSize_, bytes};
    c.was = blockField_;
    repair_.changes.push_back(std::move(c));
  }

  void endInformation(int64_t, int32_t, int64_t bytes) override {
    // Held apart rather than pushed, so repairDatabase can put it first once the written size is
    // known.
    if (databaseField_ == computedField(bytes)) return;
    RepairChange c{RepairChange::Kind::kDatabaseSize, 1, -1, -1, databaseSize_, bytes};
    c.was = databaseField_;
    databaseChange_ = c;
  }

  void trailingBytes(int64_t offset, int64_t count) override {
    repair_.changes.push_back(RepairChange{RepairChange::Kind::kTrailingBytes, offset, -1, -1, 0, count});
  }

  std::optional<RepairChange> databaseChange_;

 private:
  StringTable& table_;
  const bool keepRepeats_;
  Repair& repair_;
  std::string field_, databaseField_, blockField_;
  int32_t databaseSize_ = 0, blockSize_ = 0;
  int64_t blockOffset_ = 0;
  bool headerRepeated_ = false;  // the block being read joins the first of its Block_ID
};

}  // namespace

std::optional<Fault> repairDatabase(Env& env, const std::string& db, bool keepRepeats, StringTable& table,
                                    Repair& repair) {
  // Both outputs start empty so nothing from an earlier call mixes in.
  repair = Repair();
  table.clear();
  Mender mender(table, keepRepeats, repair);
  if (std::optional<Fault> fault = readDatabase(env, db, mender)) return fault;

  // The fields written, now that the blocks are as they will be.
  int64_t databaseBytes = 0;
  // Each first-met block adds its header size plus its final size; a repeated header adds nothing,
  // its strings already counted in the first block.
  for (int32_t block : repair.order) databaseBytes += kBlockHeaderSize + static_cast<int64_t>(table.blockSize(block));
  for (RepairChange& c : repair.changes)
    if (c.kind == RepairChange::Kind::kBlockSize) c.now = computedField(static_cast<int64_t>(table.blockSize(c.block)));
  if (mender.databaseChange_) {
    mender.databaseChange_->now = computedField(databaseBytes);
    // Inserted at the front, keeping changes in file order with the database field first.
    repair.changes.insert(repair.changes.begin(), *mender.databaseChange_);
  }
  return std::nullopt;
}

}  // namespace tessivar
