// What can go wrong in a run, as values. The core says what and where; the
// words are in messages.h, shared by every front end, and each front end
// maps the kind to its own exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessivar {

struct Fault {
  enum class Kind {
    kCannotOpen,
    kCannotRead,
    kWrongFormat,
    kBlockIdOutOfRange,
    kBadStringId,
    kStringTooLong,
    kUnterminatedName,
    kTooManyStrings,
    // In a load order: a block of `path` would hold more strings than a
    // block can once the merge of the files before it lies under it.
    kMergeOverflow,
    kBadEndInformation,
    kCannotCreate,
    kCannotWrite,
    kInsideCalculation,
    kOutOfMemory,
  };

  // A file that ends inside an item: where it ends, and the item.
  struct Cut {
    enum class Item { kFileHeader, kBlockHeader, kString, kEndInformation };
    int64_t fileEnd;
    Item item;
    int32_t block = -1;   // the block of a string, or of a block header
    int32_t string = -1;  // a string's index under its block header
    int64_t needs = 0;    // the bytes the whole item takes
  };

  Kind kind;
  std::string path = {};  // the file it is in
  int32_t block = -1;   // the Block_ID, where one is known
  int32_t string = -1;  // the string's index under its block header
  int64_t offset = -1;  // where the faulty item starts in the file
  std::optional<Cut> cut = {};  // the file ends before the item it was reading
  std::string reason = {};      // the system's own words, where a file could not be had

  // The file could not be had at all: opened, read, created or written, or
  // there was no memory for it. Anything else is a finding about its bytes.
  bool isTrouble() const;
};

}  // namespace tessivar
