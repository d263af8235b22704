// What can go wrong in a run, as values: each front end words and prints a
// fault its own way. The exit code of each kind is the tool's contract.
#pragma once

#include <cstdint>
#include <string>

namespace tessivar {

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
    kBadEndInformation,
    kCannotCreate,
    kCannotWrite,
    kInsideCalculation,
    kOutOfMemory,
  };

  Kind kind;
  std::string path = {};  // the file it is in
  int32_t block = -1;   // the Block_ID, where one is known
  int32_t string = -1;  // the string's index under its block header
  int64_t offset = -1;  // where the faulty item starts in the file

  ExitCode exitCode() const;
};

// The fault in the words the merge reports it with, on one line without its
// exit code: "String 3 has an unterminated name in file a.sdb!".
std::string faultLine(const Fault& fault);

// Where the fault is, as far as it is known: "block 2, string 3, offset
// 1234", or "" for a file that could not be opened.
std::string faultPlace(const Fault& fault);

// A short stable name of the kind, for scripts: "unterminated-name".
const char* faultKindName(Fault::Kind kind);

}  // namespace tessivar
