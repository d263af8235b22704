/*
 * Tests merging a background database into a loaded foreground. They check which strings are added
 * or skipped, where they land in the table, the info-mode trace, and exit code 4 with its message
 * for each refused file. Each test builds both files with the database builder, stores them as F
 * and B, loads F and merges B.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/passes.h"
#include "testing/database_builder.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// Loads fore, then merges back; returns the merge's code.
int32_t merge(PassRunner& p, const std::string& fore, const std::string& back) {
  p.env.files["F"] = fore;
  p.env.files["B"] = back;
  // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function returning
  // a value.
  EXPECT_EQ(p.loadForeground("F"), 0);
  return p.mergeBackground("B");
}

TEST(Background, ExampleIsAddedToAnAbsentBlock) {
  PassRunner p(true);
  ASSERT_EQ(merge(p, Database{{Block(1, {Str("x")})}}.encode(), Database{{Block(3, {Str("abc")})}}.encode()), 0);
  const std::string out = p.output();
  // The trace gives payload sizes. The 2 lead bytes, "abc" and its 0x00 make 6; with its ID and
  // short size byte the string is 8, the block's size. Adding the block's ID and 4-byte field
  // gives the database's 13.
  EXPECT_EQ(out.substr(out.find("Reading file B")),
            "Reading file B...OK\n"
            "DataBase size is 13 bytes.\n"
            "Reading Block...OK ID=3 Size=8\n"
            "Reading String...OK Size=6 [0] [added(\"abc\")]\n"
            "File B closed.\n");
  EXPECT_EQ(p.table().slotBytes(3, 0), bytes({0x01, 0x0C, 0x00, 0x00, 'a', 'b', 'c', 0x00}));
  EXPECT_TRUE(p.table().isPresent(3));
}

TEST(Background, ForegroundWinsAndFirstBackgroundNameWins) {
  const Str foreFire = Str("fire", "fore");
  // Its payload of 2 + 3 + 1 + 157 = 163 bytes is over 127, so its size is written in the
  // four-byte form.
  const Str backIce = Str("ice", std::string("\0\0back\0", 7) + std::string(150, 'i'));  // long form
  PassRunner p(true);
  ASSERT_EQ(merge(p, Database{{Block(2, {foreFire}), Block(5, {Str("ice")})}}.encode(),
                  Database{{Block(2, {Str("fire", "back"), backIce, Str("ice", "second"), Str("", "anon")}),
                            Block(2, {Str("Fire")})}}
                      .encode()),
            0);
  const std::string out = p.output();
  // "ice" is added although the foreground holds it in block 5, because names are compared within
  // a block. The second "ice" loses to the first, the empty name is skipped, and "Fire" differs
  // from "fire" by case. The second block with ID 2 adds to the same block.
  EXPECT_EQ(out.substr(out.find("Reading file B")),
            "Reading file B...OK\n"
            "DataBase size is 223 bytes.\n"
            "Reading Block...OK ID=2 Size=204\n"
            "Reading String...OK Size=11 [0] [skipped(\"fire\")]\n"
            "Reading String...OK Size=163 [1] [added(\"ice\")]\n"
            "Reading String...OK Size=12 [2] [skipped(\"ice\")]\n"
            "Reading String...OK Size=7 [3] [skipped(\"\")]\n"
            "Reading Block...OK ID=2 Size=9\n"
            "Reading String...OK Size=7 [0] [added(\"Fire\")]\n"
            "File B closed.\n");
  EXPECT_EQ(p.table().firstEmptySlot(2), 3);
  EXPECT_EQ(p.table().slotBytes(2, 0), foreFire.encode());
  // Added strings are stored as they were read, long form included.
  EXPECT_EQ(p.table().slotBytes(2, 1), backIce.encode());
  EXPECT_EQ(p.table().slotBytes(2, 2), Str("Fire").encode());
  EXPECT_EQ(p.table().firstEmptySlot(5), 1);
}

TEST(Background, BlocksWithNothingAddedStayAbsent) {
  PassRunner p;
  ASSERT_EQ(merge(p, Database{{Block(1, {Str("a")})}}.encode(),
                  Database{{Block(4, {}), Block(6, {Str("", "x")}), Block(1, {Str("a")})}}.encode()),
            0);
  // Empty blocks, and blocks whose strings are all skipped, do not become present. Without info
  // mode nothing is printed.
  EXPECT_EQ(presentBlocks(p.table()), (std::vector<int32_t>{1}));
  EXPECT_EQ(p.output(), "");
}

TEST(Background, SameFileAsForegroundAddsNothing) {
  const std::string db = Database{{Block(0, {Str("a"), Str("b", std::string(500, 'b'))}), Block(9, {Str("c")})}}
                             .encode();
  PassRunner p;
  ASSERT_EQ(merge(p, db, db), 0);
  EXPECT_EQ(p.table().firstEmptySlot(0), 2);
  EXPECT_EQ(p.table().firstEmptySlot(9), 1);
}

struct FailureCase {
  const char* what;
  std::string back;
  std::string tail;  // info-mode output after "Reading file B...", then the plain output
  std::string plain;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.what; }


class BackgroundFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(BackgroundFailure, PrintsItsMessageAndExitsWithFour) {
  const FailureCase& c = GetParam();
  const std::string fore = Database{{Block(1, {Str("held")})}}.encode();
  for (bool info : {true, false}) {
    PassRunner p(info);
    EXPECT_EQ(merge(p, fore, c.back), 4) << c.what;
    const std::string out = p.output();
    // 17 is the length of "Reading file B...", so info-mode text is compared from just after it.
    EXPECT_EQ(info ? out.substr(out.find("Reading file B...") + 17) : out, info ? c.tail : c.plain) << c.what;
  }
}

// Copied during static initialisation; endInformation builds its bytes on first call, so they
// exist by then.
const std::string kEnd = endInformation();

// In "too long", the payload is 2 + 4 + 1 + 1991 = 1998 bytes, 2003 with its head, and the string
// is refused even though "held" would be skipped. In "short form of size 2", the byte 0x04 gives a
// 2-byte string holding only the lead bytes, so the 0x00 after it lies outside and the name is
// unterminated. "file ends inside a name" keeps 17 bytes, ending just after "abc".
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundFailure,
    ::testing::Values(
        FailureCase{"Block_ID 10", Database{{Block(10, {})}}.encode(),
                    "OK\nDataBase size is 5 bytes.\nReading Block...error!\n"
                    "Block_ID out of range in file B!\nExit code: 004\n",
                    "Block_ID out of range in file B!\nExit code: 004\n"},
        FailureCase{"bad string ID", Database{{Block(1, {Str("a").id(0)})}}.encode(),
                    "OK\nDataBase size is 11 bytes.\nReading Block...OK ID=1 Size=6\nReading String...error!\n"
                    "String 0 have a bad ID!\nExit code: 004\n",
                    "String 0 have a bad ID!\nExit code: 004\n"},
        FailureCase{"too long, even if it would be skipped",
                    Database{{Block(1, {Str("held", std::string(1991, 'x'))})}}.encode(),
                    "OK\nDataBase size is 2008 bytes.\nReading Block...OK ID=1 Size=2003\nReading String...error!\n"
                    "String 0 is too long in file B!\nExit code: 004\n",
                    "String 0 is too long in file B!\nExit code: 004\n"},
        FailureCase{"name runs past the string",
                    Database{{Block(1, {Str("abc").unterminated(), Str("d")})}}.encode(),
                    "OK\nDataBase size is 18 bytes.\nReading Block...OK ID=1 Size=13\n"
                    "Reading String...OK Size=5 [0] error!\n"
                    "String 0 has an unterminated name in file B!\nExit code: 004\n",
                    "String 0 has an unterminated name in file B!\nExit code: 004\n"},
        FailureCase{"file ends inside a name", Database{{Block(1, {Str("abcdef")})}}.encode().substr(0, 17),
                    "OK\nDataBase size is 16 bytes.\nReading Block...OK ID=1 Size=11\n"
                    "Reading String...OK Size=9 [0] error!\n"
                    "String 0 has an unterminated name in file B!\nExit code: 004\n",
                    "String 0 has an unterminated name in file B!\nExit code: 004\n"},
        FailureCase{"short form of size 2", bytes({0x01, 0x15, 0, 0, 0, 0x01, 0x0B, 0, 0, 0, 0x01, 0x04, 0, 0, 0}) + kEnd,
                    "OK\nDataBase size is 10 bytes.\nReading Block...OK ID=1 Size=5\n"
                    "Reading String...OK Size=2 [0] error!\n"
                    "String 0 has an unterminated name in file B!\nExit code: 004\n",
                    "String 0 has an unterminated name in file B!\nExit code: 004\n"},
        FailureCase{"end information", Database{}.end(kEnd.substr(0, 9)).encode(),
                    "OK\nDataBase size is 0 bytes.\nBad end information in file B!\nExit code: 004",
                    "Bad end information in file B!\nExit code: 004"}),
    caseName<FailureCase>);

TEST(Background, FullBlockRefusesOnlyStringsThatWouldBeAdded) {
  std::vector<Str> fore;
  for (int i = 0; i < 2000; ++i) fore.push_back(Str(numbered("s", i)));
  PassRunner p(true);
  EXPECT_EQ(merge(p, Database{{Block(1, fore)}}.encode(),
                  Database{{Block(1, {Str("s5"), Str(""), Str("new")})}}.encode()),
            4);
  const std::string out = p.output();
  EXPECT_EQ(out.substr(out.find("Reading file B")),
            "Reading file B...OK\nDataBase size is 25 bytes.\nReading Block...OK ID=1 Size=20\n"
            "Reading String...OK Size=5 [0] [skipped(\"s5\")]\n"
            "Reading String...OK Size=3 [1] [skipped(\"\")]\n"
            "Reading String...OK Size=6 [2] error!\n"
            "Too many strings in block 1 of file B!\nExit code: 004\n");
}

// A string for a full block that is skipped is read outside the table: the
// next block's strings start right where the full block's region ends.
TEST(Background, SkippedStringOfAFullBlockLeavesTheNextBlockAlone) {
  // 2000 strings of 2000 bytes each: 5 bytes of head, 2 lead bytes, the name
  // and its 0x00, the tail.
  auto string = [](const std::string& name, char fill) { return Str(name, std::string(1992 - name.size(), fill)); };
  std::vector<Str> full;
  for (int i = 0; i < kSlotsPerBlock; ++i) full.push_back(string(numbered("s", i), 'x'));
  // Each payload is 2 + name + 1 + (1992 - name) = 1995 bytes, and 2000 with its ID and four-byte
  // size field.
  ASSERT_EQ(full[0].encode().size(), 2000u);
  const Str next("next", "block five");
  PassRunner p;
  ASSERT_EQ(merge(p, Database{{Block(4, full), Block(5, {next})}}.encode(),
                  Database{{Block(4, {string("s7", 'y')})}}.encode()),
            0);
  // The skipped "s7" must neither land in block 5's first slot nor replace slot 7 of block 4,
  // which keeps the foreground's 'x' fill.
  EXPECT_EQ(p.table().slotBytes(5, 0), next.encode());
  EXPECT_EQ(p.table().slotBytes(4, 7), full[7].encode());
}

}  // namespace
}  // namespace tessivar
