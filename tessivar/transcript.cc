#include "tessivar/transcript.h"

#include "core/messages.h"

namespace tessivar {

std::string faultMessage(const Fault& fault) {
  std::string message = faultLine(fault);
  switch (fault.kind) {
    case Fault::Kind::kInsideCalculation:
    case Fault::Kind::kOutOfMemory:
      return message + "\n";  // the two without an exit code
    default:
      break;
  }
  message += "\nExit code: 00" + std::to_string(static_cast<int>(fault.exitCode()));
  // Some messages end their line, some do not, as they always have.
  switch (fault.kind) {
    case Fault::Kind::kCannotOpen:
    case Fault::Kind::kCannotRead:
    case Fault::Kind::kWrongFormat:
    case Fault::Kind::kBadEndInformation:
      return message;
    default:
      return message + "\n";
  }
}

}  // namespace tessivar
