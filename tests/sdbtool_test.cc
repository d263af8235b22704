/*
 * Unit tests of sdbtool's commands, run in process rather than as a program. Each test puts
 * databases, built with the testing Database builder, into the file map of one FaultyEnv. It then
 * calls sdbtool::run with an argument list and two string sinks, and checks the exit code,
 * standard output, standard error and the files left in the map. Most checks are repeated with
 * --json, parsing the single document printed, whose exit_code must equal the returned code.
 * Faults come through the environment: a read error at a byte offset, files readable only in
 * order, and an output whose commit fails.
 */
#include "sdbtool/sdbtool.h"

#include <map>

#include <gtest/gtest.h>

#include <sstream>

#include "sdbtool/command_table.h"
#include "testing/database_builder.h"
#include "web/page_answer.h"
#include "testing/json.h"
#include "testing/memory_env.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// What one in-process run gave: the exit code (0 all is well, 1 a finding, 2 trouble, as the
// exit-code table test spells out) and the whole text written to each sink.
struct Result {
  int code;
  std::string out, err;
};

// The fixture keeps one FaultyEnv for a whole test. A file one run writes (an output, a repaired
// copy) is therefore there for the next run, and a fault set on env stays until the test clears
// it.
class Sdbtool : public ::testing::Test {
 protected:
  // Fresh sinks on every call, so out and err hold this run's text alone. The shared env is passed
  // by reference and keeps whatever the run wrote into its file map.
  Result run(const std::vector<std::string>& args) {
    StringSink out, err;
    const int code = sdbtool::run(args, env, out, err);
    return {code, out.text(), err.text()};
  }
  // A --json run: its one document, parsed, and its exit code in it.
  Json json(std::vector<std::string> args, int code) {
    // --json goes first. HelpVersionAndOptionsAnywhere shows that a leading --json and a trailing
    // one give the same document, so the place does not matter to the callers.
    args.insert(args.begin(), "--json");
    const Result r = run(args);
    // EXPECT rather than ASSERT: a wrong exit code is reported, but the document is still parsed
    // and returned, so the caller's own checks run and show more of what went wrong.
    EXPECT_EQ(r.code, code) << r.out << r.err;
    const Json document = Json::parse(r.out);
    // The code inside the document must match the process's exit code. Tools that read only the
    // JSON then see the same outcome as a shell would.
    EXPECT_EQ(document["exit_code"].number(), code);
    return document;
  }
  // Shared by every run of a test: the file map, the read faults by file name, the names readable
  // only in order, and the failCommit switch.
  FaultyEnv env;
};

// Splits at each newline with std::getline. A final newline adds no empty last line, a last line
// without one is still kept, and empty text gives an empty vector. A carriage return before a
// newline stays in the line.
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Takes the string under `key` from each object of a JSON array, in array order. Tests use it to
// compare a whole list of names or files at once.
std::vector<std::string> strings(const Json& array, const char* key) {
  std::vector<std::string> out;
  for (const Json& item : array.array()) out.push_back(item[key].string());
  return out;
}

