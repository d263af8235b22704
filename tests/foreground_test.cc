/*
 * Loads single foreground files through PassRunner, which holds an env of named files, the slot
 * table and the printed output. Each test checks what loadForeground leaves behind: its return
 * code, the progress text in info mode and the bytes kept in each block's slots. The passing cases
 * keep strings of both forms byte for byte, append repeated block IDs after earlier strings, and
 * ignore bytes past the end information. The parameterised failures tie each malformed file to one
 * message and code: 2 when the file cannot be opened, 3 for a wrong format byte or an empty file,
 * and 4 for faults inside.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/passes.h"
#include "testing/database_builder.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// One block, Block_ID 3, one short-form string named abc: 28 bytes.
const std::string kExample = Database{{Block(3, {Str("abc")})}}.encode();

TEST(Foreground, ExampleDatabaseLoadsWithItsProgress) {
  // Pins the builder's encoding to a fixed byte list, so the load checks below rest on a known
  // file.
  ASSERT_EQ(kExample, bytes({0x01, 0x1B, 0x00, 0x00, 0x00, 0x03, 0x11, 0x00, 0x00, 0x00, 0x01, 0x0C, 0x00, 0x00,
                             0x61, 0x62, 0x63, 0x00, 0x00, 0x00, 0x02, 0x0C, 0x02, 0x08, 0x01, 0x00, 0x00, 0x00}));
  PassRunner p(true);
  p.env.files["F"] = kExample;
  EXPECT_EQ(p.loadForeground("F"), 0);
  // An empty database encodes to 15 bytes, so this 28-byte file carries 13 bytes of blocks: the
  // block's Size 8 plus 5, and inside it the string's Size 6 plus 2.
  EXPECT_EQ(p.output(),
            "Reading file F...OK\n"
            "DataBase size is 13 bytes.\n"
            "Reading Block...OK ID=3 Size=8\n"
            "Reading String...OK Size=6 [0]\n"
            "File F closed.\n");
  // The slot keeps the string's whole encoding, 8 bytes for a printed Size of 6.
  EXPECT_EQ(p.table().slotBytes(3, 0), bytes({0x01, 0x0C, 0x00, 0x00, 'a', 'b', 'c', 0x00}));
  EXPECT_EQ(presentBlocks(p.table()), (std::vector<int32_t>{3}));
}

TEST(Foreground, EmptyDatabaseAndEmptyBlock) {
  PassRunner p(true);
  // A block with no strings is still printed with Size=0 and marked present, with 0 as its first
  // free slot.
  p.env.files["F"] = Database{{Block(7, {})}}.encode();
  EXPECT_EQ(p.loadForeground("F"), 0);
  EXPECT_EQ(p.output(),
            "Reading file F...OK\nDataBase size is 5 bytes.\nReading Block...OK ID=7 Size=0\nFile F closed.\n");
  EXPECT_TRUE(p.table().isPresent(7));
  EXPECT_EQ(p.table().firstEmptySlot(7), 0);

  // With this runner, a database with no blocks prints nothing and leaves no block present.
  PassRunner empty;
  empty.env.files["F"] = Database{}.encode();
  EXPECT_EQ(empty.env.files["F"].size(), 15u);
  EXPECT_EQ(empty.loadForeground("F"), 0);
  EXPECT_EQ(empty.output(), "");
  EXPECT_EQ(presentBlocks(empty.table()), (std::vector<int32_t>{}));
}

TEST(Foreground, StringsOfBothFormsAndEveryBlockKeepTheirBytes) {
  // Custom lead bytes and a payload that starts with NUL bytes must both survive the load
  // unchanged.
  const Str a = Str("spell", "\x00\x01\x02" + std::string(10, 'x')).lead(0x11, 0x22);
  const Str b = Str("big", std::string(1989, '\0'));  // long form, 2000 bytes on disk
  PassRunner p;
  // Block IDs 9 and 0 both load, while Block_ID 10 is refused among the failures below.
  p.env.files["F"] = Database{{Block(9, {a, b}), Block(0, {Str("zero")})}}.encode();
  ASSERT_EQ(b.encode().size(), 2000u);
  EXPECT_EQ(p.loadForeground("F"), 0);
  EXPECT_EQ(p.table().slotBytes(9, 0), a.encode());
  EXPECT_EQ(p.table().slotBytes(9, 1), b.encode());
  EXPECT_EQ(p.table().slotBytes(0, 0), Str("zero").encode());
  EXPECT_EQ(p.output(), "");
}

TEST(Foreground, BytesAfterTheEndInformationAreNotRead) {
  PassRunner p;
  // Junk appended after the end information changes nothing, since that part of the file is never
  // read.
  p.env.files["F"] = kExample + "trailing bytes \x01\x02";
  EXPECT_EQ(p.loadForeground("F"), 0);
  EXPECT_EQ(p.table().slotBytes(3, 0), bytes({0x01, 0x0C, 0x00, 0x00, 'a', 'b', 'c', 0x00}));
}

TEST(Foreground, RepeatedBlockIdAppendsAfterTheBlocksStrings) {
  PassRunner p(true);
  // The second block 2 continues after a, b and c, so d lands in slot 3 and the first empty slot
  // becomes 4.
  p.env.files["F"] = Database{{Block(2, {Str("a"), Str("b"), Str("c")}), Block(2, {Str("d")})}}.encode();
  EXPECT_EQ(p.loadForeground("F"), 0);
  EXPECT_EQ(p.table().firstEmptySlot(2), 4);
  EXPECT_EQ(p.table().slotBytes(2, 3), Str("d").encode());
  // The printed index still counts from 0 under each block header.
  EXPECT_NE(p.output().find("Reading Block...OK ID=2 Size=6\nReading String...OK Size=4 [0]\nFile"),
            std::string::npos)
      << p.output();
}

struct FailureCase {
  const char* what;
  std::string file;
  int code;
  std::string info;   // output in info mode
  std::string plain;  // output without
};

// Lets gtest name a failing case by its description instead of dumping its byte strings.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }


class ForegroundFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ForegroundFailure, PrintsItsMessageAndCode) {
  const FailureCase& c = GetParam();
  // Each case runs both with and without info mode, since the outputs differ: the plain one keeps
  // only the final message.
  for (bool info : {true, false}) {
    PassRunner p(info);
    p.env.files["F"] = c.file;
    EXPECT_EQ(p.loadForeground("F"), c.code) << c.what;
    EXPECT_EQ(p.output(), info ? c.info : c.plain) << c.what;
  }
}

// The start every info-mode failure shares once the format byte is accepted.
const std::string kHead = "Reading file F...OK\nDataBase size is ";
const std::string kEnd = endInformation();

// Builds two blocks with ID 4. The first fills 2000 slots and the second adds count more, which
// are appended after them, so any count above 0 overflows the block.
std::string nBlocks(int count) {
  std::vector<Block> blocks;
  std::vector<Str> strings;
  for (int i = 0; i < 2000; ++i) strings.push_back(Str(numbered("s", i)));
  blocks.emplace_back(4, strings);
  std::vector<Str> more;
  for (int i = 0; i < count; ++i) more.push_back(Str("more"));
  blocks.emplace_back(4, more);
  return Database(blocks).encode();
}

// One block holding only "a" is 11 bytes (4 + 2 + 5). A declared size of 12 therefore reads the
// end information as a block, and 11 with a second block present leaves that block to be read as
// end information. Str("a", 1994) gives block Size 2003, so the string encodes to 2003 bytes,
// above the 2000 that "big" takes when it loads.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForegroundFailure,
    ::testing::Values(
        FailureCase{"empty file", "", 3, "Reading file F...error!\nWrong format of file F!\nExit code: 003",
                    "Wrong format of file F!\nExit code: 003"},
        FailureCase{"wrong format byte", "\x02" + Database{}.encode().substr(1), 3,
                    "Reading file F...error!\nWrong format of file F!\nExit code: 003",
                    "Wrong format of file F!\nExit code: 003"},
        FailureCase{"only the format byte", "\x01", 4,
                    kHead + "0 bytes.\nBad end information in file F!\nExit code: 004",
                    "Bad end information in file F!\nExit code: 004"},
        FailureCase{"Block_ID 10", Database{{Block(10, {})}}.encode(), 4,
                    kHead + "5 bytes.\nReading Block...error!\nBlock_ID out of range in file F!\nExit code: 004\n",
                    "Block_ID out of range in file F!\nExit code: 004\n"},
        FailureCase{"bad ID in the third string", Database{{Block(1, {Str("a"), Str("b"), Str("c").id(7)})}}.encode(),
                    4,
                    kHead + "23 bytes.\nReading Block...OK ID=1 Size=18\nReading String...OK Size=4 [0]\n"
                            "Reading String...OK Size=4 [1]\nReading String...error!\n"
                            "String 2 have a bad ID!\nExit code: 004\n",
                    "String 2 have a bad ID!\nExit code: 004\n"},
        FailureCase{"file ends inside a name", Database{{Block(1, {Str("abc", "tail")})}}.encode().substr(0, 16),
                    4,
                    kHead + "17 bytes.\nReading Block...OK ID=1 Size=12\nReading String...OK Size=10 [0]\n"
                            "String 0 has an unterminated name in file F!\nExit code: 004\n",
                    "String 0 has an unterminated name in file F!\nExit code: 004\n"},
        FailureCase{"file ends after a name", Database{{Block(1, {Str("abc", "tail")})}}.encode().substr(0, 20),
                    4,
                    kHead + "17 bytes.\nReading Block...OK ID=1 Size=12\nReading String...OK Size=10 [0]\n"
                            "Bad end information in file F!\nExit code: 004",
                    "Bad end information in file F!\nExit code: 004"},
        FailureCase{"database size one too large: end information read as a block",
                    Database{{Block(1, {Str("a")})}}.size(12).encode(), 4,
                    kHead + "12 bytes.\nReading Block...OK ID=1 Size=6\nReading String...OK Size=4 [0]\n"
                            "Reading Block...OK ID=0 Size=17170688\nReading String...error!\n"
                            "String 0 have a bad ID!\nExit code: 004\n",
                    "String 0 have a bad ID!\nExit code: 004\n"},
        FailureCase{"database size too small: the next block is taken for the end information",
                    Database{{Block(1, {Str("a")}), Block(2, {Str("b")})}}.size(11).encode(), 4,
                    kHead + "11 bytes.\nReading Block...OK ID=1 Size=6\nReading String...OK Size=4 [0]\n"
                            "Bad end information in file F!\nExit code: 004",
                    "Bad end information in file F!\nExit code: 004"},
        FailureCase{"bad end information", Database{}.end(bytes({0, 0, 2, 0x0C, 2, 8, 1, 0, 0, 1})).encode(), 4,
                    kHead + "0 bytes.\nBad end information in file F!\nExit code: 004",
                    "Bad end information in file F!\nExit code: 004"},
        FailureCase{"string longer than a slot",
                    Database{{Block(1, {Str("a", std::string(1994, 'x'))})}}.encode(), 4,
                    kHead + "2008 bytes.\nReading Block...OK ID=1 Size=2003\nReading String...error!\n"
                            "String 0 is too long in file F!\nExit code: 004\n",
                    "String 0 is too long in file F!\nExit code: 004\n"},
        FailureCase{"unterminated name", Database{{Block(1, {Str("abc").unterminated()})}}.encode(), 4,
                    kHead + "12 bytes.\nReading Block...OK ID=1 Size=7\nReading String...OK Size=5 [0]\n"
                            "String 0 has an unterminated name in file F!\nExit code: 004\n",
                    "String 0 has an unterminated name in file F!\nExit code: 004\n"}),
    caseName<FailureCase>);

TEST(Foreground, ShortStringBelowSizeThreeIsRefused) {
  // 01 02 00 00 00: short form, size 1. It takes five bytes and its name,
  // at byte 4, lies past its last byte, byte 2.
  PassRunner p(true);
  // kEnd closes the hand-made database, so the only fault is the string itself.
  p.env.files["F"] = bytes({0x01, 0x15, 0, 0, 0, 0x05, 0x0B, 0, 0, 0, 0x01, 0x02, 0x00, 0x00, 0x00}) + kEnd;
  EXPECT_EQ(p.loadForeground("F"), 4);
  EXPECT_EQ(p.output(), kHead +
                            "10 bytes.\nReading Block...OK ID=5 Size=5\nReading String...OK Size=1 [0]\n"
                            "String 0 has an unterminated name in file F!\nExit code: 004\n");
}

TEST(Foreground, BlockOfMoreThan2000StringsIsRefused) {
  PassRunner p(true);
  p.env.files["F"] = nBlocks(1);
  // The refusal comes on the first string past 2000, after the second block's header has been
  // read.
  EXPECT_EQ(p.loadForeground("F"), 4);
  const std::string out = p.output();
  EXPECT_EQ(out.substr(out.rfind("Reading Block")),
            "Reading Block...OK ID=4 Size=9\nReading String...error!\n"
            "Too many strings in block 4 of file F!\nExit code: 004\n");
  // The 2000 slots filled before the refusal stay in the table.
  EXPECT_EQ(p.table().firstEmptySlot(4), 2000);
}

TEST(Foreground, MissingFileOrDirectory) {
  PassRunner p(true);
  // A missing file gives code 2, and in info mode the opening line ends in "error!".
  EXPECT_EQ(p.loadForeground("nothing"), 2);
  EXPECT_EQ(p.output(), "Reading file nothing...error!\nCan't open file nothing!\nExit code: 002");
}

}  // namespace
}  // namespace tessivar
