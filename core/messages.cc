/*
 * Turns faults, warnings, check results and deltas into one-line English messages, and gives each
 * fault, warning, change and unsayable kind a hyphenated name. Names and paths are escaped before
 * they are shown. appendShown is the one place a name is rendered, either byte by byte or through
 * a NameDecoder; readableName, appendQuotedName and escapedName differ only in the decoder they
 * pass and the length they allow. writeNumber writes the digits, and groupedNumber and counted
 * build on it, so a counted noun reads like "1,024 strings".
 */
#include "core/messages.h"

#include "core/coding.h"
#include "core/format.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace tessivar {

namespace {

const char kHex[] = "0123456789abcdef";

// Writes two lowercase hex digits, high nibble first: 0x1F gives "1f".
void appendHex(std::string& out, unsigned char byte) {
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The invisible marks that change how text reads: those that turn it right
// to left or back, and the byte-order mark, which shows as nothing.
bool isInvisibleMark(uint32_t point) {
  return point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
         (point >= 0x2066 && point <= 0x2069) || point == 0xFEFF;
}

}  // namespace

// Builds one message per kind. Only the string kinds use the index, and kBadStringId names no
// path. A value outside the enum falls through to an empty line.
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

// Joins the fields that are present, treating a negative value as absent: block 3, string -1 and
// offset 40 give "block 3, offset 40".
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

// Builds the message, then the place in parentheses, then the cut after a semicolon, then the
// reason in parentheses. Only the message and the reason go through safePath, because the place is
// numbers only.
std::string faultLineWithPlace(const Fault& fault) {
  const std::string place = faultPlace(fault);
  std::string line = safePath(faultLine(fault));
  if (!place.empty()) line += " (" + place + ")";
  if (fault.cut) line += "; " + cutLine(*fault.cut);
  if (!fault.reason.empty()) line += " (" + safePath(fault.reason) + ")";
  return line;
}

// For example, fileEnd 100, a kString cut at block 2, string 5, needing 12 gives "the file ends at
// offset 100, inside string 5 of block 2, which needs 12 bytes".
std::string cutLine(const Fault::Cut& cut) {
  std::string inside;
  switch (cut.item) {
    case Fault::Cut::Item::kFileHeader:
      inside = "the file header";
      break;
    case Fault::Cut::Item::kBlockHeader:
      inside = "the header of block " + std::to_string(cut.block);
      break;
    case Fault::Cut::Item::kString:
      inside = "string " + std::to_string(cut.string) + " of block " + std::to_string(cut.block);
      break;
    case Fault::Cut::Item::kEndInformation:
      inside = "the end information";
      break;
  }
  return "the file ends at offset " + std::to_string(cut.fileEnd) + ", inside " + inside + ", which needs " +
         counted(cut.needs, "byte");
}

std::string causeLine(const SizeFieldCause& cause) {
  return "likely cause: the size field of block " + std::to_string(cause.block) + " (offset " +
         std::to_string(cause.offset) + ") says " + counted(cause.stated, "byte") + ", but its strings take " +
         std::to_string(cause.actual);
}

// A value outside the enum gives an empty string, as in faultLine.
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

// The "block, string" prefix is built for every kind but used only by the kinds about a single
// string. kTrailingBytes takes its count from w.actual.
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
      return where + ": its name is held already in this block; the last file of a merge keeps every copy, any "
                     "other only the first";
    case Warning::Kind::kOtherForm:
      return where + ": its size field reads as the short form but looks written in the long form";
    case Warning::Kind::kEmptyName:
      return where + ": its name is empty, so a background never adds it";
    case Warning::Kind::kTrailingBytes:
      return trailingBytesLine(w.actual);
  }
  return "";
}

// The verb and pronoun agree with the count: 1 gives "1 byte follows ... reads it", 2 gives "2
// bytes follow ... reads them".
std::string trailingBytesLine(int64_t count) {
  return counted(count, "byte") + (count == 1 ? " follows the end information, and a merge never reads it"
                                              : " follow the end information, and a merge never reads them");
}

