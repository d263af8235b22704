/*
 * Tests the JSON answers the web page gets. answerLoadOrder reads dropped files in a given order,
 * gives a line per file, merges them and saves the merged bytes into a second env under
 * web::kMergedPath. versionsOf lists every copy of one name in one block, and answerDelta builds a
 * delta and saves it under web::kDeltaPath. Merged and delta results are checked against the
 * command-line tool run on the same files, so the page and the tool must agree byte for byte. A
 * broken input or a failing merge must leave nothing saved.
 */
#include "web/page_answer.h"

#include <gtest/gtest.h>

#include "core/messages.h"
#include "sdbtool/sdbtool.h"
#include "testing/database_builder.h"
#include "testing/json.h"
#include "testing/memory_env.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

class PageAnswer : public ::testing::Test {
 protected:
  Json answer(const std::vector<std::string>& order) {
    // saved is cleared on each call, so a file saved by an earlier answer in the same test cannot
    // satisfy a later "nothing saved" check.
    saved.files.clear();
    return Json::parse(web::answerLoadOrder(dropped, saved, order));
  }
  // dropped holds the input files, and saved receives whatever an answer writes.
  MemoryEnv dropped, saved;
};

TEST_F(PageAnswer, MergesWhatTheToolMergesAndSaysWhereEachStringCameFrom) {
  dropped.files["base.sdb"] = Database{{Block(2, {Str("Fire", "1"), Str("Ice")})}}.encode();
  dropped.files["mod.sdb"] = Database{{Block(2, {Str("Fire", "2"), Str("Wind")})}}.encode();
  const Json a = answer({"base.sdb", "mod.sdb"});

  ASSERT_EQ(a["files"].size(), 2u);
  EXPECT_EQ(a["files"][0]["file"].string(), "base.sdb");
  EXPECT_TRUE(a["files"][1]["ok"].boolean());
  // mod.sdb holds one block with two strings, Fire and Wind, so this is its summary line.
  EXPECT_EQ(a["files"][1]["line"].string(), "ok, 1 block, 2 strings");
  EXPECT_TRUE(a["merge_error"].isNull());

  const Json& merge = a["merge"];
  ASSERT_EQ(merge["blocks"].size(), 1u);
  const Json& sources = merge["blocks"][0]["sources"];
  std::vector<std::pair<int64_t, std::string>> rows;
  for (const Json& s : sources.array()) rows.emplace_back(s["input"].number(), s["name"].string());
  // mod.sdb's strings (input 1) come first in its order. They are followed by Ice, which only
  // base.sdb (input 0) has.
  EXPECT_EQ(rows, (std::vector<std::pair<int64_t, std::string>>{{1, "Fire"}, {1, "Wind"}, {0, "Ice"}}));
  // Only Fire is in both inputs. Its slot 0 is won by input 1, and input 0's copy is dropped.
  ASSERT_EQ(merge["conflicts"].size(), 1u);
  EXPECT_EQ(merge["conflicts"][0]["slot"].number(), 0);
  EXPECT_EQ(merge["conflicts"][0]["winner"].number(), 1);
  EXPECT_EQ(merge["conflicts"][0]["dropped"].size(), 1u);
  EXPECT_EQ(merge["conflicts"][0]["dropped"][0].number(), 0);

  FaultyEnv tool;
  tool.files = dropped.files;
  // The tool gets base.sdb as background, mod.sdb as foreground and "out" as output. The page must
  // have saved exactly those bytes.
  ASSERT_EQ(runInMemory(tool, {"base.sdb", "mod.sdb", "out"}).code, 0);
  EXPECT_EQ(saved.files.at(web::kMergedPath), tool.files.at("out"));
}

