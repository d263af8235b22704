/*
 * Drives the tool's command line in memory. runInMemory takes a FaultyEnv or MemoryEnv of named
 * byte strings and an argument list, returns the exit code and everything printed, and leaves the
 * written files in the env for checking. In these runs the foreground is read first and kept
 * whole. The background is read next, and its strings are added except one whose name the
 * foreground already holds, as "shared" here. Only then is the output created. Failures must leave
 * no output file, and neither the read size nor the place an input breaks may change what is
 * printed or written.
 */
#include "tessivar/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/database_builder.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// The exact text printed, with exit code 1, whenever fewer than three arguments are given; it is
// compared byte for byte, so any change to the wording must be made here too.
const std::string kUsage =
    "Wrong parameters!\n\nTessivar by `'!ZAX!'`\nVersion 2.0\n"
    "Using: Tessivar2.exe InputBackDB InputForeDB OutputDB -info\nParameters:\n"
    "  InputBackDB - \"Background\" DataBase;\n  InputForeDB - \"Foreground\" DataBase;\n"
    "  OutputDB - \"New\" DataBase;\n  -info - Enter \"-info\" for additional debug information.\n"
    "Example: Tessivar2.exe Pelbrook\\spells.sdb Dunmarsh\\spells.sdb NEW\\spells.sdb\n\n";

TEST(Driver, FewerThanThreeArgumentsPrintUsage) {
  // A switch in place of an input still counts as an argument, so {"-info", "F"} is two arguments
  // and gets the usage text; the empty files map afterwards shows nothing was created.
  const std::vector<std::vector<std::string>> cases = {{}, {"B"}, {"B", "F"}, {"-info", "F"}};
  for (const auto& args : cases) {
    FaultyEnv env;
    RunResult r = runInMemory(env, args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_TRUE(env.files.empty());
  }
}

TEST(Driver, PathsAreTrimmedButKeepInnerBlanks) {
  // Blanks, tabs, CR and LF are cut from both ends only; the space inside the folder name stays.
  EXPECT_EQ(trimPath(" \t C:\\My Mods\\spells.sdb \r\n"), "C:\\My Mods\\spells.sdb");
  // Vertical tab and form feed count as blanks too, so a path made only of them trims to empty.
  EXPECT_EQ(trimPath("\x0B\x0C"), "");
  // Bytes above 0x7F are not taken for blanks.
  EXPECT_EQ(trimPath("\xE9t\xE9"), "\xE9t\xE9");
  // There is no length limit: a 300-byte path comes back whole.
  EXPECT_EQ(trimPath(std::string(300, 'p')), std::string(300, 'p'));
}

TEST(Driver, InfoSwitchIsTheFirstWordOfTheFourthArgument) {
  struct Case {
    std::string arg;
    bool on;
  };
  // The switch is matched as a whole word, case-sensitively, after leading blanks: "-info more"
  // turns it on, while "-INFO", "x-info" and "-infox" do not.
  const Case cases[] = {{"-info", true},  {"-info more", true}, {"  -info", true}, {"-INFO", false},
                        {"x-info", false}, {"-infox", false},    {"", false},       {"info", false}};
  for (const Case& c : cases) EXPECT_EQ(isInfoSwitch(c.arg), c.on) << c.arg;
}

class DriverRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The background's name holds a space so runs can show trimming that keeps inner blanks; its
    // "shared" string has the same name as the foreground's, which is what gets it skipped in the
    // merge.
    env.files["back db"] = Database{{Block(1, {Str("b"), Str("shared", "back")})}}.encode();
    env.files["fore"] = Database{{Block(1, {Str("shared", "fore")})}}.encode();
  }
  FaultyEnv env;
};

