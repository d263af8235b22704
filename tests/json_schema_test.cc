// Every JSON document sdbtool writes, against the one schema its fields are
// written down in (tests/sdbtool_json_schema.json): each field there, and
// only those, whatever their values.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "sdbtool/sdbtool.h"
#include "testing/database_builder.h"
#include "testing/faulty_env.h"
#include "testing/json.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// What a document breaks in a shape of the schema, each with where.
class Schema {
 public:
  // Keeps only a reference to the parsed schema, so the Json passed in must outlive this object;
  // in the test it is the local `root`, built on the line before.
  explicit Schema(const Json& root) : root_(root) {}

  // Checks the document against the entry for `shape` under the schema's "commands" and names the
  // top of the document "$". Each problem is returned with its path, such as "$.files[0].fault:
  // missing". An empty result means the document fits.
  std::vector<std::string> problems(const std::string& shape, const Json& document) const {
    std::vector<std::string> found;
    check(root_["commands"][shape], document, "$", found);
    return found;
  }

 private:
  // A reference is "#name". Dropping its first character looks up "name" under "$defs".
  const Json& defined(const std::string& ref) const { return root_["$defs"][ref.substr(1)]; }

  // Only these four names are recognised. Arrays and objects are matched by the shape's own form
  // in check, not by a name.
  static bool isType(const std::string& type, const Json& value) {
    using T = Json::Type;
    return (type == "number" && value.type() == T::kNumber) || (type == "string" && value.type() == T::kString) ||
           (type == "boolean" && value.type() == T::kBool) || (type == "null" && value.type() == T::kNull);
  }

  // The form of the schema node picks the rule. A string lists alternatives separated by '|'. An
  // array means every element fits its first entry. An object is either a list of alternatives
  // under "$any" or a map of fields.
  void check(const Json& shape, const Json& value, const std::string& where, std::vector<std::string>& found) const {
    switch (shape.type()) {
      case Json::Type::kString: {
        // Of the referenced alternatives that fail, this keeps the one with the fewest problems.
        // On a tie, the earlier one stays. The report then points at the nearest match rather than
        // at every alternative.
        std::vector<std::string> best;
        std::istringstream alternatives(shape.string());
        for (std::string one; std::getline(alternatives, one, '|');) {
          if (one[0] != '#') {
            // A matching plain type ends the check with nothing added. A plain type that fails
            // adds nothing either, so a later alternative can still match.
            if (isType(one, value)) return;
            continue;
          }
          std::vector<std::string> inner;
          check(defined(one), value, where, inner);
          if (inner.empty()) return;
          if (best.empty() || inner.size() < best.size()) best = inner;
        }
        // `best` is still empty only when every alternative was a plain type. The whole list is
        // then reported, e.g. "$.exit_code: not string|null" for a number.
        if (best.empty()) best.push_back(where + ": not " + shape.string());
        found.insert(found.end(), best.begin(), best.end());
        return;
      }
      case Json::Type::kArray:
        if (value.type() != Json::Type::kArray) {
          found.push_back(where + ": not an array");
          return;
        }
        // An empty array always fits. Each element's path gets its index, e.g. "$.files[2]".
        for (std::size_t i = 0; i < value.size(); ++i)
          check(shape[0], value[i], where + "[" + std::to_string(i) + "]", found);
        return;
      case Json::Type::kObject:
        if (shape.has("$any")) {
          std::vector<std::string> best;
          // The alternatives here are full shapes, so objects of different layouts can share one
          // place. The fewest-problems choice works as it does for strings.
          for (const Json& one : shape["$any"].array()) {
            std::vector<std::string> inner;
            check(one, value, where, inner);
            if (inner.empty()) return;
            if (best.empty() || inner.size() < best.size()) best = inner;
          }
          found.insert(found.end(), best.begin(), best.end());
          return;
        }
        checkObject(shape, value, where, found);
        return;
      default:
        // A number, boolean or null in the schema is no shape, so it is reported at the place
        // where it was used.
        found.push_back(where + ": the schema's shape is not one");
    }
  }

  void checkObject(const Json& shape, const Json& value, const std::string& where,
                   std::vector<std::string>& found) const {
    if (value.type() != Json::Type::kObject) {
      found.push_back(where + ": not an object");
      return;
    }
    // The fields are collected with every "$include" expanded. The pointers point into the schema
    // tree, so they stay valid while `root_` lives.
    std::vector<std::pair<std::string, const Json*>> fields;
    addFields(shape, fields);
    for (const auto& [key, fieldShape] : fields) {
      // A trailing '?' marks a field that may be absent. When the field is present, its value is
      // still checked against its shape.
      const bool optional = key.back() == '?';
      const std::string name = optional ? key.substr(0, key.size() - 1) : key;
      if (value.has(name))
        check(*fieldShape, value[name], where + "." + name, found);
      else if (!optional)
        found.push_back(where + "." + name + ": missing");
    }
    // This second pass looks at the document's side. Any key the schema has no field for is a
    // problem, so extra output is caught as well as missing output.
    for (const std::string& key : value.keys()) {
      const bool known = std::any_of(fields.begin(), fields.end(), [&](const auto& field) {
        // A document key "x" matches a schema field written either as "x" or as "x?".
        return field.first == key || field.first == key + "?";
      });
      if (!known) found.push_back(where + "." + key + ": not in the schema");
    }
  }

