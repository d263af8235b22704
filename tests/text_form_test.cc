/*
 * Tests the database's text form: export turns the file "db" in a MemoryEnv into text under
 * "db.json", and import parses text from "in.json" into "out". The tests check that export then
 * import gives back every accepted database byte for byte in each encoding, the exact text for one
 * hand-built database, that edits re-derive sizes, error positions, and that export refuses a
 * faulty file. The helpers fix these paths, and the tests read the results back from env.files.
 * Tests and helpers that need import compile only when TESSIVAR_HAS_IMPORT is defined.
 */
#include "core/text_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/database_check.h"
#include "core/escaped_text.h"
#include "system/code_pages.h"
#include "testing/database_builder.h"
#include "testing/odd_databases.h"
#include "testing/memory_env.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// Every test that loops over encodings runs once per entry here, so adding a name here widens all
// those round trips.
const char* const kEncodings[] = {"ascii", "utf-8", "cp1252", "cp1251", "cp1250", "cp932", "cp936"};

// Gives no decoder for kNoEncoding; for any other name it gives whatever openNameDecoder returns,
// which openDecoder below treats as a failure when it is null.
std::unique_ptr<NameDecoder> decoderFor(std::string_view encoding) {
  return encoding == kNoEncoding ? nullptr : openNameDecoder(std::string(encoding));
}

#ifdef TESSIVAR_HAS_IMPORT
// Import calls this to turn the text's "encoding" into a decoder. It returns false only when a
// named encoding yields no decoder, and kNoEncoding always succeeds with a null decoder.
bool openDecoder(std::string_view encoding, std::unique_ptr<NameDecoder>& decoder) {
  decoder = decoderFor(encoding);
  return encoding == kNoEncoding || decoder != nullptr;
}

// The text form of the file "db" in env, as "db.json".
std::string exported(MemoryEnv& env, std::string_view encoding) {
  // The decoder is owned here and lives through the export call, which gets only its raw pointer.
  std::unique_ptr<NameDecoder> decoder = decoderFor(encoding);
  TextFormCounts counts;
  // The counts are filled but never checked by these tests.
  std::optional<Fault> fault = exportDatabase(env, "db", decoder.get(), encoding, "db.json", counts);
  EXPECT_FALSE(fault) << "export refused a file a merge accepts";
  return env.files["db.json"];
}

// Each call overwrites "in.json" and "out" in the same env, so a test that imports several times
// sees only the latest result under "out".
std::optional<ImportError> imported(MemoryEnv& env, const std::string& text) {
  env.files["in.json"] = text;
  TextFormCounts counts;
  return importDatabase(env, "in.json", "out", openDecoder, counts);
}
#endif

// A file counts as accepted when checkDatabase reports no fault.
bool accepted(MemoryEnv& env, const std::string& path) { return !checkDatabase(env, path).fault; }

#ifdef TESSIVAR_HAS_IMPORT

TEST(TextForm, GivesBackEveryOddDatabaseByteForByteInEveryEncoding) {
  // The lambda runs once per accepted generated database, and the count it returns is checked at
  // the end of this test.
  const int tried = forAcceptedOddDatabases(29, 300, [](MemoryEnv& env, int i) {
    for (const char* encoding : kEncodings) {
      const std::string text = exported(env, encoding);
      std::optional<ImportError> error = imported(env, text);
      // gtest builds the streamed message only when the assertion fails, so error is always set
      // when its fields are read here.
      ASSERT_FALSE(error) << encoding << ": line " << error->line << ", column " << error->column << ": " << error->what;
      // The comparison is on raw bytes, so any change to a size field, lead bytes or trailing
      // bytes fails it.
      ASSERT_EQ(env.files["out"], env.files["db"]) << encoding << ", database " << i << ":\n" << text;
    }
  });
  EXPECT_GT(tried, 250);  // the generator makes what a merge accepts
}