TEST_F(DriverRun, SuccessfulRunPrintsDoneAndWritesTheMerge) {
  // The blanks around " back db " are trimmed before the file is looked up. The result holds the
  // foreground's "shared" first, then the background's "b"; the background's own "shared" is
  // dropped.
  RunResult r = runInMemory(env, {" back db ", "fore", "out"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Done. :)\n");
  EXPECT_EQ(env.files["out"], Database{{Block(1, {Str("shared", "fore"), Str("b")})}}.encode());
}

TEST_F(DriverRun, InfoModeShowsEveryPassInOrder) {
  // Arguments after the fourth are ignored. The sizes follow from the printed lines: a string
  // takes two bytes more than its Size inside a block, and a block five more than its own. So
  // fore's 13-byte string gives Size=15 and a 20-byte database, and the output's strings of 13 and
  // 4 give 15+6=21 and a 26-byte header. Both inputs are closed before the output is created.
  RunResult r = runInMemory(env, {"back db", "fore", "out", "-info", "ignored"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Reading file fore...OK\nDataBase size is 20 bytes.\nReading Block...OK ID=1 Size=15\n"
            "Reading String...OK Size=13 [0]\nFile fore closed.\n"
            "Reading file back db...OK\nDataBase size is 26 bytes.\nReading Block...OK ID=1 Size=21\n"
            "Reading String...OK Size=4 [0] [added(\"b\")]\n"
            "Reading String...OK Size=13 [1] [skipped(\"shared\")]\nFile back db closed.\n"
            "Creating file out...OK\nWriting file header...OK Header size=26\n"
            "Writing block header...OK BlockSize=21\nWriting string 0...OK Size=13\n"
            "Writing string 1...OK Size=4\nWriting end of file...OK\nFile out closed.\nDone. :)\n");
}

TEST_F(DriverRun, ThirdArgumentInfoIsTheOutputPath) {
  // With only three arguments "-info" is the output path, not the switch, so no progress is
  // printed and a file of that name is written.
  RunResult r = runInMemory(env, {"back db", "fore", "-info"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Done. :)\n");
  EXPECT_EQ(env.files.count("-info"), 1u);
}

TEST_F(DriverRun, OutputMayReplaceAnInput) {
  // The output names the foreground itself. This works because both inputs are read and closed
  // before the output is created, and the file ends up holding the merge.
  RunResult r = runInMemory(env, {"back db", "fore", "fore"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(env.files["fore"], Database{{Block(1, {Str("shared", "fore"), Str("b")})}}.encode());
}

TEST_F(DriverRun, FailuresStopTheRunAndCreateNothing) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  // A missing foreground and a missing background give the same code 2 text. A blank input or
  // output path is trimmed to empty and printed as such, and an output that cannot be created
  // gives code 5. In info mode the foreground is read completely before the missing background is
  // reported.
  const Case cases[] = {
      {{"back db", "missing", "out"}, 2, "Can't open file missing!\nExit code: 002"},
      {{"missing", "fore", "out"}, 2, "Can't open file missing!\nExit code: 002"},
      {{"back db", "  ", "out"}, 2, "Can't open file !\nExit code: 002"},
      {{"back db", "fore", " \t"}, 5, "Can't create file !\nExit code: 005\n"},
      {{"missing", "fore", "out", "-info"}, 2,
       "Reading file fore...OK\nDataBase size is 20 bytes.\nReading Block...OK ID=1 Size=15\n"
       "Reading String...OK Size=13 [0]\nFile fore closed.\n"
       "Reading file missing...error!\nCan't open file missing!\nExit code: 002"},
  };
  for (const Case& c : cases) {
    // Each case works on a copy of the fixture, so no case sees another's files; a count of 2
    // afterwards means no output was created.
    FaultyEnv files = env;
    RunResult r = runInMemory(files, c.args);
    EXPECT_EQ(r.code, c.code) << c.out;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(files.files.size(), 2u);
  }
}

// A source that fails part way: what it could not give is the failure, not
// what the missing bytes would look like, and an open progress line is
// closed first.
// Strings that lie whole in the reader's chunk are taken from it in place;
// the others are read byte by byte. Both ways give the same run, whatever
// the files hold: both string forms, a name across the chunks, a nameless
// string, a block met twice, a broken file.
TEST(DriverPieces, EveryReadSizeGivesTheSameRun) {
  // The background holds a 300-byte payload, a nameless string, a 40-letter name and block 2
  // twice. The foreground shares the name "shared" with it and adds a 150-byte payload, so both
  // added and skipped strings appear in the progress.
  const std::string back = Database{{Block(2, {Str("a"), Str("long", std::string(300, 'x')), Str("shared", "b")}),
                                     Block(5, {Str("", "nameless"), Str(std::string(40, 'n'))}),
                                     Block(2, {Str("again")})}}.encode();
  const std::string fore = Database{{Block(2, {Str("shared", "f"), Str("c", std::string(150, 'y'))})}}.encode();
  struct Case {
    const char* what;
    std::string background;
  };
  // The second case cuts the background after 40 bytes, and the third replaces its byte 10; both
  // fail part way and must fail identically at every read size.
  const Case cases[] = {
      {"whole files", back},
      {"a background cut inside its long string", back.substr(0, 40)},
      {"a background with a bad string ID", back.substr(0, 10) + "\x07" + back.substr(11)},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<RunResult, std::string>> runs;
    // There are 81 runs per case, one per readPiece value from 0 to 80, each with a fresh env so
    // no output carries over.
    for (std::size_t piece = 0; piece <= 80; ++piece) {
      FaultyEnv env;
      env.files["back"] = c.background;
      env.files["fore"] = fore;
      env.readPiece = piece;
      RunResult r = runInMemory(env, {"back", "fore", "out", "-info"});
      // A run that writes no output is recorded as "(none)", so failing runs are compared as well.
      runs.emplace_back(r, env.files.count("out") ? env.files["out"] : "(none)");
    }
    for (std::size_t i = 1; i < runs.size(); ++i) {
      // Every run is compared with the first, so any read size that changes the code, the progress
      // or the bytes written fails here, labelled with its case and run index.
      EXPECT_EQ(runs[i].first.code, runs[0].first.code) << c.what << ", run " << i;
      EXPECT_EQ(runs[i].first.out, runs[0].first.out) << c.what << ", run " << i;
      EXPECT_EQ(runs[i].second, runs[0].second) << c.what << ", run " << i;
    }
  }
}

TEST_F(DriverRun, InputThatFailsPartWay) {
  struct Case {
    const char* what;
    FaultyEnv::InputFault fault;
    int code;
    std::string tail;  // the output from the background's "DataBase size" line on
  };
  // The fault sits ten bytes short of the background's end; the expected output shows both of its
  // strings read before the failure.
  const std::size_t beforeEnd = env.files["back db"].size() - 10;
  // A read error gives code 2 and "Can't read file". A memory failure gives code 4 and "Not enough
  // memory!", either at offset 12 inside a string or at offset 0, where the opening line already
  // ends in error.
  const Case cases[] = {
      {"read error before the end information", {beforeEnd}, 2,
       "File fore closed.\nReading file back db...OK\nDataBase size is 26 bytes.\n"
       "Reading Block...OK ID=1 Size=21\nReading String...OK Size=4 [0] [added(\"b\")]\n"
       "Reading String...OK Size=13 [1] [skipped(\"shared\")]\nCan't read file back db!\nExit code: 002"},
      {"no memory inside a string", {12, true}, 4,
       "File fore closed.\nReading file back db...OK\nDataBase size is 26 bytes.\n"
       "Reading Block...OK ID=1 Size=21\nReading String...error!\nNot enough memory!\n"},
      {"no memory for the file", {0, true}, 4,
       "File fore closed.\nReading file back db...error!\nNot enough memory!\n"},
  };
  for (const Case& c : cases) {
    FaultyEnv files = env;
    files.inputFaults["back db"] = c.fault;
    RunResult r = runInMemory(files, {"back db", "fore", "out", "-info"});
    EXPECT_EQ(r.code, c.code) << c.what;
    // Only the output from the foreground's close onward is compared, since the foreground reads
    // the same in every case.
    EXPECT_EQ(r.out.substr(r.out.find("File fore closed.")), c.tail) << c.what;
    EXPECT_EQ(files.files.count("out"), 0u) << c.what;
  }
}

// Every kept string reaches the output byte for byte, at every string
// length from none to past the longest copy made without a call, with names
// around every word and vector width, in both places a file can take: the
// output is the input file itself.
TEST(Bytes, EveryLengthGoesThroughAsItIs) {
  std::vector<Block> blocks;
  std::vector<Str> strings;
  int n = 0;
  auto add = [&](Str s) {
    strings.push_back(std::move(s));
    // Strings are grouped 200 to a block; the last, partly filled group is added after the loops.
    if (strings.size() == 200) {
      blocks.emplace_back(static_cast<int32_t>(blocks.size()), strings);
      strings.clear();
    }
  };
  // Payloads of every size from the smallest a named string has to 300
  // bytes, each name unique (its number in letters), its length stepping
  // through 1 to 40.
  auto letters = [](int number, std::size_t width) {
    std::string name(width, 'a');
    // Writes the number in base 26 from the rightmost letter leftward, padded with "a":
    // letters(27, 2) gives "bb", and letters(0, 1) gives "a".
    for (std::size_t i = width; i-- > 0; number /= 26) name[i] = static_cast<char>('a' + number % 26);
    return name;
  };
  // Each payload counts 3 bytes besides the name and filler. At payload 4, n is 0, the name is "a"
  // and there is no filler. The name width cycles from 1 to 40 but never exceeds payload-3.
  for (std::size_t payload = 4; payload <= 300; ++payload, ++n) {
    const std::string name = letters(n, std::min<std::size_t>(payload - 3, 1 + static_cast<std::size_t>(n) % 40));
    // The filler byte is n itself, so over n from 0 to 296 the filler runs through every byte
    // value.
    add(Str(name, std::string(payload - 3 - name.size(), static_cast<char>(n))).lead(static_cast<uint8_t>(n), 7));
  }
  // Two larger payloads with 8-letter names. 1995 equals 3 + 3 + 1989, the payload of the
  // foreground tests' "big" string, which encodes to 2000 bytes and loads.
  for (int payload : {1000, 1995}) add(Str(letters(payload, 8), std::string(static_cast<std::size_t>(payload) - 3 - 8, 'b')));
  // The loop's 297 strings plus these two make 299: block 0 takes 200 and block 1 the remaining
  // 99.
  if (!strings.empty()) blocks.emplace_back(static_cast<int32_t>(blocks.size()), strings);
  MemoryEnv env;
  env.files["db"] = Database(blocks).encode();
  env.files["empty"] = Database{}.encode();
  // db runs once as foreground and once as background against the empty database, so nothing is
  // skipped and the output must equal db exactly.
  for (const auto& args : {std::vector<std::string>{"empty", "db", "out"}, std::vector<std::string>{"db", "empty", "out"}}) {
    env.files.erase("out");
    ASSERT_EQ(runInMemory(env, args).code, 0) << args[0];
    EXPECT_TRUE(env.files["out"] == env.files["db"]) << "as the " << (args[1] == "db" ? "foreground" : "background");
  }
}

}  // namespace
}  // namespace tessivar
