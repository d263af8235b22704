// What can go wrong in a run, as values. The core says what and where; the
// words are in messages.h, shared by every front end, and each front end
// maps the kind to its own exit code (the merge's is ExitCode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessivar {

// The exit codes of the two-file merge, the tool's contract.
enum class ExitCode : int {
  kSuccess = 0,
  kUsage = 1,          // fewer than three arguments
  kCannotRead = 2,     // an input cannot be opened or read
  kWrongFormat = 3,    // an input is empty or lacks the format byte
  kBroken = 4,         // an input breaks the format, or memory runs out
  kCannotWrite = 5,    // the output cannot be created or written
};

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

  ExitCode exitCode() const;
  // The file could not be had at all: opened, read, created or written, or
  // there was no memory for it. Anything else is a finding about its bytes.
  bool isTrouble() const;
};

}  // namespace tessivar