// The files of a folder of databases, and of the command fuzzer's seeds:
// a mode byte, then files apart by FF FE FD.
std::vector<std::string> fixtures() {
  // TESSIVAR_SOURCE_DIR is the root the three fixture folders are found under.
  const std::filesystem::path root = TESSIVAR_SOURCE_DIR;
  std::vector<std::string> files;
  for (const char* folder : {"examples", "fuzz/seeds", "fuzz/command-seeds"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes(std::istreambuf_iterator<char>(in), {});
      if (std::string_view(folder) != "fuzz/command-seeds") {
        files.push_back(bytes);
        continue;
      }
      // Drops the leading mode byte. An empty file is fine here, since erasing at position 0 of an
      // empty string is allowed.
      bytes.erase(0, 1);
      // Each piece before an FF FE FD separator is kept, then the piece and its 3 separator bytes
      // are erased. For example, "A\xFF\xFE\xFDB" yields "A" here and "B" below.
      for (std::size_t at; (at = bytes.find("\xFF\xFE\xFD")) != std::string::npos; bytes.erase(0, at + 3))
        files.push_back(bytes.substr(0, at));
      // The piece after the last separator, or the whole rest when there is none, is kept too,
      // even when it is empty.
      files.push_back(bytes);
    }
  }
  return files;
}

TEST(TextForm, GivesBackTheExamplesAndTheFuzzSeeds) {
  int tried = 0;
  for (const std::string& file : fixtures()) {
    MemoryEnv env;
    env.files["db"] = file;
    // Export refuses files a merge rejects, so only fixtures that checkDatabase accepts can be
    // round-tripped.
    if (!accepted(env, "db")) continue;
    ++tried;
    for (const char* encoding : kEncodings) {
      ASSERT_FALSE(imported(env, exported(env, encoding))) << "fixture " << tried << " in " << encoding;
      EXPECT_EQ(env.files["out"], env.files["db"]) << "fixture " << tried << " in " << encoding;
    }
  }
  // Requires at least 40 accepted fixtures, so the test cannot pass by skipping them all.
  EXPECT_GE(tried, 40);
}
#endif

TEST(TextForm, ShowsTextAsTextAndKeepsOnlyTheOddInHex) {
  MemoryEnv env;
  // The first string has a backslash in its name, a rest that ends in a 0 byte and lead bytes 00
  // 02. The second has a cp1252 name and rest and a size field of 11 set by hand. The two bytes
  // "zz" after the database become "trailing_bytes".
  std::string db = Database({Block(2, {Str("Fire\\ball", std::string("Burns\0", 6)).lead(0, 2),
                                       Str("caf\xE9", "\x80").sizeField(bytes({0x11}))})})
                       .encode() +
                   "zz";
  env.files["db"] = db;
  EXPECT_EQ(exported(env, "cp1252"),
            "{\n  \"format\": \"tessivar-sdb\",\n  \"version\": 1,\n  \"encoding\": \"cp1252\",\n  \"blocks\": [\n"
            "    {\"block\": 2, \"strings\": [\n"
            "      {\"form\": \"short\", \"lead\": \"0002\", \"name\": \"Fire\\\\\\\\ball\", \"rest\": \"Burns\\u0000\"},\n"
            "      {\"form\": \"short\", \"size\": \"11\", \"lead\": \"0000\", \"name\": \"caf\xC3\xA9\", \"rest\": \"\xE2\x82\xAC\"}\n"
            "    ]}\n  ],\n  \"trailing_bytes\": \"7a7a\"\n}\n");
  // Without an encoding, bytes past ASCII are escapes.
  EXPECT_NE(exported(env, "ascii").find("\"name\": \"caf\\\\xe9\", \"rest\": \"\\\\x80\""), std::string::npos);
}