TEST_F(PageAnswer, AFileThatCannotBeReadIsNamedWithTheReasonAndNothingIsSaved) {
  FaultyEnv files;
  files.files["base.sdb"] = Database{{Block(2, {Str("Fire"), Str("Ice")})}}.encode();
  files.files["mod.sdb"] = files.files["base.sdb"];
  // This fault makes reading mod.sdb fail at offset 12 with the given reason. The file line shows
  // both. gone.sdb is not in the env at all, so it fails at open instead.
  files.inputFaults["mod.sdb"] = FaultyEnv::InputFault{12, false, "it is no longer in the list"};
  const Json a = Json::parse(web::answerLoadOrder(files, saved, {"base.sdb", "mod.sdb", "gone.sdb"}));
  EXPECT_EQ(a["files"][1]["line"].string(),
            "Can't read file mod.sdb! (offset 12) (it is no longer in the list)");
  EXPECT_EQ(a["files"][2]["line"].string(), "Can't open file gone.sdb! (No such file or directory)");
  // A single unreadable file is enough to stop the merge and the save.
  EXPECT_TRUE(a["merge"].isNull());
  EXPECT_EQ(saved.files.count(web::kMergedPath), 0u);
}

TEST_F(PageAnswer, NamesCarryHowTheyShowLongOnesCutWithTheirLength) {
  const std::string longName(70, 'n');
  dropped.files["a.sdb"] = Database{{Block(0, {Str("Fire\x1b"), Str(longName)})}}.encode();
  dropped.files["b.sdb"] = Database{{Block(0, {Str("Ice")})}}.encode();
  const Json a = answer({"a.sdb", "b.sdb"});
  const Json& sources = a["merge"]["blocks"][0]["sources"];
  std::vector<std::string> shown;
  for (const Json& s : sources.array()) shown.push_back(s["name_shown"].string());
  // Names are shown quoted, with a control byte written as \x1b. The 70-byte name is cut to 60
  // bytes plus "...", followed by its full length. Ice comes first because b.sdb is the later
  // input.
  EXPECT_EQ(shown, (std::vector<std::string>{"\"Ice\"", "\"Fire\\x1b\"",
                                             "\"" + std::string(60, 'n') + "...\" (70 bytes)"}));
}

TEST_F(PageAnswer, VersionsOfANameAreEveryCopyInThatBlockAndSayWhichStand) {
  const Str base("Fire", "1"), mod("Fire", "22"), modCopy("Fire", "333");
  dropped.files["base.sdb"] = Database{{Block(2, {base}), Block(3, {Str("Fire", "other block")})}}.encode();
  dropped.files["none.sdb"] = Database{{Block(2, {Str("Ice")})}}.encode();
  dropped.files["mod.sdb"] = Database{{Block(2, {Str("Ice"), mod, modCopy})}}.encode();
  const Json v = Json::parse(web::versionsOf(dropped, {"base.sdb", "none.sdb", "mod.sdb"}, 2, "Fire"));
  EXPECT_TRUE(v["fault"].isNull());
  using Version = std::tuple<int64_t, int64_t, int64_t, std::string, bool>;  // input, string, size, bytes, stands
  auto versionsIn = [](const Json& answer) {
    std::vector<Version> versions;
    for (const Json& x : answer["versions"].array())
      versions.emplace_back(x["input"].number(), x["string"].number(), x["size"].number(), x["bytes_hex"].string(),
                            x["stands"].boolean());
    return versions;
  };
  // The last file keeps both its copies.
  EXPECT_EQ(versionsIn(v), (std::vector<Version>{{0, 0, base.encode().size(), hexOf(base.encode()), false},
                                                 {2, 1, mod.encode().size(), hexOf(mod.encode()), true},
                                                 {2, 2, modCopy.encode().size(), hexOf(modCopy.encode()), true}}));
  // An earlier file keeps only its first.
  EXPECT_EQ(versionsIn(Json::parse(web::versionsOf(dropped, {"mod.sdb", "none.sdb"}, 2, "Fire"))),
            (std::vector<Version>{{0, 1, mod.encode().size(), hexOf(mod.encode()), true},
                                  {0, 2, modCopy.encode().size(), hexOf(modCopy.encode()), false}}));

  // Only the first 12 bytes are kept, so reading fails and the fault names cut.sdb.
  dropped.files["cut.sdb"] = dropped.files["mod.sdb"].substr(0, 12);
  const Json broken = Json::parse(web::versionsOf(dropped, {"base.sdb", "cut.sdb"}, 2, "Fire"));
  EXPECT_EQ(broken["fault"]["file"].string(), "cut.sdb");
}

