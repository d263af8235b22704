// sdbtool run as a process on real files: what goes to standard output and
// what to standard error, exit codes, and the merge written in place of a
// file. Built a second time, it runs sdbtool.exe under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testing/database_builder.h"
#include "tests/process_test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;
namespace fs = std::filesystem;

class SdbtoolProcess : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    const char* set = std::getenv("TESSIVAR_TEST_SDBTOOL");  // where the tests run from a copy
    program = set != nullptr ? set : SDBTOOL_BINARY;
  }
};

TEST_F(SdbtoolProcess, FindingsOnStandardOutputFaultsOnStandardError) {
  writeFile(dir / "a.sdb", Database{{Block(1, {Str("x")})}}.encode());
  writeFile(dir / "bad.sdb", "\x02");
  Outcome check = run({"check", "a.sdb", "bad.sdb"});
  EXPECT_EQ(check.code, 1);
  EXPECT_EQ(check.out, lines("a.sdb: ok, 1 block, 1 string\nbad.sdb: Wrong format of file bad.sdb! (offset 0)\n"));
  EXPECT_EQ(check.err, "");

  Outcome list = run({"list", "bad.sdb"});
  EXPECT_EQ(list.code, 1);
  EXPECT_EQ(list.out, "");
  if (!kWindows) {  // Wine's own notes share standard error there
    EXPECT_EQ(list.err, "sdbtool: bad.sdb: Wrong format of file bad.sdb! (offset 0)\n");
  }

  Outcome usage = run({"merge"});
  EXPECT_EQ(usage.code, 2);
  EXPECT_EQ(usage.out, "");
}

// What the system says of a file that cannot be had is passed on.
TEST_F(SdbtoolProcess, SaysWhyAFileCannotBeOpened) {
  SKIP_ON_WINDOWS("Wine words its reasons its own way");
  std::filesystem::create_directory(dir / "folder.sdb");
  Outcome o = run({"check", "missing.sdb", "folder.sdb"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "sdbtool: missing.sdb: Can't open file missing.sdb! (No such file or directory)\n"
            "sdbtool: folder.sdb: Can't open file folder.sdb! (Is a directory)\n");
}

// Standard output that cannot be written is trouble, not success.
TEST_F(SdbtoolProcess, FailingStandardOutputExitsTwo) {
  SKIP_ON_WINDOWS("no /dev/full");
  writeFile(dir / "a.sdb", Database{{Block(1, {Str("x")})}}.encode());
  Launch full;
  full.stdoutPath = "/dev/full";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "a.sdb"}, {"check", "a.sdb"},
                                               {"diff", "a.sdb", "a.sdb"}, {"--json", "check", "a.sdb"}}) {
    Outcome o = finish(start(args, full));
    EXPECT_EQ(o.code, 2) << args[0];
    EXPECT_EQ(o.err, "sdbtool: Can't write file standard output!\n") << args[0];
  }
}

TEST_F(SdbtoolProcess, MergeReplacesItsOutputAsTessivarDoes) {
  writeFile(dir / "a.sdb", Database{{Block(1, {Str("x", "a")}), Block(2, {Str("y")})}}.encode());
  writeFile(dir / "b.sdb", Database{{Block(1, {Str("x", "b")})}}.encode());
  writeFile(dir / "c.sdb", Database{{Block(3, {Str("z")})}}.encode());
  Outcome o = run({"merge", "-o", "b.sdb", "a.sdb", "b.sdb", "c.sdb"});  // the output is an input
  EXPECT_EQ(o.code, 0) << o.err;
  const std::string merged = Database{{Block(1, {Str("x", "b")}), Block(2, {Str("y")}), Block(3, {Str("z")})}}.encode();
  EXPECT_EQ(readFile(dir / "b.sdb"), merged);
  EXPECT_NE(o.out.find(lines("conflict in block 1 \"x\": b.sdb wins over a.sdb\n")), std::string::npos) << o.out;
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.sdb", "b.sdb", "c.sdb"}));
}

}  // namespace
}  // namespace tessivar
