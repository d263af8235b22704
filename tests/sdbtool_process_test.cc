// sdbtool run as a process on real files: what goes to standard output and
// what to standard error, exit codes, and the merge written in place of a
// file. Built a second time, it runs sdbtool.exe under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/format.h"
#include "testing/database_builder.h"
#include "tests/process_test_support.h"

#ifndef RUN_MEASURED
#define RUN_MEASURED ""  // the Wine build skips the tests that use it
#endif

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

// A file is the one the system says, however its path is spelled: through
// ./ and a folder, or a link to it.
TEST_F(SdbtoolProcess, TheSameFileIsKnownWhateverItsPath) {
  writeFile(dir / "a.sdb", Database{{Block(1, {Str("x", "a")})}}.encode());
  writeFile(dir / "b.sdb", Database{{Block(1, {Str("x", "b")})}}.encode());
  fs::create_directory(dir / "mods");
  // Under Wine, standard error holds Wine's own notes too: the lines must be
  // there, and nothing else of sdbtool's.
  auto warned = [](const Outcome& o, const std::string& expected) {
    if (!kWindows) return o.err == expected;
    const std::size_t at = o.wineNotes.find(lines(expected));
    return at != std::string::npos && o.wineNotes.find("sdbtool: ") == at &&
           o.wineNotes.find("sdbtool: ", at + lines(expected).size()) == std::string::npos;
  };
  const std::string a = kWindows ? "mods\\..\\a.sdb" : "mods/../a.sdb";
  Outcome twice = run({"merge", "-o", "out.sdb", "a.sdb", "b.sdb", a});
  EXPECT_EQ(twice.code, 0);
  EXPECT_TRUE(warned(twice, "sdbtool: warning: " + a + " is a.sdb again in the load order\n")) << twice.err << twice.wineNotes;
  Outcome output = run({"merge", "-o", "./a.sdb", "a.sdb", "b.sdb"});
  EXPECT_TRUE(warned(output, "sdbtool: warning: the output ./a.sdb is also an input (a.sdb); it is replaced once "
                             "the merge is complete\n"))
      << output.err << output.wineNotes;
  // A dry run replaces nothing, and says nothing of it.
  const Outcome dry = run({"merge", "--dry-run", "-o", "b.sdb", "a.sdb", "b.sdb"});
  EXPECT_EQ((dry.err + dry.wineNotes).find("sdbtool"), std::string::npos);
  if (!kWindows) {  // links need a privilege there
    fs::create_symlink("b.sdb", dir / "link.sdb");
    EXPECT_EQ(run({"merge", "-o", "link.sdb", "a.sdb", "b.sdb"}).err,
              "sdbtool: warning: the output link.sdb is also an input (b.sdb); it is replaced once the merge is "
              "complete\n");
  }
}