#ifdef TESSIVAR_HAS_IMPORT
TEST(TextForm, AnEditChangesOnlyWhatWasEditedAndComputesItsSizesAfresh) {
  const std::string oddField = bytes({0x09});  // the short form's 2n + 1 for the 4 bytes of "a"'s payload
  MemoryEnv env;
  // Block 1 is empty, so the text also holds a block with an empty "strings" list.
  env.files["db"] = Database({Block(0, {Str("a").sizeField(oddField), Str("Fireball", "old")}), Block(1, {})}).encode();
  const std::string text = exported(env, "ascii");
  struct Case {
    const char* what;
    std::string from, to;
    std::string expected;
  };
  // Each case replaces the first occurrence of "from" in the exported text with "to", and the
  // import must then give exactly "expected".
  const Case cases[] = {
      {"a renamed string keeps its neighbour's odd size field", "\"Fireball\"", "\"Fire Ball\"",
       Database({Block(0, {Str("a").sizeField(oddField), Str("Fire Ball", "old")}), Block(1, {})}).encode()},
      {"a string whose own odd field no longer reads it is given the computed one", "\"name\": \"a\"",
       "\"name\": \"abc\"", Database({Block(0, {Str("abc"), Str("Fireball", "old")}), Block(1, {})}).encode()},
      {"a payload grown past 127 bytes takes the long form", "\"rest\": \"old\"",
       "\"rest\": \"" + std::string(200, 'x') + "\"",
       Database({Block(0, {Str("a").sizeField(oddField), Str("Fireball", std::string(200, 'x'))}), Block(1, {})})
           .encode()},
      {"a string moved to another block", "\"name\": \"Fireball\", \"rest\": \"old\"}\n    ]}",
       "\"name\": \"Fireball\", \"rest\": \"old\"}\n    ]}, {\"block\": 4, \"strings\": []}",
       Database({Block(0, {Str("a").sizeField(oddField), Str("Fireball", "old")}), Block(4, {}), Block(1, {})})
           .encode()},
  };
  // Every case edits a fresh copy of the same unedited export, so the cases do not build on each
  // other.
  for (const Case& c : cases) {
    std::string edited = text;
    const std::size_t at = edited.find(c.from);
    // Guards against a pattern that no longer occurs in the exported text, which would otherwise
    // make the replace below misbehave.
    ASSERT_NE(at, std::string::npos) << c.what;
    edited.replace(at, c.from.size(), c.to);
    ASSERT_FALSE(imported(env, edited)) << c.what;
    EXPECT_EQ(env.files["out"], c.expected) << c.what;
  }
}

TEST(TextForm, AnErrorNamesItsLineAndColumnAndWritesNothing) {
  const std::string head = "{\"format\": \"tessivar-sdb\", \"version\": 1, \"encoding\": \"utf-8\", \"blocks\": [\n";
  auto withString = [&](const std::string& string) {
    return head + "{\"block\": 1, \"strings\": [\n" + string + "\n]}]}\n";
  };
  struct Case {
    std::string text;
    int64_t line, column;
    std::string what;
  };
  const Case cases[] = {
      {head + "{\"block\": 1,, \"strings\": []}]}", 2, 13, "syntax error while parsing object key"},
      {withString("{\"lead\": \"0000\", \"nmae\": \"x\"}"), 3, 23, "a string has no field \"nmae\""},
      {withString("{\"lead\": \"00\", \"name\": \"x\"}"), 3, 27, "\"lead\" is the two lead bytes in hex, not '00'"},
      {withString("{\"lead\": \"0000\", \"name\": \"x\\u0000y\"}"), 3, 36, "\"name\" holds a 0 byte, which would end it"},
      {withString("{\"lead\": \"0000\", \"name\": \"x\\\\q\"}"), 3, 32,
       "\"name\": a backslash starts \\xHH (a byte in hex) or \\\\ (a backslash), not '\\q'"},
      {withString("{\"lead\": \"4142\", \"name\": \"\"}"), 3, 28,
       "with an empty name and lead bytes 4142 the string would read back in the long form; lead bytes 00.. or ..02 "
       "keep it short"},
      {withString("{\"lead\": \"0000\", \"name\": \"x\", \"rest\": \"" + std::string(1996, 'r') + "\"}"), 3, 2037,
       "the string takes 2005 bytes, more than the 2000 a slot holds"},
      {head + "{\"block\": 10, \"strings\": []}]}", 2, 13, "a Block_ID is 0 to 9, not 10"},
      {"{\"format\": \"tessivar-sdb\", \"version\": 1, \"blocks\": []}", 1, 52,
       "\"encoding\" must come before \"blocks\""},
      {"{\"format\": \"tessivar-sdb\", \"version\": 2}", 1, 40,
       "this is version 2 of the text form; this sdbtool reads version 1"},
      {"{\"format\": \"tessivar-sdb\", \"version\": 1, \"encoding\": \"ebcdic\"}", 1, 61, "unknown encoding 'ebcdic'"},
      {"{\"format\": \"tessivar-sdb\", \"version\": 1}\n", 1, 40,
       "the text form names its \"format\", \"version\" and \"encoding\""},
  };
  for (const Case& c : cases) {
    // A fresh env per case, so the check that "out" is absent below cannot be fooled by an earlier
    // case.
    MemoryEnv env;
    std::optional<ImportError> error = imported(env, c.text);
    ASSERT_TRUE(error) << c.what;
    // Only the start of the message is compared, so the real message may carry more text after it.
    EXPECT_EQ(error->what.substr(0, c.what.size()), c.what);
    EXPECT_EQ(error->line, c.line) << c.what;
    EXPECT_EQ(error->column, c.column) << c.what;
    // A refused import must leave no "out" file at all.
    EXPECT_EQ(env.files.count("out"), 0u) << c.what;
  }
}

