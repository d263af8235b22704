// Reads one database from front to back: the file header, the blocks, their
// strings and the end information. Every pass and command reads through
// here; what each makes of what is found is its DatabaseVisitor, and what is
// wrong comes back as a Fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/coding.h"
#include "core/env.h"
#include "core/fault.h"

namespace tessivar {

struct StringRecord {
  int32_t block;
  int32_t index;   // position under its block header, from 0
  int64_t offset;  // of its string ID byte in the file
  StringLayout layout;
  const uint8_t* bytes;   // the whole string, from its string ID
  std::string_view name;  // set once the string is read whole
  bool cut = false;       // the file ends inside it: its last bytes read as 0xFF
};

// What a reader finds, in file order. Every call has a default that does
// nothing, so a visitor names only what it needs.
class DatabaseVisitor {
 public:
  virtual ~DatabaseVisitor() = default;

  virtual void formatByteRead() {}
  // The four bytes of the size field just read as they stand in the file
  // (a byte past its end as 0xFF): the database's before databaseSize(),
  // each block's before blockHeader().
  virtual void sizeField(const uint8_t* /*bytes*/) {}
  // The size the database size field holds.
  virtual void databaseSize(int32_t /*size*/) {}
  virtual void blockStarting() {}
  virtual void blockHeader(int32_t /*block*/, int32_t /*size*/, int64_t /*offset*/) {}
  virtual void stringStarting() {}
  // Whether stringStarting is wanted; asked once, before the file is read.
  virtual bool followsStringStarts() const { return true; }
  // Where to read the block's next string when it does not lie whole in
  // the reader's chunk: room for a whole slot, or null to have it read into
  // the reader's own buffer.
  virtual uint8_t* stringSpace(int32_t /*block*/) { return nullptr; }
  // The string's form and size are known, its bytes after the first five
  // not yet read. false: the string needs a slot that its block lacks.
  virtual bool head(const StringRecord& /*string*/) { return true; }
  // The whole string, its name ending inside it. false as for head().
  virtual bool body(const StringRecord& /*string*/) { return true; }
  // A block's strings have been read: they took `bytes` bytes, where its
  // size field said `size`.
  virtual void blockEnd(int32_t /*block*/, int32_t /*size*/, int64_t /*bytes*/) {}
  // The end information starts at `offset`; the blocks took `bytes` bytes,
  // where the database size field said `size`.
  virtual void endInformation(int64_t /*offset*/, int32_t /*size*/, int64_t /*bytes*/) {}
  // Bytes follow the end information; a merge never reads them.
  virtual void trailingBytes(int64_t /*offset*/, int64_t /*count*/) {}
};

// Reads the database at path; nothing when it holds to the format.
std::optional<Fault> readDatabase(Env& env, const std::string& path, DatabaseVisitor& visitor);

}  // namespace tessivar