// Merging a load order keeps no copy of the strings it drops: memory stays
// near what one two-file merge of the same files takes, however many files.
TEST_F(SdbtoolProcess, LoadOrderMemoryStaysNearOneMerge) {
  SKIP_ON_WINDOWS("the peak is measured on Linux");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory hides the tool's";
#endif
  std::vector<std::string> order;
  for (int i = 0; i < 10; ++i) {
    std::vector<Block> blocks;
    for (int b = 0; b < kBlockCount; ++b) {
      std::vector<Str> strings;
      for (int s = 0; s < 400; ++s) strings.push_back(Str(numbered("s", s), std::string(1900, static_cast<char>('a' + i))));
      blocks.emplace_back(b, strings);
    }
    order.push_back(numbered("db", i) + ".sdb");
    writeFile(dir / order.back(), Database{blocks}.encode());
  }
  // The tool's peak memory, measured from a small process: a child forked
  // from this test would count the test's own memory in.
  auto peakKiB = [&](const std::string& tool, std::vector<std::string> args) {
    args.insert(args.begin(), {(dir / ".measured").string(), tool});
    const std::string self = program;
    const char* measured = std::getenv("TESSIVAR_TEST_RUN_MEASURED");  // where the tests run from a copy
    program = measured != nullptr ? measured : RUN_MEASURED;
    const Outcome o = run(args);
    program = self;
    long seconds = 0, peak = 0, status = -1;
    std::sscanf(o.out.c_str(), "%ld.%*d %ld %ld", &seconds, &peak, &status);
    EXPECT_EQ(status, 0) << tool << o.out << o.err;
    return peak;
  };
  std::vector<std::string> args = {"merge", "-o", "out.sdb"};
  args.insert(args.end(), order.begin(), order.end());
  const long merged = peakKiB(program, args);
  const char* set = std::getenv("TESSIVAR_TEST_BINARY");
  const long pair = peakKiB(set != nullptr ? set : TESSIVAR_BINARY, {order[8], order[9], "pair.sdb"});
  EXPECT_EQ(readFile(dir / "out.sdb"), readFile(dir / "pair.sdb"));
  // Every dropped version kept would add 7.6 MB a file, and the merge so far
  // kept whole beside the next file 7.6 MB.
  EXPECT_LT(merged, pair * 5 / 4) << merged << " KiB against " << pair;
}

// A mod list on real folders: databases found below them in any letter
// case, merged or copied below the output folder, and nothing put in place
// when one fails.
TEST_F(SdbtoolProcess, MergesModFoldersIntoAFolderAllOrNothing) {
  const std::string a = Database{{Block(0, {Str("Fire", "a"), Str("Ice")})}}.encode();
  const std::string b = Database{{Block(0, {Str("Fire", "b")})}}.encode();
  fs::create_directories(dir / "A" / "Data");
  fs::create_directories(dir / "B" / "data");
  writeFile(dir / "A" / "Data" / "Spells.sdb", a);
  writeFile(dir / "B" / "data" / "SPELLS.SDB", b);
  writeFile(dir / "B" / "items.sdb", a);
  writeFile(dir / "pair-a.sdb", a);
  writeFile(dir / "pair-b.sdb", b);
  ASSERT_EQ(run({"merge", "-o", "pair.sdb", "pair-a.sdb", "pair-b.sdb"}).code, 0);
  Outcome merged = run({"merge", "-o", "out", "A", "B"});
  EXPECT_EQ(merged.code, 0);
  EXPECT_EQ(readFile(dir / "out" / "Data" / "Spells.sdb"), readFile(dir / "pair.sdb"));
  EXPECT_EQ(readFile(dir / "out" / "items.sdb"), a);
  // A broken database: the folder keeps what it held, and no file is left beside it.
  writeFile(dir / "B" / "items.sdb", "\x02");
  writeFile(dir / "A" / "Data" / "Spells.sdb", b);
  EXPECT_EQ(run({"merge", "-o", "out", "A", "B"}).code, 1);
  EXPECT_EQ(readFile(dir / "out" / "Data" / "Spells.sdb"), readFile(dir / "pair.sdb"));
  EXPECT_EQ(readFile(dir / "out" / "items.sdb"), a);
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Data", "Spells.sdb", "items.sdb"}));
}

// What the system says of a file that cannot be had is passed on.
TEST_F(SdbtoolProcess, SaysWhyAFileCannotBeOpened) {
  SKIP_ON_WINDOWS("Wine words its reasons its own way");
  std::filesystem::create_directory(dir / "folder.sdb");
  Outcome o = run({"check", "missing.sdb", "folder.sdb"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err,
            "sdbtool: folder.sdb: no database (a file named *.sdb) below this folder\n"
            "sdbtool: missing.sdb: Can't open file missing.sdb! (No such file or directory)\n");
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
  EXPECT_NE(o.out.find(lines("conflict in block 1 \"x\": b.sdb wins over a.sdb (1 byte differs)\n")), std::string::npos) << o.out;
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.sdb", "b.sdb", "c.sdb"}));
}

}  // namespace
}  // namespace tessivar
