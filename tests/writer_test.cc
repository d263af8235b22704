/*
 * Tests how PassRunner writes a loaded foreground database to an output held in env.files. The
 * checks cover exact bytes, header sizes, block order, the printed log and what is left when a
 * write fails. Each test loads first and then writes, because writeOutput writes what
 * loadForeground has read.
 */
#include <gtest/gtest.h>

#include "core/passes.h"
#include "testing/database_builder.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// The trailer each written file ends with; its length here is 244 - 234 = 10 bytes.
const std::string kEnd = endInformation();

// Loads fore and writes it to "O".
int32_t loadAndWrite(PassRunner& p, const std::string& fore) {
  // The load is only EXPECTed, so a fixture that does not load is reported while the write's exit
  // code is still returned.
  p.env.files["F"] = fore;
  EXPECT_EQ(p.loadForeground("F"), 0);
  return p.writeOutput("O");
}

TEST(Writer, WorkedExampleBlockThree) {
  const Str five = Str("ab");                          // payload 2 + 3 = 5
  const Str ten = Str("abcdefg");                      // 10
  const Str twoHundred = Str("l", std::string(196, 'z'));  // 200, long form
  PassRunner p(true);
  ASSERT_EQ(loadAndWrite(p, Database{{Block(3, {five, ten, twoHundred})}}.encode()), 0);
  const std::string file = p.env.files["O"];
  // The file is 5 bytes of file header, 5 of block header, 224 of strings and 10 of kEnd, which
  // makes 244. A short-form string takes its Size plus two bytes and the long one its Size plus
  // five: 7 + 12 + 205 = 224. The logged header size, 229, is 224 plus the block header.
  ASSERT_EQ(file.size(), 244u);
  EXPECT_EQ(file.substr(0, 10), bytes({0x01, 0xCB, 0x01, 0x00, 0x00, 0x03, 0xC1, 0x01, 0x00, 0x00}));
  EXPECT_EQ(file.substr(10, 224), five.encode() + ten.encode() + twoHundred.encode());
  EXPECT_EQ(twoHundred.encode().substr(0, 5), bytes({0x01, 0x91, 0x01, 0x00, 0x00}));
  EXPECT_EQ(file.substr(234), kEnd);
  const std::string out = p.output();
  EXPECT_EQ(out.substr(out.find("Creating")),
            "Creating file O...OK\n"
            "Writing file header...OK Header size=229\n"
            "Writing block header...OK BlockSize=224\n"
            "Writing string 0...OK Size=5\n"
            "Writing string 1...OK Size=10\n"
            "Writing string 2...OK Size=200\n"
            "Writing end of file...OK\n"
            "File O closed.\n");
}

// With no block, only the 5-byte file header precedes kEnd. An empty block still gets its own
// 5-byte header, with BlockSize=0.
TEST(Writer, NoBlockAndEmptyBlock) {
  PassRunner none(true);
  ASSERT_EQ(loadAndWrite(none, Database{}.encode()), 0);
  EXPECT_EQ(none.env.files["O"], bytes({0x01, 0x01, 0x00, 0x00, 0x00}) + kEnd);
  EXPECT_NE(none.output().find("OK Header size=0\n"), std::string::npos);

  PassRunner empty(true);
  ASSERT_EQ(loadAndWrite(empty, Database{{Block(4, {})}}.encode()), 0);
  EXPECT_EQ(empty.env.files["O"], bytes({0x01, 0x0B, 0x00, 0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00}) + kEnd);
  EXPECT_NE(empty.output().find("Writing block header...OK BlockSize=0\nWriting end"), std::string::npos);
}

// Block 7 is given first, yet block 2 is written first. Block 7's size is 10 + 9 = 19, for strings
// of Size 8 and 7, and its indexes start again at 0.
TEST(Writer, BlocksComeOutInAscendingOrderAndIndexesRestart) {
  PassRunner p(true);
  ASSERT_EQ(loadAndWrite(p, Database{{Block(7, {Str("seven"), Str("more")}), Block(2, {Str("two")})}}.encode()), 0);
  const std::string sorted = Database{{Block(2, {Str("two")}), Block(7, {Str("seven"), Str("more")})}}.encode();
  EXPECT_EQ(p.env.files["O"], sorted);
  const std::string out = p.output();
  EXPECT_NE(out.find("OK BlockSize=8\nWriting string 0...OK Size=6\nWriting block header...OK BlockSize=19\n"
                     "Writing string 0...OK Size=8\nWriting string 1...OK Size=7\n"),
            std::string::npos)
      << out;
}

