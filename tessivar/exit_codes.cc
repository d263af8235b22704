/*
 * Maps each fault kind to an exit code: open and read faults give 2, wrong format 3, create and
 * write faults 5, and the kinds that break the format, with running out of memory, fall through to
 * 4.
 */
#include "tessivar/exit_codes.h"

namespace tessivar {

ExitCode exitCodeOf(const Fault& fault) {
  switch (fault.kind) {
    case Fault::Kind::kCannotOpen:
    case Fault::Kind::kCannotRead:
      return ExitCode::kCannotRead;
    case Fault::Kind::kWrongFormat:
      return ExitCode::kWrongFormat;
    case Fault::Kind::kCannotCreate:
    case Fault::Kind::kCannotWrite:
      return ExitCode::kCannotWrite;
    case Fault::Kind::kBlockIdOutOfRange:
    case Fault::Kind::kBadStringId:
    case Fault::Kind::kStringTooLong:
    case Fault::Kind::kUnterminatedName:
    case Fault::Kind::kTooManyStrings:
    case Fault::Kind::kMergeOverflow:
    case Fault::Kind::kBadEndInformation:
    case Fault::Kind::kInsideCalculation:
    case Fault::Kind::kOutOfMemory:
      break;
  }
  return ExitCode::kBroken;
}

}  // namespace tessivar
