#include "sdbtool/sdbtool.h"

#include <gtest/gtest.h>

#include "testing/database_builder.h"
#include "testing/json.h"
#include "core/memory_env.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

struct Result {
  int code;
  std::string out, err;
};

class Sdbtool : public ::testing::Test {
 protected:
  Result run(const std::vector<std::string>& args) {
    StringSink out, err;
    const int code = sdbtool::run(args, env, out, err);
    return {code, out.text(), err.text()};
  }
  MemoryEnv env;
};

TEST_F(Sdbtool, ListShowsEveryItemWithNamesMadeSafe) {
  env.files["a.sdb"] = Database{{Block(3, {Str("abc"), Str("l\x1b[2J\\\xff", std::string(200, 'x'))})}}.encode();
  Result r = run({"list", "a.sdb"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "file header: database size field 228 bytes\n"
            "block 3 at offset 5: size field 223 bytes\n"
            "  string 0 at offset 10: size 6, short form, name \"abc\"\n"
            "  string 1 at offset 18: size 210, long form, name \"l\\x1b[2J\\x5c\\xff\"\n"
            "block 3: 2 strings, 223 bytes\n"
            "end information at offset 233; the blocks take 228 bytes\n");

  Result json = run({"list", "--json", "a.sdb"});
  EXPECT_EQ(json.code, 0);
  const Json listing = Json::parse(json.out);
  EXPECT_EQ(listing.keys(), (std::vector<std::string>{"file", "file_hex", "database_size_field", "blocks", "blocks_bytes",
                                                      "end_information_offset", "fault"}));
  EXPECT_EQ(listing["database_size_field"].number(), 228);
  ASSERT_EQ(listing["blocks"].size(), 1u);
  const Json& block = listing["blocks"][0];
  EXPECT_EQ(block["size_field"].number(), 223);
  EXPECT_EQ(block["string_count"].number(), 2);
  ASSERT_EQ(block["strings"].size(), 2u);
  const Json& second = block["strings"][1];
  EXPECT_EQ(second.keys(), (std::vector<std::string>{"index", "offset", "size", "form", "name", "name_hex"}));
  EXPECT_EQ(second["offset"].number(), 18);
  EXPECT_EQ(second["form"].string(), "long");
  EXPECT_EQ(second["name"].string(), "l\\x1b[2J\\x5c\\xff");
  EXPECT_EQ(second["name_hex"].string(), "6c1b5b324a5cff");
  EXPECT_EQ(listing["end_information_offset"].number(), 233);
  EXPECT_TRUE(listing["fault"].isNull());
}

TEST_F(Sdbtool, ListStopsAtTheFaultAndSaysWhereItIs) {
  env.files["cut.sdb"] = Database{{Block(1, {Str("abc"), Str("def")})}}.encode().substr(0, 20);
  Result r = run({"list", "cut.sdb"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "file header: database size field 21 bytes\nblock 1 at offset 5: size field 16 bytes\n"
            "  string 0 at offset 10: size 6, short form, name \"abc\"\n");
  EXPECT_EQ(r.err, "sdbtool: cut.sdb: String 1 has an unterminated name in file cut.sdb! (block 1, string 1, offset 18)\n");
  Result json = run({"list", "--json", "cut.sdb"});
  EXPECT_EQ(json.code, 1);
  const Json fault = Json::parse(json.out)["fault"];
  EXPECT_EQ(fault.keys(), (std::vector<std::string>{"kind", "message", "block", "string", "offset"}));
  EXPECT_EQ(fault["kind"].string(), "unterminated-name");
  EXPECT_EQ(fault["message"].string(), "String 1 has an unterminated name in file cut.sdb!");
  EXPECT_EQ(fault["offset"].number(), 18);

  EXPECT_EQ(run({"list", "missing.sdb"}).code, 2);
}

// Each kind of fault, with the offset where its item starts.
TEST_F(Sdbtool, CheckGivesEachFaultWhereItsItemStarts) {
  std::vector<Str> many;
  for (int i = 0; i <= kSlotsPerBlock; ++i) many.push_back(Str(numbered("s", i)));
  const std::string tooMany = Database{{Block(0, many)}}.encode();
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
      {"end information", Database{{Block(1, {Str("a")})}}.end("\x00\x00\x02\x0C").encode(),
       "f: Bad end information in file f! (offset 16)"},
      {"missing", "", "missing: Can't open file missing!"},
  };
  for (const auto& c : cases) {
    if (c.db.empty()) {
      Result r = run({"check", "missing"});
      EXPECT_EQ(r.out, c.line + "\n") << c.what;
      continue;
    }
    env.files["f"] = c.db;
    Result r = run({"check", "f"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.out, c.line + "\n") << c.what;
  }
}

TEST_F(Sdbtool, CheckWarnsOfWhatAMergeAcceptsButIsLikelyAMistake) {
  // "a" takes 6 bytes, ("a", "again") 11, "" 5.
  const Str a("a"), again("a", "again"), empty("");
  const struct {
    const char* what;
    std::string db;
    std::string warning;  // after "  warning at offset "
  } cases[] = {
      {"database size", Database{{Block(1, {a})}}.size(9).encode(),
       "1: the database size field says 9 bytes, the blocks take 11"},
      {"block size", Database{{Block(1, {a, again}).size(8)}}.encode(),
       "5: the size field of block 1 says 8 bytes, its strings take 17"},
      {"repeated Block_ID", Database{{Block(1, {a}), Block(1, {Str("b")})}}.encode(),
       "16: Block_ID 1 appears again; its strings join the block's earlier ones"},
      {"repeated name, across headers", Database{{Block(1, {a}), Block(2, {a}), Block(1, {again})}}.encode(),
       "32: block 1, string 0: its name is held already in this block, and a merge only ever sees the first "
       "(\"a\")"},
      {"long form read as short", Database{{Block(4, {Str("").sizeField(bytes({0x07}))})}}.encode(),
       "10: block 4, string 0: its size field reads as the short form but looks written in the long form"},
      {"empty name", Database{{Block(0, {empty})}}.encode(),
       "10: block 0, string 0: its name is empty, so a background never adds it"},
  };
  env.files["w.sdb"] = cases[5].db;
  const Json checked = Json::parse(run({"check", "--json", "w.sdb"}).out);
  EXPECT_TRUE(checked["ok"].boolean());
  const Json& file = checked["files"][0];
  EXPECT_EQ(file["file"].string(), "w.sdb");
  EXPECT_EQ(file["line"].string(), "ok, 1 block, 1 string");
  ASSERT_EQ(file["warnings"].size(), 1u);
  EXPECT_EQ(file["warnings"][0]["kind"].string(), "empty-name");
  EXPECT_EQ(file["warnings"][0]["message"].string(), "block 0, string 0: its name is empty, so a background never adds it");
  EXPECT_EQ(file["warnings"][0]["offset"].number(), 10);
  for (const auto& c : cases) {
    env.files["w.sdb"] = c.db;
    Result r = run({"check", "w.sdb"});
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("  warning at offset " + c.warning + "\n"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(run({"check", "--strict", "w.sdb"}).code, 1) << c.what;
  }
  env.files["fine.sdb"] = Database{{Block(1, {a, Str("b")})}}.encode();
  Result fine = run({"check", "--strict", "fine.sdb", "w.sdb"});
  EXPECT_EQ(fine.code, 1);
  EXPECT_EQ(fine.out.substr(0, fine.out.find('\n')), "fine.sdb: ok, 1 block, 2 strings");
  EXPECT_EQ(run({"check", "--strict", "fine.sdb"}).code, 0);
}

TEST_F(Sdbtool, DiffByBlockAndName) {
  env.files["a"] = Database{{Block(0, {Str("same"), Str("changed", "old"), Str("gone")}), Block(1, {Str("x")})}}.encode();
  env.files["b"] = Database{{Block(0, {Str("same"), Str("changed", "new"), Str("\x01new")}), Block(2, {Str("x")})}}.encode();
  Result r = run({"diff", "a", "b"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            "only in a: block 0 \"gone\"\nonly in a: block 1 \"x\"\n"
            "only in b: block 0 \"\\x01new\"\nonly in b: block 2 \"x\"\n"
            "different: block 0 \"changed\"\n"
            "1 identical, 2 only in a, 2 only in b, 1 different\n");
  Result json = run({"diff", "--json", "a", "b"});
  EXPECT_EQ(json.code, 1);
  const Json onlyInB = Json::parse(json.out)["only_in_b"];
  ASSERT_EQ(onlyInB.size(), 2u);
  EXPECT_EQ(onlyInB[0]["name"].string(), "\\x01new");
  EXPECT_EQ(onlyInB[0]["name_hex"].string(), "016e6577");
  EXPECT_EQ(onlyInB[1]["name"].string(), "x");

  // The same strings in another order, and in other blocks headers.
  env.files["c"] = Database{{Block(1, {Str("x")}), Block(0, {Str("gone"), Str("same")}), Block(0, {Str("changed", "old")})}}.encode();
  Result reordered = run({"diff", "a", "c"});
  EXPECT_EQ(reordered.code, 0);
  EXPECT_EQ(reordered.out, "4 identical, 0 only in a, 0 only in c, 0 different\nthe same strings stand in another order\n");
  EXPECT_EQ(run({"diff", "a", "a"}).out, "4 identical, 0 only in a, 0 only in a, 0 different\n");

  env.files["broken"] = Database{}.end("x").encode();
  Result trouble = run({"diff", "a", "broken"});
  EXPECT_EQ(trouble.code, 2);
  EXPECT_EQ(trouble.err, "sdbtool: broken: Bad end information in file broken! (offset 5)\n");
}

TEST_F(Sdbtool, MergeReportsSourcesAndConflicts) {
  env.files["base"] = Database{{Block(0, {Str("fire", "v1"), Str("ice", "v1"), Str("", "anon")})}}.encode();
  env.files["mod1"] = Database{{Block(0, {Str("fire", "v2"), Str("ice", "v1")}), Block(3, {Str("new")})}}.encode();
  env.files["mod2"] = Database{{Block(0, {Str("fire", "v3")})}}.encode();
  Result r = run({"merge", "out", "base", "mod1", "mod2"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "wrote out: 3 strings in 2 blocks from 3 files\n"
            "block 0: 2 strings: 1 from mod1, 1 from mod2\n"
            "block 3: 1 string: 1 from mod1\n"
            "conflict in block 0 \"fire\": mod2 wins over base, mod1\n"
            "1 conflict, 1 identical duplicate dropped, 1 string without a name dropped\n");
  const std::string merged = Database{{Block(0, {Str("fire", "v3"), Str("ice", "v1")}), Block(3, {Str("new")})}}.encode();
  EXPECT_EQ(env.files["out"], merged);

  Result json = run({"merge", "--json", "--dry-run", "out", "base", "mod1", "mod2"});
  EXPECT_EQ(json.code, 0);
  const Json report = Json::parse(json.out);
  EXPECT_FALSE(report["written"].boolean());
  std::vector<std::string> inputs;
  for (const Json& in : report["inputs"].array()) inputs.push_back(in["file"].string());
  EXPECT_EQ(inputs, (std::vector<std::string>{"base", "mod1", "mod2"}));
  EXPECT_EQ(report["strings"].number(), 3);
  std::vector<std::vector<int64_t>> from;  // block, input, strings
  for (const Json& b : report["blocks"].array())
    for (const Json& f : b["from"].array()) from.push_back({b["block"].number(), f["input"].number(), f["strings"].number()});
  EXPECT_EQ(from, (std::vector<std::vector<int64_t>>{{0, 1, 1}, {0, 2, 1}, {3, 1, 1}}));
  ASSERT_EQ(report["conflicts"].size(), 1u);
  const Json& conflict = report["conflicts"][0];
  EXPECT_EQ(conflict["name"].string(), "fire");
  EXPECT_EQ(conflict["winner"].number(), 2);
  EXPECT_EQ(conflict["dropped"].size(), 2u);
  EXPECT_EQ(conflict["dropped"][0].number(), 0);
  EXPECT_EQ(conflict["dropped"][1].number(), 1);
  EXPECT_EQ(report["identical_duplicates"].number(), 1);
  EXPECT_EQ(report["nameless_dropped"].number(), 1);

  // A dry run writes nothing; a broken input is named; so is an output that
  // cannot be made.
  env.files.erase("out");
  EXPECT_EQ(run({"merge", "--dry-run", "out", "base", "mod1"}).out.substr(0, 16), "would write out:");
  EXPECT_EQ(env.files.count("out"), 0u);
  env.files["bad"] = std::string(1, 0x02);
  Result broken = run({"merge", "out", "base", "bad", "mod2"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err, "sdbtool: bad: Wrong format of file bad! (offset 0)\n");
  EXPECT_EQ(run({"merge", "", "base", "mod1"}).err, "sdbtool: : Can't create file !\n");

  // A block that overflows once the merge so far is laid under a later file.
  std::vector<Str> full;
  for (int i = 0; i < kSlotsPerBlock; ++i) full.push_back(Str(numbered("s", i)));
  env.files["full"] = Database{{Block(0, full)}}.encode();
  Result overflow = run({"merge", "out", "base", "mod1", "full"});
  EXPECT_EQ(overflow.code, 1);
  EXPECT_EQ(overflow.err,
            "sdbtool: full: Block 0 would hold more than 2000 strings with the files before full merged under it! "
            "(block 0)\n");
}

TEST_F(Sdbtool, UsageErrorsAndHelp) {
  const struct {
    std::vector<std::string> args;
    int code;
    std::string errStart;
  } cases[] = {
      {{}, 2, "sdbtool: no command given\nUsage: sdbtool COMMAND"},
      {{"frobnicate"}, 2, "sdbtool: unknown command 'frobnicate'\n"},
      {{"list"}, 2, "sdbtool: list: too few files\nUsage: sdbtool list"},
      {{"list", "a", "b"}, 2, "sdbtool: list: too many files\n"},
      {{"diff", "--strict", "a", "b"}, 2, "sdbtool: diff: unknown option '--strict'\n"},
      {{"merge", "out", "a"}, 2, "sdbtool: merge: too few files\n"},
      {{"--help"}, 0, ""},
      {{"merge", "--help"}, 0, ""},
  };
  for (const auto& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out.empty(), c.code != 0) << ::testing::PrintToString(c.args);
  }
  // A file whose name starts with a dash, after --.
  env.files["-odd"] = Database{}.encode();
  EXPECT_EQ(run({"check", "--", "-odd"}).out, "-odd: ok, 0 blocks, 0 strings\n");
}

}  // namespace
}  // namespace tessivar
