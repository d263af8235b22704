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
    case Kind::kBadEndInformation:
    case Kind::kInsideCalculation:
    case Kind::kOutOfMemory:
      break;
  }
  return ExitCode::kBroken;
}

std::string faultLine(const Fault& f) {
  const std::string index = std::to_string(f.string);
  switch (f.kind) {
    case Fault::Kind::kCannotOpen:
      return "Can't open file " + f.path + "!";
    case Fault::Kind::kCannotRead:
      return "Can't read file " + f.path + "!";
    case Fault::Kind::kWrongFormat:
      return "Wrong format of file " + f.path + "!";
    case Fault::Kind::kBlockIdOutOfRange:
      return "Block_ID out of range in file " + f.path + "!";
    case Fault::Kind::kBadStringId:
      return "String " + index + " have a bad ID!";
    case Fault::Kind::kStringTooLong:
      return "String " + index + " is too long in file " + f.path + "!";
    case Fault::Kind::kUnterminatedName:
      return "String " + index + " has an unterminated name in file " + f.path + "!";
    case Fault::Kind::kTooManyStrings:
      return "Too many strings in block " + std::to_string(f.block) + " of file " + f.path + "!";
    case Fault::Kind::kBadEndInformation:
      return "Bad end information in file " + f.path + "!";
    case Fault::Kind::kCannotCreate:
      return "Can't create file " + f.path + "!";
    case Fault::Kind::kCannotWrite:
      return "Can't write file " + f.path + "!";
    case Fault::Kind::kInsideCalculation:
      return "Error in inside calculation!";
    case Fault::Kind::kOutOfMemory:
      return "Not enough memory!";
  }
  return "";
}

std::string faultPlace(const Fault& f) {
  std::string place;
  auto add = [&](const char* what, int64_t value) {
    if (value < 0) return;
    if (!place.empty()) place += ", ";
    place.append(what).append(" ").append(std::to_string(value));
  };
  if (f.kind != Fault::Kind::kBlockIdOutOfRange) add("block", f.block);  // no block: its ID is the fault
  add("string", f.string);
  add("offset", f.offset);
  return place;
}

const char* faultKindName(Fault::Kind kind) {
  switch (kind) {
    case Fault::Kind::kCannotOpen: return "cannot-open";
    case Fault::Kind::kCannotRead: return "cannot-read";
    case Fault::Kind::kWrongFormat: return "wrong-format";
    case Fault::Kind::kBlockIdOutOfRange: return "block-id-out-of-range";
    case Fault::Kind::kBadStringId: return "bad-string-id";
    case Fault::Kind::kStringTooLong: return "string-too-long";
    case Fault::Kind::kUnterminatedName: return "unterminated-name";
    case Fault::Kind::kTooManyStrings: return "too-many-strings";
    case Fault::Kind::kBadEndInformation: return "bad-end-information";
    case Fault::Kind::kCannotCreate: return "cannot-create";
    case Fault::Kind::kCannotWrite: return "cannot-write";
    case Fault::Kind::kInsideCalculation: return "inside-calculation";
    case Fault::Kind::kOutOfMemory: return "out-of-memory";
  }
  return "";
}

}  // namespace tessivar
