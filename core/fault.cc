#include "core/fault.h"

namespace tessivar {

ExitCode Fault::exitCode() const {
  switch (kind) {
    case Kind::kCannotOpen:
    case Kind::kCannotRead:
      return ExitCode::kCannotRead;
    case Kind::kWrongFormat:
      return ExitCode::kWrongFormat;
    case Kind::kCannotCreate:
    case Kind::kCannotWrite:
      return ExitCode::kCannotWrite;
    case Kind::kBlockIdOutOfRange:
    case Kind::kBadStringId:
    case Kind::kStringTooLong:
    case Kind::kUnterminatedName:
    case Kind::kTooManyStrings:
    case Kind::kMergeOverflow:
    case Kind::kBadEndInformation:
    case Kind::kInsideCalculation:
    case Kind::kOutOfMemory:
      break;
  }
  return ExitCode::kBroken;
}

bool Fault::isTrouble() const {
  switch (kind) {
    case Kind::kCannotOpen:
    case Kind::kCannotRead:
    case Kind::kCannotCreate:
    case Kind::kCannotWrite:
    case Kind::kInsideCalculation:  // the output's sizes cannot be written
    case Kind::kOutOfMemory:
      return true;
    default:
      return false;
  }
}

}  // namespace tessivar