TEST(TextForm, ABlockOfMoreStringsThanSlotsIsRefusedOverAllItsHeaders) {
  std::string strings;
  // 1000 short strings separated by commas, all with lead 0000 and the name "n".
  for (int i = 0; i < 1000; ++i) strings += std::string(i == 0 ? "" : ",\n") + "{\"lead\": \"0000\", \"name\": \"n\"}";
  const std::string block = "{\"block\": 5, \"strings\": [" + strings + "]}";
  const std::string head = "{\"format\": \"tessivar-sdb\", \"version\": 1, \"encoding\": \"ascii\", \"blocks\": [";
  MemoryEnv env;
  // Two entries for block 5 give 2000 strings, which is exactly the limit and is accepted.
  EXPECT_FALSE(imported(env, head + block + "," + block + "]}"));
  // A third entry for block 5 with one more string brings the total to 2001, so the count adds up
  // over every header of the same block.
  std::optional<ImportError> error = imported(env, head + block + "," + block + ", {\"block\": 5, \"strings\": [" +
                                                       "{\"lead\": \"0000\", \"name\": \"n\"}]}]}");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->what, "block 5 would hold 2001 strings, more than 2000");
}

#endif

TEST(TextForm, ExportRefusesABrokenFileAndWritesNothing) {
  MemoryEnv env;
  // Keeps only the first 20 bytes of an encoded database.
  env.files["db"] = Database({Block(3, {Str("abc")})}).encode().substr(0, 20);
  TextFormCounts counts;
  std::optional<Fault> fault = exportDatabase(env, "db", nullptr, kNoEncoding, "db.json", counts);
  ASSERT_TRUE(fault);
  // Export must fail with the same fault kind that checkDatabase reports, and must not create
  // "db.json".
  EXPECT_EQ(fault->kind, checkDatabase(env, "db").fault->kind);
  EXPECT_EQ(env.files.count("db.json"), 0u);
}

TEST(EscapedText, EveryByteComesBackInEveryEncoding) {
  // The fixed seed makes every run draw the same byte strings.
  std::mt19937 rng(7);
  for (const char* encoding : kEncodings) {
    std::unique_ptr<NameDecoder> decoder = decoderFor(encoding);
    for (int i = 0; i < 500; ++i) {
      std::string bytes;
      // Each draw is 0 to 12 bytes long, each byte anywhere in 0 to 255, so empty strings and
      // bytes past ASCII are both covered.
      for (int k = std::uniform_int_distribution<int>(0, 12)(rng); k > 0; --k)
        bytes += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
      std::string error;
      // The text must turn back into the same bytes. The error that textAsBytes fills in is shown
      // only on failure.
      EXPECT_EQ(textAsBytes(bytesAsText(bytes, decoder.get()), decoder.get(), error), bytes) << encoding << " " << error;
    }
  }
}

}  // namespace
}  // namespace tessivar