TEST_F(PageAnswer, SavesNothingWhenAFileIsBrokenOrTheMergeFails) {
  std::vector<Str> full;
  // full.sdb's block 1 is filled to kSlotsPerBlock strings, so merging ok.sdb's x under it
  // overflows the block.
  for (int i = 0; i < kSlotsPerBlock; ++i) full.push_back(Str(numbered("s", i)));
  dropped.files["ok.sdb"] = Database{{Block(1, {Str("x")})}}.encode();
  dropped.files["full.sdb"] = Database{{Block(1, full)}}.encode();
  dropped.files["cut.sdb"] = Database{{Block(1, {Str("x")})}}.encode().substr(0, 10);

  const Json broken = answer({"ok.sdb", "cut.sdb"});
  EXPECT_FALSE(broken["files"][1]["ok"].boolean());
  EXPECT_EQ(broken["files"][1]["fault"]["kind"].string(), "bad-string-id");
  EXPECT_TRUE(broken["merge"].isNull());
  // No merge is tried when a file is broken, so merge_error stays null as well.
  EXPECT_TRUE(broken["merge_error"].isNull());
  EXPECT_EQ(saved.files.count(web::kMergedPath), 0u);

  const Json overflow = answer({"ok.sdb", "full.sdb"});
  EXPECT_TRUE(overflow["merge"].isNull());
  EXPECT_EQ(overflow["merge_error"].string(),
            "Block 1 would hold more than 2000 strings with the files before full.sdb merged under it! (block 1)");
  EXPECT_EQ(saved.files.count(web::kMergedPath), 0u);

  // A single file is still read and listed, but there is no merge to show.
  const Json one = answer({"ok.sdb"});
  EXPECT_TRUE(one["merge"].isNull());
  EXPECT_EQ(one["files"].size(), 1u);
}

TEST_F(PageAnswer, MakesTheModSdbtoolDeltaMakesAndSaysTheSame) {
  dropped.files["o.sdb"] = Database{{Block(0, {Str("A", "1"), Str("B", "2"), Str("C", "3")}), Block(4, {Str("D")})}}.encode();
  dropped.files["m.sdb"] = Database{{Block(0, {Str("A", "1x"), Str("B", "2"), Str("E")})}}.encode();
  const Json a = Json::parse(web::answerDelta(dropped, saved, {"o.sdb", "m.sdb"}));
  MemoryEnv tool = dropped;
  StringSink out, err;
  // The tool's delta run on a copy of the env returns 1 here. Its JSON and the file it writes are
  // the reference for the page's answer.
  EXPECT_EQ(sdbtool::run({"delta", "--json", "-o", "mod.sdb", "o.sdb", "m.sdb"}, tool, out, err), 1);
  const Json t = Json::parse(out.text());
  EXPECT_EQ(saved.files.at(web::kDeltaPath), tool.files.at("mod.sdb"));

  const Json& delta = a["delta"];
  EXPECT_TRUE(a["fault"].isNull());
  // A changed and E added make 2 strings, and B is unchanged.
  EXPECT_EQ(delta["line"].string(), "2 strings that m.sdb adds to or changes in o.sdb");
  EXPECT_EQ(delta["strings"].number(), t["strings"].number());
  ASSERT_EQ(delta["blocks"].size(), t["blocks"].size());
  ASSERT_EQ(delta["block_lines"].size(), 1u);
  EXPECT_EQ(delta["block_lines"][0].string(), "block 0: 1 added, 1 changed, 1 unchanged");
  // The three messages must match the tool's one by one. The third is about block 4, which m.sdb
  // lacks entirely.
  ASSERT_EQ(delta["cannot_say"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(delta["cannot_say"][i]["message"].string(), t["cannot_say"][i]["message"].string());
  EXPECT_EQ(delta["cannot_say"][2]["message"].string(), "block 4 \"D\": m.sdb lacks it; a merge over o.sdb keeps it");

  // A broken input: its fault, and nothing to save.
  saved.files.clear();
  // A one-byte file is enough for a wrong-format fault, so there is no delta and no save.
  dropped.files["m.sdb"] = "\x02";
  const Json broken = Json::parse(web::answerDelta(dropped, saved, {"o.sdb", "m.sdb"}));
  EXPECT_TRUE(broken["delta"].isNull());
  EXPECT_EQ(broken["fault"]["kind"].string(), "wrong-format");
  EXPECT_EQ(saved.files.count(web::kDeltaPath), 0u);
}

}  // namespace
}  // namespace tessivar
