#include "core/fault.h"

namespace tessivar {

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