// Bytes from their hex digits, as JSON gives them.
std::string fromHex(const std::string& hex) {
  // Reads two digits at a time. The i + 1 < size test stops before a lone last digit, so "abc"
  // gives the single byte 0xab. std::stoi throws on a pair that is not hexadecimal.
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A version made into the winner by the runs JSON gives: the equal ones
// from it, the others from the winner.
std::string appliedRuns(const Json& runs, const std::string& version, const std::string& winner) {
  // Each run adds either a slice of the old version (kind "equal", at offset and length) or a
  // slice of the winner (at winner_offset and winner_length). Callers assert that the result is
  // the winner byte for byte, which proves the runs cover it in order. For instance, version "A
  // stronger." and winner "A weaker." would be rebuilt by the runs equal "A ", a winner run for
  // "weaker", and equal ".".
  std::string made;
  for (const Json& r : runs.array())
    made += r["kind"].string() == "equal"
                ? version.substr(static_cast<std::size_t>(r["offset"].number()), static_cast<std::size_t>(r["length"].number()))
                : winner.substr(static_cast<std::size_t>(r["winner_offset"].number()),
                                static_cast<std::size_t>(r["winner_length"].number()));
  return made;
}

// Strings named by numbered(prefix, i) for i from 0 to count - 1, with no text.
// DiffComparesFilesNoMergeCouldHold relies on numbered("a", 7) being the name it later writes as
// "a7".
std::vector<Str> numberedStrings(const std::string& prefix, int count) {
  std::vector<Str> out;
  for (int i = 0; i < count; ++i) out.push_back(Str(numbered(prefix, i)));
  return out;
}

// --- list ---------------------------------------------------------------

TEST_F(Sdbtool, ListShowsEveryItemWithNamesMadeSafe) {
  // The second name holds an escape sequence, a backslash, a double quote and a 0xff byte. The
  // listing must show each escaped (\x1b, \x5c, \x22, \xff) so that a terminal never acts on it.
  // Its 200-byte text puts string 1 in the long form.
  env.files["a.sdb"] = Database{{Block(3, {Str("abc"), Str("l\x1b[2J\\\"\xff", std::string(200, 'x'))})}}.encode();
  Result r = run({"list", "a.sdb"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  // The offsets trace as follows. The file header takes 5 bytes, so block 3's header is at 5 and
  // string 0 at 10. String 0 has size 6 yet string 1 starts 8 bytes on, at 18. The block's 224
  // bytes plus its 5-byte header give the database size field of 229, and 5 + 229 puts the end
  // information at 234.
  EXPECT_EQ(r.out,
            "file header: database size field 229 bytes\n"
            "block 3 at offset 5: size field 224 bytes\n"
            "  string 0 at offset 10: size 6, short form, name \"abc\"\n"
            "  string 1 at offset 18: size 211, long form, name \"l\\x1b[2J\\x5c\\x22\\xff\"\n"
            "block 3: 2 strings, 224 bytes\n"
            "end information at offset 234; the blocks take 229 bytes\n");

  // The keys are compared as an ordered list, so reordering, renaming or adding a key of the
  // document fails here.
  const Json listing = json({"list", "a.sdb"}, 0);
  EXPECT_EQ(listing.keys(), (std::vector<std::string>{"file", "file_hex", "database_size_field", "blocks", "blocks_bytes",
                                                      "end_information_offset", "trailing", "fault", "exit_code"}));
  ASSERT_EQ(listing["blocks"].size(), 1u);
  const Json& second = listing["blocks"][0]["strings"][1];
  // name is the escaped form made for display and name_hex the raw bytes. cut is false because the
  // file holds the whole string.
  EXPECT_EQ(second.keys(), (std::vector<std::string>{"index", "offset", "size", "form", "name", "name_hex", "cut"}));
  EXPECT_EQ(second["name"].string(), "l\\x1b[2J\\x5c\\x22\\xff");
  EXPECT_EQ(second["name_hex"].string(), "6c1b5b324a5c22ff");
  EXPECT_FALSE(second["cut"].boolean());
}

TEST_F(Sdbtool, ListOfACutFileSaysWhereItEndsAndStaysOneDocument) {
  // The name of string 1 ends before the cut: the string reads whole, cut.
  const std::string whole = Database{{Block(1, {Str("abc"), Str("def", std::string(180, 'x'))})}}.encode();
  // Keeping 40 bytes keeps string 1's start (at 18) and its short name "def", but not its 180-byte
  // text. The listing can still name the string and marks it cut rather than dropping it.
  env.files["cut.sdb"] = whole.substr(0, 40);
  Result r = run({"list", "cut.sdb"});
  // A cut file is a finding (1), not trouble: the file could be read to its end, it simply ends
  // early.
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(textLines(r.out), (std::vector<std::string>{
                                  "file header: database size field 204 bytes",
                                  "block 1 at offset 5: size field 199 bytes",
                                  "  string 0 at offset 10: size 6, short form, name \"abc\"",
                                  "  string 1 at offset 18: size 186, long form, name \"def\", cut: the file ends inside it",
                                  "block 1: 2 strings, 199 bytes",
                                  "end information at offset 209; the blocks take 204 bytes",
                              }));
  // The fault is placed at the end information that the header's size field promises (5 + 204 =
  // 209). Then comes where the file really ends and which item that offset falls inside.
  EXPECT_EQ(r.err,
            "sdbtool: cut.sdb: Bad end information in file cut.sdb! (offset 209); the file ends at offset 40, inside "
            "string 1 of block 1, which needs 191 bytes\n");

  // Even with a fault, --json prints one document holding both the blocks read so far and the
  // fault, with file_ends_at giving the real length.
  const Json listing = json({"list", "cut.sdb"}, 1);
  EXPECT_TRUE(listing["blocks"][0]["strings"][1]["cut"].boolean());
  const Json& fault = listing["fault"];
  EXPECT_EQ(fault["kind"].string(), "bad-end-information");
  EXPECT_EQ(fault["file_ends_at"].number(), 40);

  // Cut inside a string's name: the fault is where the string starts.
  env.files["cut.sdb"] = whole.substr(0, 20);
  // At 20 bytes the cut falls inside string 1's name, which starts at 18. The fault is placed at
  // 18, where the string starts, and the JSON below lists only string 0 because string 1 could not
  // be read.
  EXPECT_EQ(run({"list", "cut.sdb"}).err,
            "sdbtool: cut.sdb: String 1 has an unterminated name in file cut.sdb! (block 1, string 1, offset 18); the "
            "file ends at offset 20, inside string 1 of block 1, which needs 5 bytes\n");
  const Json cutInName = json({"list", "cut.sdb"}, 1);
  EXPECT_EQ(cutInName["blocks"][0]["strings"].size(), 1u);
  EXPECT_EQ(cutInName["fault"]["string"].number(), 1);
}

TEST_F(Sdbtool, ListOfAFileThatFailsPartWayIsTrouble) {
  // The second name ends in a DEL byte, which the listing escapes as \x7f. The whole run first
  // confirms that line before the fault is set.
  env.files["a.sdb"] = Database{{Block(1, {Str("abc"), Str("del\x7f")})}}.encode();
  Result whole = run({"list", "a.sdb"});
  EXPECT_EQ(textLines(whole.out)[3], "  string 1 at offset 18: size 7, short form, name \"del\\x7f\"");
  // A read error at byte 20, inside string 1 (which starts at 18). A file that cannot be read is
  // trouble (2), not a finding, and the system's reason, "Input/output error", is passed on in the
  // text and in the JSON fault.
  env.inputFaults["a.sdb"] = FaultyEnv::InputFault{20};
  Result r = run({"list", "a.sdb"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "sdbtool: a.sdb: Can't read file a.sdb! (offset 20) (Input/output error)\n");
  const Json listing = json({"list", "a.sdb"}, 2);
  EXPECT_EQ(listing["fault"]["kind"].string(), "cannot-read");
  EXPECT_EQ(listing["fault"]["reason"].string(), "Input/output error");
}

TEST_F(Sdbtool, ListFiltersByBlockAndName) {
  env.files["a.sdb"] =
      Database{{Block(1, {Str("Fireball"), Str("Ice")}), Block(2, {Str("Fire"), Str("Wind")})}}.encode();
  // --block 2 keeps only block 2's lines and --name only the matching string. The block's summary
  // line still counts both its strings and all 18 bytes, and the file header and end information
  // lines stay.
  EXPECT_EQ(textLines(run({"list", "--block", "2", "--name", "Fire", "a.sdb"}).out),
            (std::vector<std::string>{"file header: database size field 49 bytes",
                                      "block 2 at offset 31: size field 18 bytes",
                                      "  string 0 at offset 36: size 7, short form, name \"Fire\"",
                                      "block 2: 2 strings, 18 bytes",
                                      "end information at offset 54; the blocks take 49 bytes"}));
  // Without --block, --name matches text within a name, so block 1's "Fireball" is listed beside
  // block 2's "Fire". The names come in file order: block 1 first.
  const Json listing = json({"list", "--name", "Fire", "a.sdb"}, 0);
  std::vector<std::string> names;
  for (const Json& b : listing["blocks"].array())
    for (const std::string& n : strings(b["strings"], "name")) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"Fireball", "Fire"}));
}

// --- check --------------------------------------------------------------

// Each kind of fault, with the offset where its item starts.
TEST_F(Sdbtool, CheckGivesEachFaultWhereItsItemStarts) {
  // kSlotsPerBlock + 1 strings in one block. The messages give the room as 2000, so string 2000 is
  // the first one past it. Its name "s2000" has five characters and the string takes 10 bytes; the
  // end information takes 10 more. So the overflowing string starts 20 bytes before the file's
  // end.
  const std::string tooMany = Database{{Block(0, numberedStrings("s", kSlotsPerBlock + 1))}}.encode();
  // The offsets in these cases come from a 5-byte file header, a 5-byte block header and 6 bytes
  // for a one-letter string. Block 1 holding "a" ends at 16, where the next block header or string
  // 1 starts.
  const struct {
    const char* what;
    std::string db;
    std::string line;
  } cases[] = {
      {"wrong format", "\x02", "f: Wrong format of file f! (offset 0)"},
      {"Block_ID", Database{{Block(1, {Str("a")}), Block(10, {})}}.encode(),
       "f: Block_ID out of range in file f! (offset 16)"},
      {"string ID", Database{{Block(2, {Str("a"), Str("b").id(7)})}}.encode(),
       "f: String 1 have a bad ID! (block 2, string 1, offset 16)"},
      {"too long", Database{{Block(2, {Str("a", std::string(1995, 'x'))})}}.encode(),
       "f: String 0 is too long in file f! (block 2, string 0, offset 10)"},
      {"unterminated", Database{{Block(4, {Str("a"), Str("bc").unterminated()})}}.encode(),
       "f: String 1 has an unterminated name in file f! (block 4, string 1, offset 16)"},
      {"too many", tooMany, "f: Too many strings in block 0 of file f! (block 0, string 2000, offset " +
                                std::to_string(tooMany.size() - 10 - 10) + ")"},
      {"end information", Database{{Block(1, {Str("a")})}}.end(std::string("\x00\x00\x02\x0C", 4)).encode(),
       "f: Bad end information in file f! (offset 16); the file ends at offset 20, inside the end information, which "
       "needs 10 bytes"},
  };
  // For each fault, check prints the line on standard output and exits 1, with nothing on standard
  // error. The file was read; it is its content that is wrong.
  for (const auto& c : cases) {
    env.files["f"] = c.db;
    Result r = run({"check", "f"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.out, c.line + "\n") << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

TEST_F(Sdbtool, CheckWarnsOfWhatAMergeAcceptsButIsLikelyAMistake) {
  // "a" takes 6 bytes, ("a", "again") 11, "" 5.
  const Str a("a"), again("a", "again"), empty("");
  // Two whole one-block databases end to end. Each takes 26 bytes (5 file header, 5 block header,
  // 6 for "a", 10 end information), so the second is 26 bytes after the first one's end
  // information, at offset 26.
  const std::string joined = Database{{Block(1, {a})}}.encode() + Database{{Block(2, {a})}}.encode();
  // In "repeated name, across headers" the items fall at 5 (block 1), 10, 16 (block 2), 21, 27
  // (block 1 again) and 32. The "a" met under the third header is still a repeat within block 1.
  // In "block size" the strings take 6 + 11 = 17 bytes where the field says 8.
  const struct {
    const char* what;
    std::string db;
    std::vector<std::string> warnings;  // the whole list, after "  warning at offset "
  } cases[] = {
      {"clean", Database{{Block(1, {a, Str("b")}), Block(2, {a})}}.encode(), {}},
      {"database size", Database{{Block(1, {a})}}.size(9).encode(),
       {"1: the database size field says 9 bytes, the blocks take 11"}},
      {"block size", Database{{Block(1, {a, again}).size(8)}}.encode(),
       {"16: block 1, string 1: its name is held already in this block; the last file of a merge keeps "
        "every copy, any other only the first (\"a\")",
        "5: the size field of block 1 says 8 bytes, its strings take 17"}},
      {"repeated Block_ID", Database{{Block(1, {a}), Block(1, {Str("b")})}}.encode(),
       {"16: Block_ID 1 appears again; its strings join the block's earlier ones"}},
      {"repeated name, across headers", Database{{Block(1, {a}), Block(2, {a}), Block(1, {again})}}.encode(),
       {"27: Block_ID 1 appears again; its strings join the block's earlier ones",
        "32: block 1, string 0: its name is held already in this block; the last file of a merge keeps "
        "every copy, any other only the first (\"a\")"}},
      {"long form read as short", Database{{Block(4, {Str("").sizeField(bytes({0x07}))})}}.encode(),
       {"10: block 4, string 0: its size field reads as the short form but looks written in the long form",
        "10: block 4, string 0: its name is empty, so a background never adds it"}},
      {"named, odd size byte", Database{{Block(4, {Str("ab").sizeField(bytes({0x0B}))})}}.encode(), {}},
      {"empty name", Database{{Block(0, {empty})}}.encode(),
       {"10: block 0, string 0: its name is empty, so a background never adds it"}},
      {"two files joined", joined,
       {"26: 26 bytes follow the end information, and a merge never reads them"}},
      {"one byte after the end", Database{{Block(1, {a})}}.encode() + "x",
       {"26: 1 byte follows the end information, and a merge never reads it"}},
  };
  // Warnings alone leave a plain check at exit 0. --strict turns any warning into a finding (1),
  // and the JSON document lists as many warnings as the text.
  for (const auto& c : cases) {
    env.files["w.sdb"] = c.db;
    Result r = run({"check", "w.sdb"});
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
    std::vector<std::string> lines = textLines(r.out);
    ASSERT_FALSE(lines.empty()) << c.what;
    EXPECT_EQ(lines[0].substr(0, 11), "w.sdb: ok, ") << c.what;
    std::vector<std::string> warnings;
    // Each warning line starts with the 20 characters "  warning at offset ", so substr(20) leaves
    // the offset and message that the cases list.
    for (std::size_t i = 1; i < lines.size(); ++i) warnings.push_back(lines[i].substr(20));  // "  warning at offset "
    EXPECT_EQ(warnings, c.warnings) << c.what;
    EXPECT_EQ(run({"check", "--strict", "w.sdb"}).code, c.warnings.empty() ? 0 : 1) << c.what;
    const Json checked = json({"check", "w.sdb"}, 0);
    EXPECT_EQ(checked["files"][0]["warnings"].size(), c.warnings.size()) << c.what;
  }
}

TEST_F(Sdbtool, CheckNamesTheSizeFieldALikelyFaultFollows) {
  // Block 0 says 30 bytes where its strings take 12: block 2's header is
  // then read as a string. Says 6: its second string is read as a block.
  const Database base{{Block(0, {Str("a"), Str("b")}), Block(2, {Str("c")})}};
  // Block 0 starts at 5, its strings at 10 and 16, and block 2's header at 22. Saying 30, the
  // reader runs past 22 and fails on block 2's header, read as string 2. Saying 6, only "a" fits:
  // "b" at 16 is read as a block header, and the first string after it, at 21, fails. Both times
  // the likely cause is block 0's size field at 5.
  const struct {
    const char* what;
    Database db;
    std::vector<std::string> lines;
  } cases[] = {
      {"too large", Database{{Block(0, {Str("a"), Str("b")}).size(30), Block(2, {Str("c")})}},
       {"f: String 2 have a bad ID! (block 0, string 2, offset 22)",
        "  likely cause: the size field of block 0 (offset 5) says 30 bytes, but its strings take 12"}},
      {"too small", Database{{Block(0, {Str("a"), Str("b")}).size(6), Block(2, {Str("c")})}},
       {"f: String 0 have a bad ID! (block 1, string 0, offset 21)",
        "  likely cause: the size field of block 0 (offset 5) says 6 bytes, but its strings take 12"}},
  };
  for (const auto& c : cases) {
    env.files["f"] = c.db.encode();
    Result r = run({"check", "f"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(textLines(r.out), c.lines) << c.what;
    const Json checked = json({"check", "f"}, 1);
    const Json& cause = checked["files"][0]["likely_cause"];
    EXPECT_EQ(cause["block"].number(), 0) << c.what;
    EXPECT_EQ(cause["strings_take"].number(), 12) << c.what;
  }
  // A sound file still has the likely_cause key, as a JSON null rather than missing.
  env.files["f"] = base.encode();
  EXPECT_TRUE(json({"check", "f"}, 0)["files"][0]["likely_cause"].isNull());
}

TEST_F(Sdbtool, CheckAsBackgroundCountsOnlyTheNamesAMergeAdds) {
  // 1990 names, each once, plus 20 more copies of "s1": 2010 strings. That is past a foreground's
  // room of 2000, but as a background a repeated name takes no slot of its own, which leaves 1990.
  std::vector<Str> repeats = numberedStrings("s", 1990);
  for (int i = 0; i < 20; ++i) repeats.push_back(Str("s1", "again"));
  env.files["base.sdb"] = Database{{Block(0, repeats)}}.encode();
  env.files["many.sdb"] = Database{{Block(0, numberedStrings("s", kSlotsPerBlock + 1))}}.encode();

  EXPECT_EQ(run({"check", "base.sdb"}).code, 1);
  Result background = run({"check", "--as", "background", "base.sdb"});
  EXPECT_EQ(background.code, 0);
  // Counts of a thousand or more are printed with a comma.
  EXPECT_EQ(textLines(background.out)[0], "base.sdb: ok, 1 block, 2,010 strings");
  // Ten of the twenty repeats are listed, the rest counted; JSON has all.
  const std::vector<std::string> lines = textLines(background.out);
  // One "ok" line, ten listed warnings and the "and 10 more like it" line make 12. JSON carries
  // all 20 warnings.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[11], "  and 10 more like it");
  EXPECT_EQ(json({"check", "--as", "background", "base.sdb"}, 0)["files"][0]["warnings"].size(), 20u);

  // kSlotsPerBlock + 1 distinct names are too many even as a background, since every one of them
  // takes a slot.
  Result many = run({"check", "--as", "background", "many.sdb"});
  EXPECT_EQ(many.code, 1);
  EXPECT_EQ(many.out.substr(0, 51), "many.sdb: Too many strings in block 0 of file many.");
  // Strings without a name take no slot of a background either.
  std::vector<Str> nameless = numberedStrings("s", kSlotsPerBlock);
  // Each insert at i * 100 shifts the later strings, so the five nameless strings end up spread
  // through the first 401 entries. The count of 2005 passes because nameless strings take no slot.
  for (int i = 0; i < 5; ++i) nameless.insert(nameless.begin() + i * 100, Str(""));
  env.files["nameless.sdb"] = Database{{Block(0, nameless)}}.encode();
  EXPECT_EQ(textLines(run({"check", "--as", "background", "nameless.sdb"}).out)[0],
            "nameless.sdb: ok, 1 block, 2,005 strings");
}

TEST_F(Sdbtool, CheckQuietPrintsOnlyProblems) {
  env.files["fine.sdb"] = Database{{Block(1, {Str("a")})}}.encode();
  env.files["empty-name.sdb"] = Database{{Block(1, {Str("")})}}.encode();
  // -q leaves out fine.sdb's "ok" line. empty-name.sdb is still printed because it has a warning,
  // and a warning alone keeps the exit code at 0.
  Result r = run({"check", "-q", "fine.sdb", "empty-name.sdb"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(textLines(r.out), (std::vector<std::string>{
                                  "empty-name.sdb: ok, 1 block, 1 string",
                                  "  warning at offset 10: block 1, string 0: its name is empty, so a background "
                                  "never adds it"}));
}

// --- diff ---------------------------------------------------------------

TEST_F(Sdbtool, DiffByBlockNameAndCopy) {
  // Strings are matched by block and name. "same" is in both files and "changed" differs in text.
  // "gone" and block 1's "x" are only in a; "\x01new" and block 2's "x" are only in b. "x" in
  // block 1 and "x" in block 2 are different strings.
  env.files["a"] = Database{{Block(0, {Str("same"), Str("changed", "old"), Str("gone")}), Block(1, {Str("x")})}}.encode();
  env.files["b"] = Database{{Block(0, {Str("same"), Str("changed", "new"), Str("\x01new")}), Block(2, {Str("x")})}}.encode();
  Result r = run({"diff", "a", "b"});
  EXPECT_EQ(r.code, 1);
  // a's lines come first, then b's, then the differences, then the count line. The control byte in
  // the name is shown escaped.
  EXPECT_EQ(r.out,
            "only in a: block 0 \"gone\"\nonly in a: block 1 \"x\"\n"
            "only in b: block 0 \"\\x01new\"\nonly in b: block 2 \"x\"\n"
            "different: block 0 \"changed\"\n"
            "1 identical, 2 only in a, 2 only in b, 1 different\n");
  const Json d = json({"diff", "a", "b"}, 1);
  EXPECT_FALSE(d["same"].boolean());
  EXPECT_EQ(strings(d["only_in_b"], "name"), (std::vector<std::string>{"\\x01new", "x"}));
  EXPECT_EQ(strings(d["different"], "name"), (std::vector<std::string>{"changed"}));

  // The same strings in another order, and in other blocks headers.
  env.files["c"] = Database{{Block(1, {Str("x")}), Block(0, {Str("gone"), Str("same")}), Block(0, {Str("changed", "old")})}}.encode();
  Result reordered = run({"diff", "a", "c"});
  EXPECT_EQ(reordered.code, 0);
  EXPECT_EQ(reordered.out, "4 identical, 0 only in a, 0 only in c, 0 different\nthe same strings stand in another order\n");
  // A file against itself is named twice in the count line.
  EXPECT_EQ(run({"diff", "a", "a"}).out, "4 identical, 0 only in a, 0 only in a, 0 different\n");
}

TEST_F(Sdbtool, DiffComparesRepeatedNamesCopyByCopy) {
  // Copies of one name are compared by position: first with first, second with second. A copy only
  // one file has is "only in" it; copies in both with other bytes are "different".
  env.files["once"] = Database{{Block(0, {Str("Fireball", "v1")})}}.encode();
  env.files["twice"] = Database{{Block(0, {Str("Fireball", "v1"), Str("Fireball", "v2")})}}.encode();
  env.files["twice again"] = Database{{Block(0, {Str("Fireball", "v1"), Str("Fireball", "v3")})}}.encode();
  env.files["bytes"] = Database{{Block(0, {Str("Fireball", "v9")})}}.encode();
  const struct {
    const char* a;
    const char* b;
    int code;
    std::string out;
  } cases[] = {
      {"once", "twice", 1, "only in twice: block 0 \"Fireball\" (copy 2)\n1 identical, 0 only in once, 1 only in twice, 0 different\n"},
      {"twice", "twice again", 1, "different: block 0 \"Fireball\" (copy 2)\n1 identical, 0 only in twice, 0 only in twice again, 1 different\n"},
      {"twice", "twice", 0, "2 identical, 0 only in twice, 0 only in twice, 0 different\n"},
      {"once", "bytes", 1, "different: block 0 \"Fireball\"\n0 identical, 0 only in once, 0 only in bytes, 1 different\n"},
  };
  for (const auto& c : cases) {
    Result r = run({"diff", c.a, c.b});
    EXPECT_EQ(r.code, c.code) << c.a << " " << c.b;
    EXPECT_EQ(r.out, c.out) << c.a << " " << c.b;
    // -q prints nothing on either stream but keeps the same exit code as the full run.
    Result quiet = run({"diff", "-q", c.a, c.b});
    EXPECT_EQ(quiet.code, c.code);
    EXPECT_EQ(quiet.out + quiet.err, "");
  }
  // JSON numbers the copies from 1, as the text's "(copy 2)" does.
  EXPECT_EQ(json({"diff", "once", "twice"}, 1)["only_in_b"][0]["copy"].number(), 2);
}

// A file that can only be read in order, as a pipe, is compared the same.
TEST_F(Sdbtool, DiffReadsAPipeAsAFile) {
  env.files["a"] = Database{{Block(0, {Str("same"), Str("changed", "old"), Str("gone")})}}.encode();
  env.files["b"] = Database{{Block(0, {Str("same"), Str("changed", "new"), Str("new")})}}.encode();
  const Result files = run({"diff", "a", "b"});
  // Names in inOrderOnly can be read only from start to end, like a pipe. The comparison must come
  // out the same as when the files can be read in any order.
  env.inOrderOnly = {"a", "b"};
  const Result pipes = run({"diff", "a", "b"});
  EXPECT_EQ(pipes.code, 1);
  EXPECT_EQ(pipes.out, files.out);
  EXPECT_EQ(pipes.out,
            "only in a: block 0 \"gone\"\nonly in b: block 0 \"new\"\ndifferent: block 0 \"changed\"\n"
            "1 identical, 1 only in a, 1 only in b, 1 different\n");
}

TEST_F(Sdbtool, DiffNotesBytesAfterTheEndAndFailsOnWhatItCannotCompare) {
  const std::string db = Database{{Block(1, {Str("x")})}}.encode();
  env.files["a"] = db;
  // db takes 26 bytes, so the database joined after it is 26 trailing bytes at offset 26. The note
  // does not change the exit code, which stays 0.
  env.files["joined"] = db + Database{{Block(2, {Str("y")})}}.encode();
  Result r = run({"diff", "a", "joined"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(textLines(r.out),
            (std::vector<std::string>{"1 identical, 0 only in a, 0 only in joined, 0 different",
                                      "note: joined: 26 bytes follow the end information, and a merge never reads "
                                      "them (offset 26)"}));
  EXPECT_EQ(json({"diff", "a", "joined"}, 0)["trailing_b"]["bytes"].number(), 26);

  // A database whose end information is bad. On either side diff cannot compare and exits 2,
  // naming the fault on standard error.
  env.files["broken"] = Database{}.end("x").encode();
  for (const auto& args : {std::vector<std::string>{"diff", "a", "broken"}, {"diff", "broken", "a"}}) {
    Result trouble = run(args);
    EXPECT_EQ(trouble.code, 2);
    EXPECT_EQ(trouble.err.substr(0, 54), "sdbtool: broken: Bad end information in file broken! (");
  }
  // A missing file is trouble as well, with the JSON fault kind cannot-open.
  EXPECT_EQ(json({"diff", "missing", "a"}, 2)["fault"]["kind"].string(), "cannot-open");
}

// Every string that differs, A's version with what B changes in it marked;
// the runs in JSON make B's version of A's.
TEST_F(Sdbtool, DiffVersionsMarksWhatBChangesInEachStringThatDiffers) {
  // Fire's text changes "stronger" to "weaker", and Ice stays the same. Heal's text changes the
  // final "." to "!", and lead(0, 2) gives it other lead bytes.
  env.files["a"] = Database{{Block(0, {Str("Fire", "A stronger fireball."), Str("Ice", "Cold.")}),
                             Block(2, {Str("Heal", "Mends a friend.")})}}.encode();
  env.files["b"] = Database{{Block(0, {Str("Fire", "A weaker fireball."), Str("Ice", "Cold.")}),
                             Block(2, {Str("Heal", "Mends a friend!").lead(0, 2)})}}.encode();
  // Bytes only A has are shown in [- -] and bytes B adds in {+ +}. Lead bytes are shown as hex
  // pairs on their own line.
  EXPECT_EQ(run({"diff", "--versions", "a", "b"}).out,
            "different: block 0 \"Fire\" (6 bytes differ)\n"
            "  \"A [-stronger-]{+weaker+} fireball.\"\n"
            "different: block 2 \"Heal\" (21 bytes differ)\n"
            "  lead bytes [-00 00-]{+00 02+}\n"
            "  \"Mends a friend[-.-]{+!+}\"\n"
            "1 identical, 0 only in a, 0 only in b, 2 different\n");
  const Json d = json({"diff", "--versions", "a", "b"}, 1)["different"];
  ASSERT_EQ(d.size(), 2u);
  // Each differing entry carries both versions' bytes as hex. Replaying its runs on A's bytes must
  // give B's exactly.
  for (const Json& entry : d.array()) {
    const std::string a = fromHex(entry["a_bytes_hex"].string()), b = fromHex(entry["b_bytes_hex"].string());
    EXPECT_EQ(appliedRuns(entry["changes"]["runs"], a, b), b);
  }
  // Without --versions, the lines alone.
  EXPECT_EQ(textLines(run({"diff", "a", "b"}).out)[0], "different: block 0 \"Fire\"");
}

// Two files that no merge of both could hold: each full, their names
// mostly apart. diff compares them whole; a file past a block's room is
// one it cannot read as a merge would, and says so.
TEST_F(Sdbtool, DiffComparesFilesNoMergeCouldHold) {
  // a fills block 2 with 2000 names. b holds 1998 of its own names, plus "a7" as a has it and "a8"
  // with other text. That gives 1 identical, 1 different and 1998 only in each file. Merged, the
  // block would need far more than 2000 slots, yet diff compares the two whole.
  std::vector<Str> a = numberedStrings("a", kSlotsPerBlock), b = numberedStrings("b", kSlotsPerBlock - 2);
  b.push_back(Str("a7"));
  b.push_back(Str("a8", "other"));
  env.files["a"] = Database{{Block(2, a)}}.encode();
  env.files["b"] = Database{{Block(2, b)}}.encode();
  const Result r = run({"diff", "a", "b"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(textLines(r.out).back(), "1 identical, 1,998 only in a, 1,998 only in b, 1 different");
  const Json d = json({"diff", "a", "b"}, 1);
  EXPECT_EQ(d["only_in_a"].size(), 1998u);
  EXPECT_EQ(d["different"][0]["name"].string(), "a8");

  // A 2001st string, past the block's room: either side gives trouble (2). "one too many" has 12
  // characters, so the string takes 17 bytes and starts 10 + 17 bytes before the end.
  a.push_back(Str("one too many"));
  env.files["over"] = Database{{Block(2, a)}}.encode();
  for (const auto& args : {std::vector<std::string>{"diff", "over", "b"}, {"diff", "b", "over"}}) {
    const Result over = run(args);
    EXPECT_EQ(over.code, 2);
    EXPECT_EQ(over.err, "sdbtool: over: Too many strings in block 2 of file over! (block 2, string 2000, offset " +
                            std::to_string(env.files["over"].size() - 10 - 17) + ")\n");
  }
}

// --- merge --------------------------------------------------------------

TEST_F(Sdbtool, MergeReportsSourcesConflictsAndRepeats) {
  // Load order base, mod1, mod2. "fire" differs in all three and mod2's wins. "ice" is the same in
  // base and mod1, so base's copy is dropped as an identical duplicate, not a conflict. base's
  // nameless string is dropped because base is not the last file.
  env.files["base"] = Database{{Block(0, {Str("fire", "v1"), Str("ice", "v1"), Str("", "anon")})}}.encode();
  env.files["mod1"] = Database{{Block(0, {Str("fire", "v2"), Str("ice", "v1")}), Block(3, {Str("new")})}}.encode();
  env.files["mod2"] = Database{{Block(0, {Str("fire", "v3")})}}.encode();
  Result r = run({"merge", "-o", "out", "base", "mod1", "mod2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "wrote out: 3 strings in 2 blocks from 3 files\n"
            "block 0: 2 strings: 1 from mod1, 1 from mod2\n"
            "block 3: 1 string: 1 from mod1\n"
            "conflict in block 0 \"fire\": mod2 wins over base, mod1 (1 byte differs from mod1's)\n"
            "1 conflict, 0 repeats, 1 identical duplicate dropped, 1 string without a name dropped\n");
  // The written file holds block 0's two strings by slot and then block 3, with mod2's "fire" and
  // mod1's "ice".
  const std::string merged = Database{{Block(0, {Str("fire", "v3"), Str("ice", "v1")}), Block(3, {Str("new")})}}.encode();
  EXPECT_EQ(env.files["out"], merged);

  // --dry-run with no -o writes nothing and says "would write". --sources adds a line for each
  // slot, naming the file its string came from.
  Result sources = run({"merge", "--dry-run", "--sources", "base", "mod1", "mod2"});
  EXPECT_EQ(textLines(sources.out),
            (std::vector<std::string>{"would write: 3 strings in 2 blocks from 3 files",
                                      "block 0: 2 strings: 1 from mod1, 1 from mod2", "  0 \"fire\" from mod2",
                                      "  1 \"ice\" from mod1", "block 3: 1 string: 1 from mod1", "  0 \"new\" from mod1",
                                      "conflict in block 0 \"fire\": mod2 wins over base, mod1 (1 byte differs "
                                      "from mod1's)",
                                      "1 conflict, 0 repeats, 1 identical duplicate dropped, 1 string without a name "
                                      "dropped"}));

  const Json report = json({"merge", "--sources", "--dry-run", "base", "mod1", "mod2"}, 0);
  EXPECT_FALSE(report["written"].boolean());
  EXPECT_EQ(strings(report["inputs"], "file"), (std::vector<std::string>{"base", "mod1", "mod2"}));
  // Each triple is block, slot, and the input's index in the load order (0 base, 1 mod1, 2 mod2).
  std::vector<std::vector<int64_t>> sourced;  // block, slot, input
  for (const Json& b : report["blocks"].array())
    for (const Json& s : b["sources"].array()) sourced.push_back({b["block"].number(), s["slot"].number(), s["input"].number()});
  EXPECT_EQ(sourced, (std::vector<std::vector<int64_t>>{{0, 0, 2}, {0, 1, 1}, {3, 0, 1}}));
  const Json& conflict = report["conflicts"][0];
  EXPECT_EQ(conflict["winner"].number(), 2);
  EXPECT_EQ(conflict["dropped"].size(), 2u);
  EXPECT_EQ(report["repeats"].size(), 0u);
}

// Every list of the report in its order: blocks by Block_ID, files in load
// order, conflicts by block and slot, the files a version was dropped from
// in load order (the merge meets them last first), repeats by block and
// slot; a file the order names twice is named once in each list and warned
// of once.
TEST_F(Sdbtool, MergeReportGivesEveryListInOrderAndEachFileOnce) {
  // "xx" and "yyy" after the end information of base and mod1 give the two trailing-byte warnings.
  // base's block 1 holds "Rock" twice with other texts, which is reported as a repeat.
  env.files["base"] = Database{{Block(3, {Str("Fire", "1"), Str("Ice", "1"), Str("Wind", "1")}),
                                Block(1, {Str("Rock", "1"), Str("Rock", "2"), Str("Sand", "1")})}}
                          .encode() +
                      "xx";
  env.files["mod1"] = Database{{Block(1, {Str("Sand", "2"), Str("Rock", "9")}),
                                Block(3, {Str("Ice", "1"), Str("Fire", "2"), Str("", "anon")})}}
                          .encode() +
                      "yyy";
  env.files["mod2"] = Database{{Block(3, {Str("Wind", "3"), Str("Fire", "3"), Str("Wind", "4")}),
                                Block(0, {Str("New")})}}
                          .encode();
  env.files["mod3"] = Database{{Block(3, {Str("Fire", "3"), Str("Ice", "4444")})}}.encode();
  // base stands twice, the second time after mod2, so base's "Wind" wins over mod2's. "Fire" and
  // "Ice" are last held by mod3. The header counts five files, the length of the order, while base
  // is named once in each list and warned of once.
  Result r = run({"merge", "-o", "out", "base", "mod1", "mod2", "base", "mod3"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "wrote out: 6 strings in 3 blocks from 5 files\n"
            "block 0: 1 string: 1 from mod2\n"
            "block 1: 2 strings: 2 from base\n"
            "block 3: 3 strings: 1 from base, 2 from mod3\n"
            "conflict in block 1 \"Rock\": base wins over mod1 (1 byte differs)\n"
            "conflict in block 1 \"Sand\": base wins over mod1 (1 byte differs)\n"
            "conflict in block 3 \"Fire\": mod3 wins over base, mod1 (1 byte differs from base's)\n"
            "conflict in block 3 \"Ice\": mod3 wins over base, mod1 (4 bytes differ from base's)\n"
            "conflict in block 3 \"Wind\": base wins over mod2 (1 byte differs)\n"
            "repeat in block 1 \"Rock\": base holds it again; its string 0 stays, string 1 (other bytes) is dropped\n"
            "5 conflicts, 1 repeat, 4 identical duplicates dropped, 1 string without a name dropped\n");
  EXPECT_EQ(r.err,
            "sdbtool: warning: base stands more than once in the load order\n"
            "sdbtool: warning: base: 2 bytes follow the end information, and a merge never reads them\n"
            "sdbtool: warning: mod1: 3 bytes follow the end information, and a merge never reads them\n");
}

TEST_F(Sdbtool, AFileHoldingANameTwiceIsARepeatNotAConflict) {
  // The background holds "fire" twice: the merge keeps the first copy.
  env.files["base"] = Database{{Block(0, {Str("fire", "v1"), Str("ice"), Str("fire", "v2")})}}.encode();
  env.files["mod"] = Database{{Block(0, {Str("wind")})}}.encode();
  // A dry run needs no -o. The third string repeats "fire" with other bytes, and base is not the
  // last file, so only string 0 stays.
  Result r = run({"merge", "--dry-run", "base", "mod"});
  EXPECT_EQ(textLines(r.out),
            (std::vector<std::string>{"would write: 3 strings in 1 block from 2 files",
                                      "block 0: 3 strings: 2 from base, 1 from mod",
                                      "repeat in block 0 \"fire\": base holds it again; its string 0 stays, string 2 "
                                      "(other bytes) is dropped",
                                      "0 conflicts, 1 repeat, 0 identical duplicates dropped, 0 strings without a "
                                      "name dropped"}));
  // input 0 is base. The dropped copy, string 2, has other bytes (identical false) and does not
  // stand, because base is not last.
  const Json repeat = json({"merge", "--dry-run", "base", "mod"}, 0)["repeats"][0];
  EXPECT_EQ(repeat["input"].number(), 0);
  EXPECT_EQ(repeat["kept_string"].number(), 0);
  EXPECT_EQ(repeat["dropped_string"].number(), 2);
  EXPECT_FALSE(repeat["identical"].boolean());
  EXPECT_FALSE(repeat["stands"].boolean());

  // The same file twice, or a copy of it, loses nothing: no conflict, and
  // the last file's repeat stands.
  env.files["copy"] = env.files["base"];
  for (const char* again : {"base", "copy"}) {
    Result same = run({"merge", "--dry-run", "base", again});
    EXPECT_EQ(textLines(same.out),
              (std::vector<std::string>{
                  "would write: 3 strings in 1 block from 2 files", "block 0: 3 strings: 3 from " + std::string(again),
                  "repeat in block 0 \"fire\": " + std::string(again) +
                      " holds it again; its strings 0 and 2 both stand (other bytes)",
                  "0 conflicts, 1 repeat, 3 identical duplicates dropped, 0 strings without a name dropped"}))
        << again;
  }
}

TEST_F(Sdbtool, MergeNeedsItsOutputNamedAndWarnsOfLikelyMistakes) {
  env.files["a.sdb"] = Database{{Block(1, {Str("x", "a")})}}.encode();
  env.files["b.sdb"] = Database{{Block(1, {Str("x", "b")})}}.encode();
  const std::string b = env.files["b.sdb"];
  // The output named last, without -o: a usage error (2). Nothing is written, as the map still
  // holding only two files shows.
  Result positional = run({"merge", "a.sdb", "b.sdb", "merged.sdb"});  // tessivar's order
  EXPECT_EQ(positional.code, 2);
  EXPECT_EQ(positional.out, "");
  EXPECT_EQ(positional.err,
            "sdbtool: merge: no output given; name it with -o OUT: sdbtool merge -o OUT DB1 DB2...\n"
            "Usage: sdbtool merge -o OUT [--dry-run] [--sources] [--base ORIGINAL] [--json]\n"
            "                     DB1 DB2...\n"
            "Try 'sdbtool merge --help' for more.\n");
  EXPECT_EQ(env.files.size(), 2u);

  // a.sdb is both first and last, and b.sdb is both an input and the output. The last a.sdb wins
  // "x", so b.sdb ends up holding a.sdb's bytes.
  Result twice = run({"merge", "-o", "b.sdb", "a.sdb", "b.sdb", "a.sdb"});
  EXPECT_EQ(twice.code, 0);
  EXPECT_EQ(twice.err,
            "sdbtool: warning: a.sdb stands more than once in the load order\n"
            "sdbtool: warning: the output b.sdb is also an input; it is replaced once the merge is complete\n");
  EXPECT_EQ(env.files["b.sdb"], env.files["a.sdb"]);

  // Two files joined with cat: the second one's strings are never merged.
  env.files["joined.sdb"] = b + Database{{Block(2, {Str("y")})}}.encode();
  Result joined = run({"merge", "--dry-run", "a.sdb", "joined.sdb"});
  EXPECT_EQ(joined.code, 0);
  EXPECT_EQ(joined.err,
            "sdbtool: warning: joined.sdb: 26 bytes follow the end information, and a merge never reads them\n");
  const Json trailing = json({"merge", "--dry-run", "a.sdb", "joined.sdb"}, 0)["trailing"];
  ASSERT_EQ(trailing.size(), 1u);
  // Input 1 is joined.sdb, the second in the order, and its 26 trailing bytes are counted.
  EXPECT_EQ(trailing[0]["input"].number(), 1);
  EXPECT_EQ(trailing[0]["bytes"].number(), 26);
}

TEST_F(Sdbtool, MergeFailuresAreNamedAndGiveOneDocument) {
  env.files["base"] = Database{{Block(0, {Str("x")})}}.encode();
  env.files["bad"] = std::string(1, 0x02);
  // full fills block 0 to its room. With base's "x" merged first, the block would need 2001 slots,
  // which is a merge-overflow.
  env.files["full"] = Database{{Block(0, numberedStrings("s", kSlotsPerBlock))}}.encode();
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
    const char* kind;
  } cases[] = {
      {{"merge", "-o", "out", "base", "bad"}, 1, "sdbtool: bad: Wrong format of file bad! (offset 0)\n", "wrong-format"},
      {{"merge", "-o", "out", "base", "full"}, 1,
       "sdbtool: full: Block 0 would hold more than 2000 strings with the files before full merged under it! "
       "(block 0)\n",
       "merge-overflow"},
      {{"merge", "-o", "out", "base", "missing"}, 2, "sdbtool: missing: Can't open file missing! (No such file or directory)\n",
       "cannot-open"},
  };
  // A failed merge prints nothing on standard output and never leaves "out". Its JSON says written
  // false and names the fault's kind. A bad or overfull file is a finding (1); a missing one is
  // trouble (2).
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.kind;
    EXPECT_EQ(r.out, "") << c.kind;
    EXPECT_EQ(r.err, c.err) << c.kind;
    const Json failed = json(c.args, c.code);
    EXPECT_FALSE(failed["written"].boolean());
    EXPECT_EQ(failed["fault"]["kind"].string(), c.kind);
    EXPECT_EQ(env.files.count("out"), 0u);
  }
}

// --- find ---------------------------------------------------------------

TEST_F(Sdbtool, FindShowsEveryHolderAndTheOneThatWins) {
  // base holds "Fire" twice in block 0 and once in block 1. mod1, later in the order, wins block 0
  // with its string 1. base's block 1 copy wins its block, having no rival there.
  env.files["base"] = Database{{Block(0, {Str("Fire", "1"), Str("Fire", "2")}), Block(1, {Str("Fire")})}}.encode();
  env.files["mod1"] = Database{{Block(0, {Str("Ice"), Str("Fire", "3")})}}.encode();
  env.files["mod2"] = Database{{Block(2, {Str("Ice")})}}.encode();
  Result r = run({"find", "Fire", "base", "mod1", "mod2"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(textLines(r.out), (std::vector<std::string>{"base: block 0, string 0 at offset 10",
                                                        "base: block 0, string 1 at offset 20",
                                                        "base: block 1, string 0 at offset 35: wins",
                                                        "mod1: block 0, string 1 at offset 18: wins"}));
  // --block 0 leaves base's two block-0 copies and mod1's, in load order, with the last the
  // winner.
  const Json found = json({"find", "--block", "0", "Fire", "base", "mod1"}, 0)["found"];
  ASSERT_EQ(found.size(), 3u);
  EXPECT_FALSE(found[0]["wins"].boolean());
  EXPECT_TRUE(found[2]["wins"].boolean());
  EXPECT_EQ(found[2]["file"].string(), "mod1");
  // A name in none of the files prints a single line; the exit table shows that this gives 1.
  EXPECT_EQ(run({"find", "Wind", "base", "mod1"}).out, "\"Wind\": in none of the files\n");
}

// find marks as winners exactly the strings the merge keeps, and every one.
TEST_F(Sdbtool, FindAndTheMergeAgreeOnWhatStands) {
  // In a, string 0 has no name and "X" is held twice with other texts. The cases swap a and b to
  // make each the last file.
  env.files["a"] = Database{{Block(0, {Str("", "anon"), Str("X", "1"), Str("X", "2")})}}.encode();
  env.files["b"] = Database{{Block(0, {Str("Y")})}}.encode();
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      // A string without a name stands only in the last file.
      {{"find", "", "a", "b"}, {"a: block 0, string 0 at offset 10"}},
      {{"find", "", "b", "a"}, {"a: block 0, string 0 at offset 10: wins"}},
      // The last file keeps every copy of a name; an earlier one its first.
      {{"find", "X", "b", "a"}, {"a: block 0, string 1 at offset 19: wins", "a: block 0, string 2 at offset 26: wins"}},
      {{"find", "X", "a", "b"}, {"a: block 0, string 1 at offset 19: wins", "a: block 0, string 2 at offset 26"}},
  };
  for (const auto& c : cases) EXPECT_EQ(textLines(run(c.args).out), c.lines) << c.args[1] << " " << c.args[2];
  // What stands in the merge, with --sources: both copies of X, from a.
  EXPECT_EQ(textLines(run({"merge", "--dry-run", "--sources", "b", "a"}).out),
            (std::vector<std::string>{"would write: 4 strings in 1 block from 2 files",
                                      "block 0: 4 strings: 1 from b, 3 from a", "  0 \"\" from a", "  1 \"X\" from a",
                                      "  2 \"X\" from a", "  3 \"Y\" from b",
                                      "repeat in block 0 \"X\": a holds it again; its strings 1 and 2 both stand "
                                      "(other bytes)",
                                      "0 conflicts, 1 repeat, 0 identical duplicates dropped, 0 strings without a name "
                                      "dropped"}));
}

// Each version's text after the name, its changes against the one that
// stands marked: in brackets, or in colour where asked; as runs in JSON,
// which make the winner of each version.
TEST_F(Sdbtool, FindVersionsMarksWhatEachVersionChanged) {
  // base's string has the lead bytes 0 1 where the winner's are 0 0, so its difference is counted
  // from the lead bytes on.
  env.files["base"] = Database{{Block(3, {Str("Fire", "A stronger fireball.").lead(0, 1)})}}.encode();
  env.files["mod1"] = Database{{Block(3, {Str("Fire", "A weaker fireball.")})}}.encode();
  env.files["mod2"] = Database{{Block(3, {Str("Fire", "A weaker fireball, at last.")})}}.encode();
  const std::vector<std::string> lines = {
      "base: block 3, string 0 at offset 10 (32 bytes differ)",  // from its lead bytes on
      "  lead bytes [-00 01-]{+00 00+}",
      "  \"A [-stronger-]{+weaker+} fireball{+, at last+}.\"",
      "mod1: block 3, string 0 at offset 10 (9 bytes differ)",
      "  \"A weaker fireball{+, at last+}.\"",
      "mod2: block 3, string 0 at offset 10: wins",
      "  \"A weaker fireball, at last.\"",
  };
  // Each version is compared with the winner, mod2's, not with the file before it.
  EXPECT_EQ(textLines(run({"find", "--versions", "Fire", "base", "mod1", "mod2"}).out), lines);
  EXPECT_EQ(run({"find", "--versions", "--color=never", "Fire", "base", "mod1", "mod2"}).out,
            run({"find", "--versions", "Fire", "base", "mod1", "mod2"}).out);
  // With --color always, added text is wrapped in ESC[32m and ESC[m instead of brackets.
  EXPECT_EQ(textLines(run({"find", "--versions", "--color", "always", "Fire", "mod1", "mod2"}).out)[1],
            "  \"A weaker fireball\x1b[32m, at last\x1b[m.\"");
  // An unknown --color value is a usage error that names the value.
  EXPECT_EQ(textLines(run({"find", "--color=sometimes", "Fire", "mod1"}).err)[0],
            "sdbtool: find: --color takes auto, always or never, not 'sometimes'");

  // The winner's differs is null. Each other version's runs, replayed on its own bytes, must give
  // the winner's bytes.
  const Json found = json({"find", "--versions", "Fire", "base", "mod1", "mod2"}, 0)["found"];
  const std::string winner = fromHex(found[2]["bytes_hex"].string());
  EXPECT_TRUE(found[2]["differs"].isNull());
  for (std::size_t v = 0; v < 2; ++v)
    EXPECT_EQ(appliedRuns(found[v]["changes"]["runs"], fromHex(found[v]["bytes_hex"].string()), winner), winner) << v;
  EXPECT_EQ(found[0]["differs"].number(), 32);
}

// --- delta --------------------------------------------------------------

TEST_F(Sdbtool, DeltaWritesTheChangesAndSaysWhatItCannot) {
  // From o.sdb to m.sdb: A changes, B stays, C is gone and D is new. delta writes only A and D.
  // C's removal and the new order cannot be said by a file merged over o.sdb, so it exits 1.
  env.files["o.sdb"] = Database{{Block(0, {Str("A", "1"), Str("B", "2"), Str("C", "3")})}}.encode();
  env.files["m.sdb"] = Database{{Block(0, {Str("A", "1x"), Str("B", "2"), Str("D")})}}.encode();
  Result r = run({"delta", "-o", "mod.sdb", "o.sdb", "m.sdb"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(textLines(r.out),
            (std::vector<std::string>{"wrote mod.sdb: 2 strings that m.sdb adds to or changes in o.sdb",
                                      "block 0: 1 added, 1 changed, 1 unchanged",
                                      "cannot say: block 0 \"C\": m.sdb lacks it; a merge over o.sdb keeps it",
                                      "cannot say: block 0: a merge would put its strings in another order than "
                                      "m.sdb's"}));
  EXPECT_EQ(env.files["mod.sdb"], Database{{Block(0, {Str("A", "1x"), Str("D")})}}.encode());
  const Json j = json({"delta", "--dry-run", "o.sdb", "m.sdb"}, 1);
  EXPECT_EQ(j["blocks"][0]["added"].number(), 1);
  EXPECT_EQ(j["cannot_say"][0]["kind"].string(), "deleted");
  // A file that cannot be had: exit 2, its reason, and nothing written.
  Result missing = run({"delta", "-o", "other.sdb", "o.sdb", "nowhere.sdb"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "sdbtool: nowhere.sdb: Can't open file nowhere.sdb! (No such file or directory)\n");
  EXPECT_EQ(env.files.count("other.sdb"), 0u);
}

TEST_F(Sdbtool, RepairListsEachChangeAndCopiesASoundFileUnchanged) {
  // The sound form: block 4 once, each name once, nothing after the end information.
  const std::string sound = Database{{Block(4, {Str("Fire", "1"), Str("Ice", "2")})}}.encode();
  // odd.sdb holds "Fire" twice in block 4, block 4 under two headers, and a newline after the end
  // information: three changes in all.
  env.files["odd.sdb"] = Database{{Block(4, {Str("Fire", "1"), Str("Fire", "again")}), Block(4, {Str("Ice", "2")})}}
                             .encode() + "\n";
  Result r = run({"repair", "-o", "fixed.sdb", "odd.sdb"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(textLines(r.out),
            (std::vector<std::string>{
                "wrote fixed.sdb: 3 changes to odd.sdb (2 strings)",
                "  block 4, string 1 \"Fire\" at offset 20: a later copy of the name, dropped; a merge sees only the first",
                "  block 4 at offset 34: Block_ID 4 met again, its strings joined to the first block 4",
                "  1 byte after the end information at offset 58, dropped",
            }));
  EXPECT_EQ(env.files["fixed.sdb"], sound);
  env.files["fixed.sdb"] = sound;
  // Repairing a sound file writes an unchanged copy and says so, with its string count.
  Result again = run({"repair", "-o", "copy.sdb", "fixed.sdb"});
  EXPECT_EQ(again.out, "wrote copy.sdb: fixed.sdb needs no repair; copy.sdb is an unchanged copy of it (2 strings)\n");
  EXPECT_EQ(env.files["copy.sdb"], sound);
  // --keep-repeats keeps the second "Fire", leaving two changes: the repeated block and the
  // trailing byte at 58.
  const Json j = json({"repair", "--dry-run", "--keep-repeats", "odd.sdb"}, 0);
  EXPECT_FALSE(j["written"].boolean());
  EXPECT_EQ(j["kept"]["repeats"].number(), 1);
  ASSERT_EQ(j["changes"].array().size(), 2u);
  EXPECT_EQ(j["changes"][0]["kind"].string(), "repeated-block");
  EXPECT_EQ(j["changes"][1]["offset"].number(), 58);
}

TEST_F(Sdbtool, ExportAndImportTurnADatabaseIntoTextAndBack) {
  // The name ends in a byte above 0x7F. Exported with cp1252 it comes out as the two-byte UTF-8
  // form C3 A9 in the JSON text.
  const std::string db = Database{{Block(1, {Str("caf\xE9", "hot")})}}.encode();
  env.files["a.sdb"] = db;
  // "windows-1252" is accepted and reported as cp1252.
  Result r = run({"export", "--encoding", "windows-1252", "-o", "a.json", "a.sdb"});
  EXPECT_EQ(r.out, "wrote a.json: 1 block, 1 string of a.sdb, names in cp1252\n");
  EXPECT_NE(env.files["a.json"].find("\"name\": \"caf\xC3\xA9\""), std::string::npos) << env.files["a.json"];
#ifdef TESSIVAR_HAS_IMPORT
  // Importing the exported text rebuilds the original bytes exactly.
  const Json j = json({"import", "-o", "b.sdb", "a.json"}, 0);
  EXPECT_EQ(j["strings"].number(), 1);
  EXPECT_EQ(env.files["b.sdb"], db);
  // An error names the text's line and column, and nothing is written.
  env.files["bad.json"] = "{\"format\": \"tessivar-sdb\",\n \"version\": 1,\n \"blocks\": ]}";
  Result bad = run({"import", "-o", "c.sdb", "bad.json"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "sdbtool: bad.json: line 3, column 12: syntax error while parsing value - unexpected ']'; expected '[', "
            "'{', or a literal; nothing written\n");
  EXPECT_EQ(env.files.count("c.sdb"), 0u);
  EXPECT_EQ(json({"import", "-o", "c.sdb", "bad.json"}, 1)["error"]["line"].number(), 3);
#endif
}

// --- files of several read chunks -----------------------------------------

// Strings from offset 10 on, "filler 0", "filler 1", ..., taking exactly
// `bytes` bytes (1,000 or more) between them.
std::vector<Str> fillers(int64_t bytes) {
  std::vector<Str> out;
  // Takes 1000 bytes while at least 2000 are left, then all that is left, so the last string takes
  // 1000 to 1999 bytes. For example, 2500 gives 1000 and then 1500.
  for (int64_t left = bytes; left > 0;) {
    const int64_t size = left >= 2000 ? 1000 : left;
    const std::string name = numbered("filler ", static_cast<int>(out.size()));
    // The text is sized so that each long-form string takes exactly `size` bytes with its name.
    // This is why `bytes` must be 1000 or more.
    out.push_back(Str(name, std::string(size - 5 - 2 - name.size() - 1, 'f')).longForm());
    left -= size;
  }
  return out;
}

// An item at each place where the reader's 256 KiB chunks can cut it: its
// ID, its size field or its name on either side of a boundary, and past
// the second one. Every command gives its offset, the fault it holds, the
// likely cause behind it and a read error there as the first chunk's.
TEST_F(Sdbtool, ItemsPastTheFirstReadChunkAreReportedWhereTheyAre) {
  // Places 9, 3 and 1 bytes before the first 256 KiB boundary, on it, 1 after, 4 before the
  // second, and 3 past it.
  constexpr int64_t kChunk = 256 * 1024;
  for (const int64_t at : {kChunk - 9, kChunk - 3, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk - 4, 2 * kChunk + 3}) {
    SCOPED_TRACE(at);
    env.files["b"] = Database{{Block(0, {Str("b")})}}.encode();
    // The fillers take at - 10 bytes after the 5-byte file header and 5-byte block header, so the
    // next string starts exactly at `at`.
    const std::vector<Str> before = fillers(at - 10);
    const std::string n = std::to_string(before.size());
    const std::string where = "(block 0, string " + n + ", offset " + std::to_string(at) + ")";
    // repeated adds "filler 0" again at `at` (size 16, 18 bytes) and then "last" at at + 18. badId
    // adds "subject" with ID 7 at `at`.
    std::vector<Str> repeated = before, badId = before;
    repeated.push_back(Str("filler 0", "again"));
    repeated.push_back(Str("last"));
    badId.push_back(Str("subject").id(7));

    // A name held twice: listed, found and warned of at its offset.
    env.files["f"] = Database{{Block(0, repeated)}}.encode();
    const Json listed = json({"list", "f"}, 0)["blocks"][0]["strings"];
    ASSERT_EQ(listed.size(), before.size() + 2);
    EXPECT_EQ(listed[before.size()]["offset"].number(), at);
    EXPECT_EQ(listed[before.size()]["name"].string(), "filler 0");
    EXPECT_EQ(listed[before.size()]["size"].number(), 16);
    EXPECT_EQ(listed[before.size() + 1]["offset"].number(), at + 18);
    const Json found = json({"find", "filler 0", "f"}, 0)["found"];
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]["offset"].number(), 10);
    EXPECT_EQ(found[1]["offset"].number(), at);
    EXPECT_EQ(textLines(run({"check", "f"}).out),
              (std::vector<std::string>{
                  "f: ok, 1 block, " + std::to_string(before.size() + 2) + " strings",
                  "  warning at offset " + std::to_string(at) + ": block 0, string " + n +
                      ": its name is held already in this block; the last file of a merge keeps every copy, any "
                      "other only the first (\"filler 0\")"}));

    // A read error there: every reader names the offset it stopped at.
    env.inputFaults["f"] = FaultyEnv::InputFault{static_cast<std::size_t>(at)};
    const std::string cannotRead = "Can't read file f! (offset " + std::to_string(at) + ") (Input/output error)";
    EXPECT_EQ(run({"check", "f"}).err, "sdbtool: f: " + cannotRead + "\n");
    EXPECT_EQ(run({"list", "f"}).err, "sdbtool: f: " + cannotRead + "\n");
    EXPECT_EQ(run({"merge", "-o", "out", "b", "f"}).err, "sdbtool: f: " + cannotRead + "\n");
    // answerLoadOrder, given env for both arguments, must report for f the same line as the
    // command line.
    EXPECT_EQ(Json::parse(web::answerLoadOrder(env, env, {"b", "f"}))["files"][1]["line"].string(), cannotRead);
    env.inputFaults.clear();

    // A string with a bad ID there.
    env.files["f"] = Database{{Block(0, badId)}}.encode();
    const std::string badLine = "String " + n + " have a bad ID! " + where;
    EXPECT_EQ(run({"check", "f"}).out, "f: " + badLine + "\n");
    EXPECT_EQ(run({"merge", "-o", "out", "b", "f"}).err, "sdbtool: f: " + badLine + "\n");
    EXPECT_EQ(json({"list", "f"}, 1)["fault"]["offset"].number(), at);
    EXPECT_EQ(Json::parse(web::answerLoadOrder(env, env, {"b", "f"}))["files"][1]["line"].string(), badLine);

    // A block whose size field is 10 too large, its header there: the next
    // block's header is read as a string, and the size field is its likely cause.
    env.files["f"] = Database{{Block(0, before), Block(1, {Str("subject")}).size(22), Block(2, {Str("c")})}}.encode();
    EXPECT_EQ(textLines(run({"check", "f"}).out),
              (std::vector<std::string>{"f: String 1 have a bad ID! (block 1, string 1, offset " +
                                            std::to_string(at + 17) + ")",
                                        "  likely cause: the size field of block 1 (offset " + std::to_string(at) +
                                            ") says 22 bytes, but its strings take 12"}));
    EXPECT_EQ(json({"check", "f"}, 1)["files"][0]["likely_cause"]["offset"].number(), at);
    // None of the failing merges in this iteration left an output.
    EXPECT_EQ(env.files.count("out"), 0u);
  }
}

// --- the command line ---------------------------------------------------

// One exit code table for every command: 0 all is well, 1 a finding, 2 trouble.
TEST_F(Sdbtool, ExitCodesAreOneTableForEveryCommand) {
  env.files["ok"] = Database{{Block(1, {Str("x")})}}.encode();
  env.files["other"] = Database{{Block(1, {Str("y")})}}.encode();
  env.files["broken"] = std::string(1, 0x02);
  // Keys with a folder part act as mod folders. modA and modB each hold one database, in other
  // letter cases, and modC's is broken.
  env.files["modA/x.sdb"] = env.files["ok"];
  env.files["modB/X.SDB"] = env.files["other"];
  env.files["modC/x.sdb"] = env.files["broken"];
  const struct {
    const char* situation;
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {"list: whole", {"list", "ok"}, 0},
      {"list: broken", {"list", "broken"}, 1},
      {"list: missing", {"list", "missing"}, 2},
      {"list: usage", {"list", "--strict", "ok"}, 2},
      {"check: ok", {"check", "ok"}, 0},
      {"check: broken", {"check", "ok", "broken"}, 1},
      {"check: missing", {"check", "ok", "missing"}, 2},
      {"check: usage", {"check"}, 2},
      {"diff: same", {"diff", "ok", "ok"}, 0},
      {"diff: differ", {"diff", "ok", "other"}, 1},
      {"diff: broken", {"diff", "ok", "broken"}, 2},
      {"diff: missing", {"diff", "missing", "ok"}, 2},
      {"diff: usage", {"diff", "ok"}, 2},
      {"merge: merged", {"merge", "-o", "out", "ok", "other"}, 0},
      {"merge: broken", {"merge", "-o", "out", "ok", "broken"}, 1},
      {"merge: missing", {"merge", "-o", "out", "missing", "ok"}, 2},
      {"merge: -o names no file", {"merge", "-o", "", "ok", "other"}, 2},
      {"merge: usage", {"merge", "ok", "other"}, 2},
      {"find: found", {"find", "x", "ok"}, 0},
      {"find: not found", {"find", "z", "ok"}, 1},
      {"find: broken", {"find", "x", "broken"}, 1},
      {"find: missing", {"find", "x", "missing"}, 2},
      {"merge: mod folders", {"merge", "-o", "outdir", "modA", "modB"}, 0},
      {"merge: a broken mod", {"merge", "-o", "outdir", "modA", "modC"}, 1},
      {"merge: folders and files", {"merge", "-o", "outdir", "modA", "ok"}, 2},
      {"merge: --base a file under folders", {"merge", "--base", "ok", "-o", "outdir", "modA", "modB"}, 2},
      {"check: a folder", {"check", "modA"}, 0},
      {"find: mod folders", {"find", "x", "modA", "modB"}, 0},
      {"export: written", {"export", "-o", "out.json", "ok"}, 0},
      {"export: broken", {"export", "-o", "out.json", "broken"}, 1},
      {"export: missing", {"export", "-o", "out.json", "missing"}, 2},
      {"repair: written", {"repair", "-o", "out", "ok"}, 0},
      {"repair: broken", {"repair", "-o", "out", "broken"}, 1},
      {"repair: usage", {"repair", "ok"}, 2},
#ifdef TESSIVAR_HAS_IMPORT
      {"import: broken", {"import", "-o", "out", "ok"}, 1},
      {"import: missing", {"import", "-o", "out", "missing"}, 2},
      {"import: --encoding", {"import", "--encoding", "cp1252", "-o", "out", "ok"}, 2},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args).code, c.code) << c.situation;
    // With --json: one document whatever happens, holding the same code.
    std::vector<std::string> args = c.args;
    // --json last, after the operands, where the parser must still accept it.
    args.push_back("--json");
    const Result r = run(args);
    EXPECT_EQ(r.code, c.code) << c.situation;
    EXPECT_EQ(Json::parse(r.out)["exit_code"].number(), c.code) << c.situation << "\n" << r.out;
  }
  // An output that cannot be written is trouble too.
  env.failCommit = true;
  EXPECT_EQ(run({"merge", "-o", "out", "ok", "other"}).code, 2);
  EXPECT_EQ(json({"merge", "-o", "out", "ok", "other"}, 2)["fault"]["kind"].string(), "cannot-write");
}

TEST_F(Sdbtool, UsageErrorsPointToTheCommandsHelp) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, "sdbtool: no command given\nUsage: sdbtool [OPTION]... COMMAND [OPTION]... ARGUMENT...\n"
           "Try 'sdbtool --help' for more.\n"},
      {{"lsit", "a"}, "sdbtool: unknown command 'lsit'; did you mean 'list'?\n"
                      "Usage: sdbtool [OPTION]... COMMAND [OPTION]... ARGUMENT...\nTry 'sdbtool --help' for more.\n"},
      {{"list", "a", "b"}, "sdbtool: list: too many files\nUsage: sdbtool list [--block N] [--name TEXT] [--json] DB\n"
                           "Try 'sdbtool list --help' for more.\n"},
      {{"diff", "--strict", "a", "b"}, "sdbtool: diff: unknown option '--strict'\nUsage: sdbtool diff [--versions] "
                                       "[--color auto|always|never] [-q] [--json] A B\n"
                                       "Try 'sdbtool diff --help' for more.\n"},
      {{"check", "--as", "base", "a"}, "sdbtool: check: --as takes foreground or background, not 'base'\n"
                                      "Usage: sdbtool check [--as foreground|background] [--strict] [-q] [--json]\n"
                                      "                     DB...\n"
                                      "Try 'sdbtool check --help' for more.\n"},
      {{"list", "--block", "12", "a"}, "sdbtool: list: --block takes a Block_ID from 0 to 9, not '12'\n"
                                       "Usage: sdbtool list [--block N] [--name TEXT] [--json] DB\n"
                                       "Try 'sdbtool list --help' for more.\n"},
      {{"list", "--encoding", "klingon", "a"},
       "sdbtool: unknown encoding 'klingon'; known are cp1252, cp1251, cp1250, cp932, cp936 and utf-8\n"
       "Usage: sdbtool list [--block N] [--name TEXT] [--json] DB\nTry 'sdbtool list --help' for more.\n"},
  };
  // Every usage error exits 2, prints nothing on standard output, and ends with a pointer to the
  // matching help.
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.code, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
  }
  // Even a usage error prints one JSON document, of kind usage.
  EXPECT_EQ(json({"lsit"}, 2)["error"]["kind"].string(), "usage");
}

// Every option that takes a value, given an empty one, by every command
// that takes it: refused as a usage error that names it, but --name, whose
// empty text every name holds.
TEST_F(Sdbtool, EveryOptionWithAnEmptyValue) {
  env.files["a.sdb"] = Database{{Block(3, {Str("Fire"), Str("Ice")})}}.encode();
  env.files["b.sdb"] = Database{{Block(3, {Str("Fire", "2")})}}.encode();
  env.files["a.json"] = "";
  // One set of operands for each runnable command. The ASSERT below fails when a command is added
  // without one.
  const std::map<std::string_view, std::vector<std::string>> operands = {
      {"list", {"a.sdb"}},           {"check", {"a.sdb"}},          {"diff", {"a.sdb", "b.sdb"}},
      {"merge", {"a.sdb", "b.sdb"}}, {"find", {"Fire", "a.sdb"}},   {"delta", {"a.sdb", "b.sdb"}},
      {"export", {"a.sdb"}},         {"import", {"a.json"}},        {"repair", {"a.sdb"}},
  };
  const std::map<std::string_view, std::string> refused = {
      {"output", "the output -o names no file"},
      {"as", "--as takes foreground or background, not ''"},
      {"block", "--block takes a Block_ID from 0 to 9, not ''"},
      {"base", "--base names no file"},
      {"color", "--color takes auto, always or never, not ''"},
  };
  int tried = 0;
  for (const sdbtool::CommandInfo& command : sdbtool::commands()) {
    // Entries without a run function are not commands to try.
    if (command.run == nullptr) continue;
    ASSERT_TRUE(operands.count(command.name)) << command.name;
    for (const sdbtool::OptionInfo& option : sdbtool::options()) {
      // Skips options that take no value, hidden ones, and those this command does not take.
      if (option.value.empty() || option.hidden || !option.takenBy(command.name)) continue;
      const std::string name(command.name);
      std::vector<std::string> args = {name, option.longForm(), ""};
      // Adds -o out where the command takes it, so the refusal is about the option under test, not
      // a missing output.
      if (option.id != sdbtool::OptionId::kOutput && sdbtool::takes(command.name, sdbtool::OptionId::kOutput))
        args.insert(args.end(), {"-o", "out"});
      args.insert(args.end(), operands.at(command.name).begin(), operands.at(command.name).end());
      SCOPED_TRACE(::testing::PrintToString(args));
      const std::map<std::string, std::string> before = env.files;
      const Result r = run(args);
      ++tried;
      // An empty --name matches every name. Erasing elements 1 and 2 (the option and its empty
      // value) must give the same output, with exit 0.
      if (option.id == sdbtool::OptionId::kName) {
        std::vector<std::string> all = args;
        all.erase(all.begin() + 1, all.begin() + 3);
        EXPECT_EQ(r.out, run(all).out);
        EXPECT_EQ(r.code, 0);
        continue;
      }
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out, "");
      std::string expected = "sdbtool: " + name + ": ";
      // import refuses --encoding with its own message. Other commands treat the empty name as an
      // unknown encoding, without the command prefix.
      if (option.id != sdbtool::OptionId::kEncoding)
        expected += refused.at(option.longName);
      else if (name == "import")
        expected += "the text names its own encoding; --encoding is export's";
      else
        expected = "sdbtool: unknown encoding ''; known are cp1252, cp1251, cp1250, cp932, cp936 and utf-8";
      EXPECT_EQ(textLines(r.err)[0], expected);
      // A refused option must leave every file as it was.
      EXPECT_EQ(env.files, before);
    }
  }
  // At least 15 pairs must be tried, so tables that leave the loop empty cannot pass unseen.
  EXPECT_GE(tried, 15);
}

// --block other than 0, a Block_ID met twice, and text found inside a name
// rather than at its start, letter case as it is.
TEST_F(Sdbtool, BlockAndNameFiltersFindWhatTheySay) {
  env.files["a.sdb"] = Database{{Block(7, {Str("Fireball"), Str("Bonfire"), Str("Ice")}),
                                 Block(0, {Str("Wildfire")}), Block(7, {Str("Spitfire")})}}.encode();
  env.files["b.sdb"] = Database{{Block(7, {Str("Ice", "2")}), Block(0, {Str("Ice")})}}.encode();
  EXPECT_EQ(textLines(run({"list", "--block", "7", "--name", "fire", "a.sdb"}).out),
            (std::vector<std::string>{"file header: database size field 74 bytes",
                                      "block 7 at offset 5: size field 33 bytes",
                                      "  string 1 at offset 23: size 10, short form, name \"Bonfire\"",
                                      "block 7: 3 strings, 33 bytes",
                                      "block 7 at offset 61: size field 13 bytes",
                                      "  string 0 at offset 66: size 11, short form, name \"Spitfire\"",
                                      "block 7: 1 string, 13 bytes",
                                      "end information at offset 79; the blocks take 74 bytes"}));
  EXPECT_EQ(run({"find", "--block", "7", "Ice", "a.sdb", "b.sdb"}).out,
            "a.sdb: block 7, string 2 at offset 35\nb.sdb: block 7, string 0 at offset 10: wins\n");
  EXPECT_EQ(run({"find", "--block", "0", "Ice", "a.sdb", "b.sdb"}).out, "b.sdb: block 0, string 0 at offset 24: wins\n");
}

// A dry run reports what the run would, says "would write", and writes
// nothing, with -o or without it.
TEST_F(Sdbtool, DryRunsReportWhatTheRunWouldAndWriteNothing) {
  env.files["a.sdb"] = Database{{Block(0, {Str("a"), Str("b", "x"), Str("a", "y")})}}.encode();
  env.files["b.sdb"] = Database{{Block(0, {Str("a", "z"), Str("c")})}}.encode();
  const std::map<std::string_view, std::vector<std::string>> operands = {
      {"merge", {"a.sdb", "b.sdb"}}, {"delta", {"a.sdb", "b.sdb"}}, {"repair", {"a.sdb"}}};
  for (const sdbtool::CommandInfo& command : sdbtool::commands()) {
    // Only the commands that take --dry-run are checked, read from the command table.
    if (!sdbtool::takes(command.name, sdbtool::OptionId::kDryRun)) continue;
    ASSERT_TRUE(operands.count(command.name)) << command.name;
    const std::string name(command.name);
    std::vector<std::string> args = {name, "-o", "out"};
    args.insert(args.end(), operands.at(command.name).begin(), operands.at(command.name).end());
    SCOPED_TRACE(name);
    const std::map<std::string, std::string> before = env.files;
    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    const Result would = run(dry);
    EXPECT_EQ(env.files, before);
    std::vector<std::string> unnamed = dry;
    // Erasing elements 1 and 2 drops "-o" and "out".
    unnamed.erase(unnamed.begin() + 1, unnamed.begin() + 3);
    const Result withoutOutput = run(unnamed);
    EXPECT_EQ(env.files, before);
    EXPECT_FALSE(json(dry, would.code)["written"].boolean());
    const Result did = run(args);
    EXPECT_EQ(env.files.count("out"), 1u);
    env.files.erase("out");
    EXPECT_EQ(would.code, did.code);
    // "wrote out:" is ten characters. The rest of the output must match each dry run's text after
    // its own prefix.
    ASSERT_EQ(did.out.substr(0, 10), "wrote out:");
    EXPECT_EQ(would.out, "would write out:" + did.out.substr(10));
    EXPECT_EQ(withoutOutput.out, "would write:" + did.out.substr(10));
  }
}

TEST_F(Sdbtool, HelpVersionAndOptionsAnywhere) {
  const Result help = run({"--help"});
  EXPECT_EQ(help.code, 0);
  // /?, -? and "help" all give the same text as --help.
  EXPECT_EQ(run({"/?"}).out, help.out);
  EXPECT_EQ(run({"-?"}).out, help.out);
  EXPECT_EQ(run({"merge", "-?"}).out, run({"merge", "--help"}).out);
  EXPECT_EQ(run({"help"}).out, help.out);
  for (const char* command : {"list", "check", "diff", "merge", "find"}) {
    const Result own = run({"help", command});
    EXPECT_EQ(own.code, 0);
    EXPECT_EQ(own.out, run({command, "--help"}).out);
    EXPECT_NE(own.out.find("\nExample: sdbtool " + std::string(command)), std::string::npos) << command;
    // Each help line fits in 79 columns.
    for (const std::string& line : textLines(own.out)) EXPECT_LE(line.size(), 79u) << line;
  }
  for (const std::string& line : textLines(help.out)) EXPECT_LE(line.size(), 79u) << line;
  const Result version = run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.substr(0, 20), "sdbtool (Tessivar) 2");

  env.files["a.sdb"] = Database{{Block(1, {Str("x")})}}.encode();
  // --json before or after the command gives the same output.
  EXPECT_EQ(run({"--json", "check", "a.sdb"}).out, run({"check", "a.sdb", "--json"}).out);
  env.files["-odd"] = Database{}.encode();
  // "--" ends the options, so "-odd" is read as a file. An empty Database holds no blocks.
  EXPECT_EQ(run({"check", "--", "-odd"}).out, "-odd: ok, 0 blocks, 0 strings\n");
}

TEST_F(Sdbtool, LoadOrderFromAFile) {
  env.files["mods/a.sdb"] = Database{{Block(1, {Str("x", "a")})}}.encode();
  env.files["mods/b.sdb"] = Database{{Block(1, {Str("x", "b")})}}.encode();
  env.files["/abs/c.sdb"] = Database{{Block(2, {Str("y")})}}.encode();
  // The list holds a "#" comment, CRLF endings, a blank line, spaces around a name, and an
  // absolute path with no final newline. Relative names resolve against the list's folder, mods/;
  // the absolute one stays as written.
  env.files["mods/order.txt"] = "# my load order\r\na.sdb\r\n\r\n  b.sdb  \n/abs/c.sdb";
  const Json report = json({"merge", "--dry-run", "@mods/order.txt"}, 0);
  EXPECT_EQ(strings(report["inputs"], "file"), (std::vector<std::string>{"mods/a.sdb", "mods/b.sdb", "/abs/c.sdb"}));
  // Winner 1 is mods/b.sdb, the later holder of "x".
  EXPECT_EQ(report["conflicts"][0]["winner"].number(), 1);
  Result missing = run({"check", "@nowhere.txt"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err, "sdbtool: nowhere.txt: Can't open file nowhere.txt! (No such file or directory)\n");
  // As editors on Windows write it: a byte-order mark first, \ between folders.
  env.files["mods/sub/d.sdb"] = Database{{Block(3, {Str("z")})}}.encode();
  // A UTF-8 byte-order mark at the start is skipped, and "\" is read as a folder separator.
  env.files["mods/windows.txt"] = "\xEF\xBB\xBF" "a.sdb\r\nsub\\d.sdb\r\n";
  EXPECT_EQ(strings(json({"merge", "--dry-run", "@mods/windows.txt"}, 0)["inputs"], "file"),
            (std::vector<std::string>{"mods/a.sdb", "mods/sub/d.sdb"}));
  // A mark in a path that is not at the start shows as one.
  env.files["mods/marked.txt"] = "a.sdb\n\xEF\xBB\xBF" "b.sdb\n";
  EXPECT_EQ(run({"check", "@mods/marked.txt"}).err,
            "sdbtool: mods/\\ufeffb.sdb: Can't open file mods/\\ufeffb.sdb! (No such file or directory)\n");
}

TEST_F(Sdbtool, NamesInTheGamesCodePage) {
  // "Огонь" in cp1251, then 0x98, which cp1251 leaves undefined.
  env.files["ru.sdb"] = Database{{Block(0, {Str("\xce\xe3\xee\xed\xfc\x98")})}}.encode();
  // With --encoding, bytes that decode are shown as text. The last byte, which cp1251 leaves
  // undefined, stays \x98.
  Result r = run({"list", "--encoding", "cp1251", "ru.sdb"});
  EXPECT_EQ(textLines(r.out)[2], "  string 0 at offset 10: size 9, short form, name \"Огонь\\x98\"");
  // Encoding names are matched without regard to letter case.
  const Json name = json({"list", "--encoding", "CP1251", "ru.sdb"}, 0)["blocks"][0]["strings"][0];
  EXPECT_EQ(name["name_text"].string(), "Огонь\\x98");
  EXPECT_EQ(name["name_hex"].string(), "cee3eeedfc98");
  // Without an encoding (here), bytes; a control character decoded stays escaped.
  EXPECT_EQ(textLines(run({"list", "ru.sdb"}).out)[2],
            "  string 0 at offset 10: size 9, short form, name \"\\xce\\xe3\\xee\\xed\\xfc\\x98\"");
  // A name typed is read in the code page too.
  EXPECT_EQ(run({"find", "--encoding", "cp1251", "Огонь", "ru.sdb"}).out, "\"Огонь\": in none of the files\n");
  // ru2.sdb holds the name without the extra byte, so the typed name, encoded in cp1251, matches
  // it exactly.
  env.files["ru2.sdb"] = Database{{Block(0, {Str("\xce\xe3\xee\xed\xfc")})}}.encode();
  EXPECT_EQ(run({"find", "--encoding", "cp1251", "Огонь", "ru2.sdb"}).out, "ru2.sdb: block 0, string 0 at offset 10: wins\n");
  // --name is also encoded in the code page and matched inside the name.
  EXPECT_EQ(textLines(run({"list", "--encoding", "cp1251", "--name", "гон", "ru2.sdb"}).out)[2],
            "  string 0 at offset 10: size 8, short form, name \"Огонь\"");
  // A character cp1251 cannot hold is a usage error, exit 2.
  const Result unwritable = run({"find", "--encoding", "cp1251", "火", "ru2.sdb"});
  EXPECT_EQ(unwritable.code, 2);
  EXPECT_EQ(textLines(unwritable.err)[0], "sdbtool: find: '火' cannot be written in cp1251");
  // Under utf-8, ESC decodes but stays escaped as \x1b.
  env.files["ctl.sdb"] = Database{{Block(0, {Str("a\x1b" "b")})}}.encode();
  EXPECT_EQ(textLines(run({"list", "--encoding", "utf-8", "ctl.sdb"}).out)[2],
            "  string 0 at offset 10: size 6, short form, name \"a\\x1bb\"");
}

TEST_F(Sdbtool, PathsAndLongNamesAreShownSafely) {
  // A path with an escape sequence and a 0xff byte is shown escaped in text and JSON, while
  // file_hex keeps the raw bytes.
  const std::string hostile = "x\x1b[31m\xff.sdb";
  env.files[hostile] = std::string(1, 0x02);
  Result r = run({"check", hostile});
  EXPECT_EQ(r.out, "x\\x1b[31m\\xff.sdb: Wrong format of file x\\x1b[31m\\xff.sdb! (offset 0)\n");
  const Json checked = json({"check", hostile}, 1)["files"][0];
  EXPECT_EQ(checked["file"].string(), "x\\x1b[31m\\xff.sdb");
  EXPECT_EQ(checked["file_hex"].string(), "781b5b33316dff2e736462");
  // A path of two control bytes that does not exist: trouble (2), its name still escaped.
  EXPECT_EQ(json({"check", "\x01\x1f"}, 2)["files"][0]["file"].string(), "\\x01\\x1f");

  // A 1900-byte name is cut to its first 60 bytes and "...", followed by the full length.
  env.files["long.sdb"] = Database{{Block(0, {Str(std::string(1900, 'n'))})}}.encode();
  EXPECT_EQ(textLines(run({"list", "long.sdb"}).out)[2],
            "  string 0 at offset 10: size 1903, long form, name \"" + std::string(60, 'n') + "...\" (1,900 bytes)");
}

}  // namespace
}  // namespace tessivar