const char* warningKindName(Warning::Kind kind) {
  switch (kind) {
    case Warning::Kind::kDatabaseSize: return "database-size";
    case Warning::Kind::kBlockSize: return "block-size";
    case Warning::Kind::kRepeatedBlock: return "repeated-block";
    case Warning::Kind::kRepeatedName: return "repeated-name";
    case Warning::Kind::kOtherForm: return "other-form";
    case Warning::Kind::kEmptyName: return "empty-name";
    case Warning::Kind::kTrailingBytes: return "trailing-bytes";
  }
  return "";
}

// A fault, when there is one, replaces the summary; otherwise the line reads like "ok, 3 blocks,
// 1,024 strings".
std::string checkLine(const CheckReport& report) {
  if (report.fault) return faultLineWithPlace(*report.fault);
  return "ok, " + counted(report.blocks, "block") + ", " + counted(report.strings, "string");
}

// Writes the decimal digits at p with no terminator and returns the end. The widest value,
// INT64_MIN, takes a sign and 19 digits, 20 chars.
char* writeNumber(char* p, int64_t value) {
  auto v = static_cast<uint64_t>(value);
  if (value < 0) {
    *p++ = '-';
    v = 0 - v;  // the magnitude, INT64_MIN's too
  }
  // kPowers[d] is 10^d, the smallest value with d + 1 digits; its 20 entries cover every magnitude
  // an int64 can reach.
  static constexpr uint64_t kPowers[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                         100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                         1000000000000ull, 10000000000000ull, 100000000000000ull,
                                         1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                         1000000000000000000ull, 10000000000000000000ull};
  // Entry 2i holds the tens digit of i and entry 2i + 1 its units digit, so each division by 100
  // yields two digits at once.
  static constexpr auto kPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
      pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
      pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  // The digits: about log10(2) times the bits, then one more where v reaches the next power.
  std::size_t digits = (static_cast<std::size_t>(std::bit_width(v | 1)) * 1233) >> 12;
  // 1233 / 4096 is close to log10(2). For v = 999, bit_width is 10, so (10 * 1233) >> 12 = 3 and
  // 999 < kPowers[3], giving 3 digits. For v = 1000 the estimate is also 3, but 1000 >= 1000
  // raises it to 4. The digits < 20 test keeps the index inside kPowers.
  digits += digits < 20 && v >= kPowers[digits];
  // Zero estimates to 0 digits, so it is raised to one and written as "0".
  digits = std::max<std::size_t>(digits, 1);
  char* end = p + digits;
  char* q = end;
  // Digits are filled from the end backwards, two at a time, while the value still needs 64-bit
  // division.
  while (v > UINT32_MAX) {
    const std::size_t pair = 2 * static_cast<std::size_t>(v % 100);
    v /= 100;
    q -= 2;
    q[0] = kPairs[pair];
    q[1] = kPairs[pair + 1];
  }
  // In 32 bits the divisions cost less.
  auto w = static_cast<uint32_t>(v);
  while (w >= 100) {
    const std::size_t pair = 2 * static_cast<std::size_t>(w % 100);
    w /= 100;
    q -= 2;
    q[0] = kPairs[pair];
    q[1] = kPairs[pair + 1];
  }
  v = w;
  // Less than 100 remains here. For example 1234: the loop writes "34" and leaves 12, which this
  // pair writes. With 123, "23" is written and '1' lands at q[-1]. Because digits was counted
  // exactly, the first digit lands at p.
  if (v >= 10) {
    q[-2] = kPairs[2 * v];
    q[-1] = kPairs[2 * v + 1];
  } else {
    q[-1] = static_cast<char>('0' + v);
  }
  return end;
}

void appendNumber(std::string& out, int64_t value) {
  // 24 chars hold the 20 that writeNumber can write.
  char digits[24];
  out.append(digits, static_cast<std::size_t>(writeNumber(digits, value) - digits));
}

bool shownAsIs(std::string_view bytes) {
  // None below 0x20 or above 0x7E, no quote and no backslash.
  return plainRunLength(bytes, 0, 0x20, 0x7F, '"', '\\') == bytes.size();
}