  void addFields(const Json& shape, std::vector<std::pair<std::string, const Json*>>& fields) const {
    for (const auto& [key, fieldShape] : shape.object()) {
      // The included definition's fields are added in place, and recursively, so included
      // definitions may include others.
      if (key == "$include")
        addFields(defined(fieldShape.string()), fields);
      else
        fields.emplace_back(key, &fieldShape);
    }
  }

  const Json& root_;
};

Json loadSchema() {
  // The schema is read from the source tree, not from the build directory.
  std::ifstream in(std::string(TESSIVAR_SOURCE_DIR) + "/tests/sdbtool_json_schema.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

class JsonSchema : public ::testing::Test {
 protected:
  // Every run of a test reads and writes this one in-memory environment. Files a command writes,
  // such as x.json from export, stay for later runs.
  JsonSchema() {
    const Str a("a"), again("a", "again");
    // Zero wherever it can be: block 0, string 0, offset 0, nothing found.
    env.files["empty.sdb"] = Database{}.encode();
    // Block 0 holds the name "a" twice with different contents, next to "b".
    env.files["a.sdb"] = Database{{Block(0, {a, Str("b", "xx"), again})}}.encode();
    // A valid database with trailing bytes after its end.
    env.files["b.sdb"] = Database{{Block(0, {Str("a", "z"), Str("c")})}}.encode() + "junk";
    // Block 0's single string has an empty name. The second test expects it as warning
    // "empty-name" at block 0, string 0.
    env.files["nameless.sdb"] = Database{{Block(0, {Str("")}), Block(3, {Str("d")}).size(9)}}.encode();
    // A one-byte file whose fault the second test expects at offset 0.
    env.files["wrong.sdb"] = std::string(1, 0x02);
    // The second test expects check to place this fault at block 0, string 0, offset 10.
    env.files["bad0.sdb"] = Database{{Block(0, {Str("a").id(7)})}}.encode();
    env.files["hint.sdb"] = Database{{Block(0, {a}).size(20), Block(2, {Str("c")})}}.encode();
    env.files["cut.sdb"] = bytes({0x01, 0x05, 0x00, 0x00, 0x00, 0x00});
    // Each of game, m1 and m2 gets a Data/spells.sdb, so these directories can be given as inputs.
    // The two lines after this must follow it: they replace m1's copy and add an empty items.sdb
    // to m2.
    for (const char* mod : {"game", "m1", "m2"}) env.files[std::string(mod) + "/Data/spells.sdb"] = env.files["a.sdb"];
    env.files["m1/Data/spells.sdb"] = env.files["b.sdb"];
    env.files["m2/Data/items.sdb"] = env.files["empty.sdb"];
  }

  FaultyEnv env;
};

TEST_F(JsonSchema, EveryDocumentHasEveryFieldOfItsShapeAndNoOther) {
  const Json root = loadSchema();
  const Schema schema(root);
  // `shape` names the schema entry for the output, which may differ from the command. Bad
  // invocations and `--help` use their own shapes.
  const struct {
    const char* shape;
    std::vector<std::string> args;
  } runs[] = {
      {"list", {"list", "a.sdb"}},
      {"list", {"list", "empty.sdb"}},
      {"list", {"list", "--encoding", "cp1252", "b.sdb"}},
      {"list", {"list", "bad0.sdb"}},
      {"list", {"list", "cut.sdb"}},
      {"list", {"list", "wrong.sdb"}},
      {"list", {"list", "missing.sdb"}},
      {"check", {"check", "a.sdb", "b.sdb", "empty.sdb", "nameless.sdb", "wrong.sdb", "bad0.sdb", "hint.sdb",
                 "cut.sdb", "missing.sdb"}},
      {"check", {"check", "--encoding", "utf-8", "a.sdb"}},
      {"check", {"check", "game"}},
      {"find", {"find", "a", "a.sdb", "b.sdb"}},
      {"find", {"find", "zz", "empty.sdb"}},
      {"find", {"find", "a", "game", "m1"}},
      {"find", {"find", "a", "wrong.sdb"}},
      {"find", {"find", "--versions", "a", "a.sdb", "b.sdb", "m1/Data/spells.sdb"}},
      {"merge", {"merge", "-o", "out.sdb", "a.sdb", "b.sdb"}},
      {"merge", {"merge", "-o", "out.sdb", "a.sdb", "empty.sdb"}},
      {"merge", {"merge", "--sources", "--encoding", "cp1252", "-o", "out.sdb", "b.sdb", "a.sdb", "nameless.sdb"}},
      {"merge", {"merge", "--dry-run", "-o", "out.sdb", "empty.sdb", "empty.sdb"}},
      {"merge", {"merge", "--base", "a.sdb", "-o", "out.sdb", "b.sdb", "a.sdb"}},
      {"merge", {"merge", "-o", "out", "game", "m1", "m2"}},
      {"merge", {"merge", "--base", "game", "-o", "out2", "m1", "m2"}},
      {"merge", {"merge", "-o", "out.sdb", "a.sdb", "bad0.sdb"}},
      {"diff", {"diff", "a.sdb", "b.sdb"}},
      {"diff", {"diff", "--encoding", "cp1252", "empty.sdb", "empty.sdb"}},
      {"diff", {"diff", "a.sdb", "wrong.sdb"}},
      {"diff", {"diff", "--versions", "a.sdb", "b.sdb"}},
      {"delta", {"delta", "-o", "d.sdb", "a.sdb", "b.sdb"}},
      {"delta", {"delta", "-o", "d.sdb", "b.sdb", "a.sdb"}},
      {"delta", {"delta", "-o", "d.sdb", "empty.sdb", "empty.sdb"}},
      {"delta", {"delta", "-o", "d.sdb", "a.sdb", "cut.sdb"}},
      {"repair", {"repair", "-o", "r.sdb", "a.sdb"}},
      {"repair", {"repair", "-o", "r.sdb", "empty.sdb"}},
      {"repair", {"repair", "--encoding", "cp1252", "-o", "r.sdb", "nameless.sdb"}},
      {"repair", {"repair", "-o", "r.sdb", "hint.sdb"}},
      {"export", {"export", "-o", "x.json", "a.sdb"}},
      {"export", {"export", "-o", "x.json", "bad0.sdb"}},
      {"import", {"import", "-o", "i.sdb", "x.json"}},
      {"import", {"import", "-o", "i.sdb", "broken.json"}},
      {"import", {"import", "-o", "i.sdb", "missing.json"}},
      {"help", {"--help"}},
      {"help", {"help", "merge"}},
      {"version", {"--version"}},
      {"usage-error", {"list"}},
      {"usage-error", {"bogus"}},
      {"usage-error", {"list", "--block", "", "a.sdb"}},
  };
  // An unterminated object, so import fails while parsing.
  env.files["broken.json"] = "{\n";
  for (const auto& r : runs) {
    // The runs go in order, which matters: the export run writes x.json before the import run
    // reads it.
    std::vector<std::string> args = r.args;
    args.push_back("--json");
    StringSink out, err;
    const int code = sdbtool::run(args, env, out, err);
    std::string shown;
    // The trace shows the arguments as listed, without the added "--json".
    for (const std::string& a : r.args) shown += a + " ";
    SCOPED_TRACE(shown);
    // Stdout must hold one JSON document even when the command fails. Stderr is not looked at.
    const Json document = Json::parse(out.text());
    EXPECT_EQ(document["exit_code"].number(), code);
    const std::vector<std::string> problems = schema.problems(r.shape, document);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems) << "\n" << out.text();
  }
}

// The fields a fault or a warning has only where they apply are there when
// they are 0.
TEST_F(JsonSchema, ZeroIsAValueNotAnAbsence) {
  // The exit code is ignored here. Only the fields of the document are checked.
  auto json = [&](std::vector<std::string> args) {
    args.push_back("--json");
    StringSink out, err;
    sdbtool::run(args, env, out, err);
    return Json::parse(out.text());
  };
  EXPECT_EQ(json({"list", "wrong.sdb"})["fault"]["offset"].number(), 0);
  EXPECT_EQ(json({"merge", "-o", "o", "a.sdb", "wrong.sdb"})["fault"]["offset"].number(), 0);
  // With `check`, each file's fault sits in its own entry under "files".
  const Json bad = json({"check", "bad0.sdb"})["files"][0]["fault"];
  EXPECT_EQ(bad["block"].number(), 0);
  EXPECT_EQ(bad["string"].number(), 0);
  EXPECT_EQ(bad["offset"].number(), 10);
  const Json warning = json({"check", "nameless.sdb"})["files"][0]["warnings"][0];
  EXPECT_EQ(warning["kind"].string(), "empty-name");
  EXPECT_EQ(warning["block"].number(), 0);
  EXPECT_EQ(warning["string"].number(), 0);
  // The warnings list must be present and empty, not left out.
  EXPECT_EQ(json({"check", "empty.sdb"})["files"][0]["warnings"].size(), 0u);
  // `likely_cause` must be present as null, not missing.
  EXPECT_TRUE(json({"check", "a.sdb"})["files"][0]["likely_cause"].isNull());
}

}  // namespace
}  // namespace tessivar
