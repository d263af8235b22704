// The database file format: a file header, a run of blocks, the end information.
//
//   file header      0x01, database size field (4 bytes, long form)
//   block            Block_ID (0..9), block size field (4 bytes, long form),
//                    then the block's strings back to back
//   end information  the ten bytes of kEndInformation
//
// A string is the string ID 0x01, its SizeField (1 byte short form or 4 bytes
// long form) and a payload of n bytes: two lead bytes, the NUL-terminated
// string name, then opaque bytes. Nothing counts blocks or strings: readers
// find every end by counting the sizes down.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessivar {

constexpr uint8_t kFormatByte = 0x01;
constexpr uint8_t kStringId = 0x01;

constexpr int32_t kBlockCount = 10;       // Block_ID 0 to 9
constexpr int32_t kSlotsPerBlock = 2000;  // strings one block can hold
constexpr int32_t kSlotSize = 2000;       // bytes one string may take on disk

constexpr int32_t kFileHeaderSize = 5;
constexpr int32_t kBlockHeaderSize = 5;
// Every string is read at least this far before its form is known:
// string ID, then bytes 1 to 4.
constexpr int32_t kStringHeadSize = 5;

constexpr std::size_t kEndInformationSize = 10;
constexpr uint8_t kEndInformation[kEndInformationSize] = {0x00, 0x00, 0x02, 0x0C, 0x02,
                                                          0x08, 0x01, 0x00, 0x00, 0x00};

// Positions within a string, counting the string ID as byte 0.
constexpr int32_t kShortPayloadPos = 2;
constexpr int32_t kLongPayloadPos = 5;
constexpr int32_t kShortNamePos = 4;
constexpr int32_t kLongNamePos = 7;

// The value a byte read yields once the input is exhausted, on every later read.
constexpr int kEndOfFile = -1;

// The rules every reader, command and the page apply alike.

// A Block_ID names one of the ten blocks; a block header with any other
// value stops the reading.
constexpr bool isBlockId(int value) { return value >= 0 && value < kBlockCount; }

// Whether a block that holds `strings` strings takes one more.
constexpr bool blockHasRoom(int32_t strings) { return strings < kSlotsPerBlock; }

}  // namespace tessivar