namespace {

// Appends the first `most` characters of a name as shown to out, and gives
// how many characters it shows in all.
std::size_t appendShown(std::string& out, std::string_view bytes, const NameDecoder* decoder, std::size_t most) {
  // Counts characters including those past `most`, so a caller can compare the count with its
  // limit to tell that the name was cut.
  std::size_t shown = 0;
  auto escapedByte = [&](unsigned char byte) {
    out += "\\x";
    appendHex(out, byte);
  };
  // Without a decoder the name is shown byte by byte. Any byte outside 0x20..0x7E, a quote or a
  // backslash becomes \xHH, so `a"b` shows as `a\x22b`. The return is the byte count, even where
  // fewer bytes were written.
  if (decoder == nullptr) {
    // Runs of bytes shown as they are go out whole.
    static constexpr auto kPlain = [] {
      std::array<bool, 256> plain{};
      for (int byte = 0x20; byte < 0x7F; ++byte) plain[static_cast<std::size_t>(byte)] = byte != '\\' && byte != '"';
      return plain;
    }();
    const std::size_t limit = std::min(bytes.size(), most);
    // A name that is short enough and all plain goes out in one append.
    if (limit == bytes.size() && shownAsIs(bytes)) {
      out.append(bytes);
      return bytes.size();
    }
    // Each pass appends a run of plain bytes, then escapes the one byte that ended the run, if
    // any. Bytes past `limit` are never written.
    for (std::size_t i = 0; i < limit;) {
      std::size_t run = i;
      while (run < limit && kPlain[static_cast<unsigned char>(bytes[run])]) ++run;
      out.append(bytes.data() + i, run - i);
      if (run < limit) escapedByte(static_cast<unsigned char>(bytes[run++]));
      i = run;
    }
    return bytes.size();
  }
  for (uint32_t point : decoder->decode(bytes)) {
    // Characters past `most` are counted but not written.
    if (shown++ >= most) continue;
    // The decoder marks a byte it could not decode as kUndecoded plus the byte's value, so
    // subtracting kUndecoded gives the raw byte back.
    if (point >= NameDecoder::kUndecoded) {
      escapedByte(static_cast<unsigned char>(point - NameDecoder::kUndecoded));
    } else if (point < 0x20 || point == 0x7F || (point >= 0x80 && point < 0xA0) || point == '"' || point == '\\') {
      escapedByte(static_cast<unsigned char>(point));
    } else if (isInvisibleMark(point)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(point >> shift) & 15];
    } else {
      appendUtf8(out, point);
    }
  }
  return shown;
}

}  // namespace

std::string readableName(std::string_view bytes, const NameDecoder* decoder) {
  std::string out;
  // SIZE_MAX means nothing is cut.
  appendShown(out, bytes, decoder, SIZE_MAX);
  return out;
}

void appendQuotedName(std::string& out, std::string_view bytes, const NameDecoder* decoder) {
  out += '"';
  // Shows up to kShownNameLength characters. A longer name ends in `..."` followed by its full
  // size in bytes, as in `"abc..." (1,200 bytes)`. Characters are compared with the limit, but the
  // size in parentheses is always bytes.size().
  if (appendShown(out, bytes, decoder, kShownNameLength) <= kShownNameLength) {
    out += '"';
    return;
  }
  out += "...\" (";
  out += counted(static_cast<int64_t>(bytes.size()), "byte");
  out += ')';
}

std::string quotedName(std::string_view bytes, const NameDecoder* decoder) {
  std::string out;
  appendQuotedName(out, bytes, decoder);
  return out;
}

// Unlike readableName, this escapes only the bytes the decoder could not decode; controls, quotes
// and invisible marks pass through as UTF-8.
std::string decodedName(std::string_view bytes, const NameDecoder& decoder) {
  std::string out;
  for (uint32_t point : decoder.decode(bytes)) {
    if (point >= NameDecoder::kUndecoded) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(point - NameDecoder::kUndecoded));
    } else {
      appendUtf8(out, point);
    }
  }
  return out;
}

std::string escapedName(std::string_view bytes) { return readableName(bytes, nullptr); }