TEST(Writer, SizesCountTheBytesOfOddlySizedStrings) {
  // An odd short-form size byte and an even long-form value are accepted on
  // reading; the headers written must still match the bytes behind them.
  const Str oddShort = Str("abc").sizeField(bytes({0x0D}));  // size 6, 8 bytes
  const Str evenLong = Str("l", std::string(196, 'z')).sizeField(longField(400));  // size 200, 205 bytes
  const std::string fore = Database{{Block(3, {oddShort, evenLong})}}.encode();
  PassRunner p;
  ASSERT_EQ(loadAndWrite(p, fore), 0);
  EXPECT_EQ(p.env.files["O"], fore);  // byte for byte, headers included
}

TEST(Writer, FullTableRoundTrips) {
  std::vector<Block> blocks;
  for (int b = 0; b < 10; ++b) {
    std::vector<Str> strings;
    for (int i = 0; i < 2000; ++i) strings.push_back(Str(numbered(numbered("", b) + ":", i)));
    blocks.emplace_back(b, strings);
  }
  const std::string fore = Database(blocks).encode();
  PassRunner p;
  ASSERT_EQ(loadAndWrite(p, fore), 0);
  EXPECT_EQ(p.env.files["O"], fore);
}

TEST(Writer, CannotCreate) {
  PassRunner p(true);
  EXPECT_EQ(p.writeOutput(""), 5);
  EXPECT_EQ(p.output(), "Creating file ...error!\nCan't create file !\nExit code: 005\n");
}

// With a write limit of 0, the failure first shows at the end-of-file step. With a failing commit,
// every step prints OK. In both cases nothing is left under O.
TEST(Writer, WriteErrorsAreReportedAndNothingIsPutInPlace) {
  const std::string fore = Database{{Block(1, {Str("a", std::string(1900, 'x'))})}}.encode();
  struct Case {
    std::size_t writeLimit;
    bool failCommit;
    std::string tail;
  };
  const Case cases[] = {
      {0, false, "Writing end of file...error!\nCan't write file O!\nExit code: 005\n"},
      {SIZE_MAX, true, "Writing end of file...OK\nCan't write file O!\nExit code: 005\n"},
  };
  for (const Case& c : cases) {
    PassRunner p(true);
    p.env.writeLimit = c.writeLimit;
    p.env.failCommit = c.failCommit;
    EXPECT_EQ(loadAndWrite(p, fore), 5);
    const std::string out = p.output();
    EXPECT_EQ(out.substr(out.rfind("Writing end")), c.tail);
    EXPECT_EQ(p.env.files.count("O"), 0u);
  }
}

TEST(Writer, WriteErrorInTheMiddleEndsTheRun) {
  std::vector<Str> strings;
  for (int i = 0; i < 300; ++i) strings.push_back(Str(numbered("s", i), std::string(1900, 'x')));
  PassRunner p(true);
  // Each string has Size 1907 and takes 1912 bytes, so a block is about 574 000 bytes: one block
  // fits under the limit, two do not.
  p.env.writeLimit = 700 * 1000;  // the first block fits, the second does not
  EXPECT_EQ(loadAndWrite(p, Database{{Block(0, strings), Block(1, strings)}}.encode()), 5);
  const std::string out = p.output();
  const std::string secondBlock = out.substr(out.rfind("Writing block header"));
  EXPECT_EQ(secondBlock.substr(secondBlock.rfind("Writing string")),
            "Writing string 299...OK Size=1907\nCan't write file O!\nExit code: 005\n");
  // Two block headers must appear, so the failure comes in the second block, after all of its
  // strings were logged as OK.
  EXPECT_NE(out.find("Writing block header"), out.rfind("Writing block header"));
  EXPECT_EQ(p.env.files.count("O"), 0u);
}

}  // namespace
}  // namespace tessivar
