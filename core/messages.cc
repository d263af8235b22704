#include "core/messages.h"

#include "core/format.h"
#include "core/utf8.h"

namespace tessivar {

namespace {

const char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, unsigned char byte) {
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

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
    case Fault::Kind::kMergeOverflow:
      return "Block " + std::to_string(f.block) + " would hold more than " + std::to_string(kSlotsPerBlock) +
             " strings with the files before " + f.path + " merged under it!";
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
  add("block", f.block);
  add("string", f.string);
  add("offset", f.offset);
  return place;
}

std::string faultLineWithPlace(const Fault& fault) {
  const std::string place = faultPlace(fault);
  return faultLine(fault) + (place.empty() ? "" : " (" + place + ")");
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
    case Fault::Kind::kMergeOverflow: return "merge-overflow";
    case Fault::Kind::kBadEndInformation: return "bad-end-information";
    case Fault::Kind::kCannotCreate: return "cannot-create";
    case Fault::Kind::kCannotWrite: return "cannot-write";
    case Fault::Kind::kInsideCalculation: return "inside-calculation";
    case Fault::Kind::kOutOfMemory: return "out-of-memory";
  }
  return "";
}

std::string warningLine(const Warning& w) {
  const std::string where = "block " + std::to_string(w.block) + ", string " + std::to_string(w.string);
  switch (w.kind) {
    case Warning::Kind::kDatabaseSize:
      return "the database size field says " + std::to_string(w.stated) + " bytes, the blocks take " +
             std::to_string(w.actual);
    case Warning::Kind::kBlockSize:
      return "the size field of block " + std::to_string(w.block) + " says " + std::to_string(w.stated) +
             " bytes, its strings take " + std::to_string(w.actual);
    case Warning::Kind::kRepeatedBlock:
      return "Block_ID " + std::to_string(w.block) + " appears again; its strings join the block's earlier ones";
    case Warning::Kind::kRepeatedName:
      return where + ": its name is held already in this block, and a merge only ever sees the first";
    case Warning::Kind::kOtherForm:
      return where + ": its size field reads as the short form but looks written in the long form";
    case Warning::Kind::kEmptyName:
      return where + ": its name is empty, so a background never adds it";
  }
  return "";
}

const char* warningKindName(Warning::Kind kind) {
  switch (kind) {
    case Warning::Kind::kDatabaseSize: return "database-size";
    case Warning::Kind::kBlockSize: return "block-size";
    case Warning::Kind::kRepeatedBlock: return "repeated-block";
    case Warning::Kind::kRepeatedName: return "repeated-name";
    case Warning::Kind::kOtherForm: return "other-form";
    case Warning::Kind::kEmptyName: return "empty-name";
  }
  return "";
}

std::string checkLine(const CheckReport& report) {
  if (report.fault) return faultLineWithPlace(*report.fault);
  return "ok, " + counted(report.blocks, "block") + ", " + counted(report.strings, "string");
}

std::string escapedName(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      appendHex(out, byte);
    }
  }
  return out;
}

namespace {

bool turnsDirection(uint32_t point) {
  return point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string safePath(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size();) {
    const auto [point, length] = decodeUtf8(path, i);
    if (length == 0 || point < 0x20 || (point >= 0x7F && point < 0xA0)) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(path[i]));
      ++i;
    } else if (turnsDirection(point)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(point >> shift) & 15];
      i += length;
    } else {
      out.append(path.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string counted(int64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string hexOf(std::string_view bytes) {
  std::string out;
  for (char c : bytes) appendHex(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace tessivar