// Escapes only C0 controls and DEL; bytes from 0x80 up pass through unchanged, so UTF-8 text
// survives.
std::string withControlsEscaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      appendHex(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string safePath(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size();) {
    const auto [point, length] = decodeUtf8(path, i);
    if (length == 0 || point < 0x20 || (point >= 0x7F && point < 0xA0)) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(path[i]));
      ++i;
    } else if (isInvisibleMark(point)) {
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

std::string groupedNumber(int64_t number) {
  std::string out;
  appendGroupedNumber(out, number);
  return out;
}

void appendGroupedNumber(std::string& out, int64_t number) {
  // 21 chars hold a sign and the 19 digits of INT64_MIN.
  char digits[21];
  const char* end = writeNumber(digits, number);
  const char* p = digits;
  if (*p == '-') out += *p++;
  // `left` counts the digits still to copy, including this one; a comma follows whenever a
  // multiple of three digits remains. 1234567 gives 1,234,567, and -1000 gives -1,000.
  for (std::size_t left = static_cast<std::size_t>(end - p); left > 0; --left) {
    out += *p++;
    if (left > 1 && (left - 1) % 3 == 0) out += ',';
  }
}

std::string counted(int64_t count, const std::string& noun) {
  // Every count but exactly 1 takes the plural, so 0 gives "0 strings".
  return groupedNumber(count) + " " + noun + (count == 1 ? "" : "s");
}

const char* changeKindName(ChangeRun::Kind kind) {
  switch (kind) {
    case ChangeRun::Kind::kEqual: return "equal";
    case ChangeRun::Kind::kDeleted: return "deleted";
    case ChangeRun::Kind::kInserted: return "inserted";
    case ChangeRun::Kind::kReplaced: return "replaced";
  }
  return "";
}

std::string differsNote(int64_t bytes, std::string_view from) {
  std::string note;
  appendDiffersNote(note, bytes, from);
  return note;
}

// For example 12 and "a.db" give " (12 bytes differ from a.db's)"; an empty `from` leaves out the
// source.
void appendDiffersNote(std::string& out, int64_t bytes, std::string_view from) {
  out += " (";
  appendGroupedNumber(out, bytes);
  out += bytes == 1 ? " byte differs" : " bytes differ";
  if (!from.empty()) out.append(" from ").append(from).append("'s");
  out += ')';
}

std::string deltaLine(const Delta& delta, std::string_view original, std::string_view modified) {
  // Both paths go through safePath, so a control byte in a path shows as \xHH.
  return counted(delta.strings(), "string") + " that " + safePath(modified) + " adds to or changes in " +
         safePath(original);
}

std::string deltaBlockLine(const DeltaBlock& b) {
  return "block " + std::to_string(b.block) + ": " + groupedNumber(b.added) + " added, " + groupedNumber(b.changed) +
         " changed, " + groupedNumber(b.unchanged) + " unchanged";
}

std::string unsayableLine(const Unsayable& u, std::string_view shownOriginal, std::string_view shownModified,
                          const NameDecoder* decoder) {
  const std::string where = "block " + std::to_string(u.block);
  switch (u.kind) {
    case Unsayable::Kind::kDeleted:
      return where + " " + quotedName(u.name, decoder) + ": " + std::string(shownModified) + " lacks it; a merge over " +
             std::string(shownOriginal) + " keeps it";
    case Unsayable::Kind::kNameless:
      return where + ", string " + std::to_string(u.index) + " of " + std::string(shownModified) +
             ": it has no name, so a delta cannot name what it changes";
    case Unsayable::Kind::kRepeated:
      return where + " " + quotedName(u.name, decoder) + ": string " + std::to_string(u.index) + " of " +
             std::string(shownModified) + " holds the name again, and a merge keeps only the first";
    case Unsayable::Kind::kOrder:
      return where + ": a merge would put its strings in another order than " + std::string(shownModified) + "'s";
  }
  return where;
}

const char* unsayableKindName(Unsayable::Kind kind) {
  switch (kind) {
    case Unsayable::Kind::kDeleted: return "deleted";
    case Unsayable::Kind::kNameless: return "nameless";
    case Unsayable::Kind::kRepeated: return "repeated";
    case Unsayable::Kind::kOrder: return "order";
  }
  return "";
}

// Two lowercase digits per byte, with no separators; empty input gives an empty string.
std::string hexOf(std::string_view bytes) {
  std::string out;
  for (char c : bytes) appendHex(out, static_cast<unsigned char>(c));
  return out;
}

}  // namespace tessivar
