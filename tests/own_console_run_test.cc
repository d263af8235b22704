#include "tessivar/own_console_run.h"

#include <gtest/gtest.h>

#include "sdbtool/sdbtool.h"
#include "testing/database_builder.h"
#include "tests/test_support.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

// Keys pressed in turn, and how many were asked for.
class PressedKeys final : public Keyboard {
 public:
  explicit PressedKeys(std::string keys) : keys_(std::move(keys)) {}
  int readKey() override {
    ++asked;
    return asked <= keys_.size() ? keys_[asked - 1] : -1;
  }
  std::size_t asked = 0;

 private:
  std::string keys_;
};

class OwnConsoleRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env.files["a.sdb"] = Database{{Block(1, {Str("x", "a")})}}.encode();
    env.files["b.sdb"] = Database{{Block(1, {Str("x", "b")})}}.encode();
  }
  RunResult run(const std::vector<std::string>& args, PressedKeys& keys) {
    StringSink sink;
    const int code = runInOwnConsole(args, env, sink, sharedTable(), keys);
    return {code, sink.text()};
  }
  FaultyEnv env;
};

TEST_F(OwnConsoleRun, DoubleClickShowsTheUsageAndWaits) {
  PressedKeys keys(" ");
  const RunResult r = run({}, keys);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.substr(0, 18), "Wrong parameters!\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 24), "\nPress any key to close\n");
  EXPECT_EQ(keys.asked, 1u);
}

TEST_F(OwnConsoleRun, DroppedFilesShowTheirRolesBeforeANewFileIsWritten) {
  PressedKeys keys(" ");
  const RunResult r = run({"a.sdb", "b.sdb", "c.sdb"}, keys);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "Tessivar merges the background database under the foreground one into the output:\n"
            "  Background: a.sdb\n  Foreground: b.sdb\n  Output:     c.sdb (a new file)\n\n"
            "Done. :)\n\nPress any key to close\n");
  EXPECT_EQ(env.files["c.sdb"], env.files["b.sdb"]);
  EXPECT_EQ(keys.asked, 1u);
}

TEST_F(OwnConsoleRun, AnExistingOutputIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string a = env.files["a.sdb"];
  const struct {
    char key;
    int code;
    bool replaced;
  } cases[] = {{'n', 5, false}, {'\r', 5, false}, {'y', 0, true}, {'Y', 0, true}};
  for (const auto& c : cases) {
    env.files["b.sdb"] = Database{{Block(1, {Str("x", "b")})}}.encode();
    env.files["a.sdb"] = a;
    PressedKeys keys(std::string(1, c.key) + " ");
    // Three mods dropped: the third would be replaced.
    const RunResult r = run({"b.sdb", "b.sdb", "a.sdb"}, keys);
    EXPECT_EQ(r.code, c.code) << c.key;
    EXPECT_EQ(keys.asked, 2u) << c.key;
    const std::string asked =
        "Tessivar merges the background database under the foreground one into the output:\n"
        "  Background: b.sdb\n  Foreground: b.sdb\n  Output:     a.sdb (it exists and will be replaced)\n"
        "Replace a.sdb? Press Y to replace it, any other key to stop. \n";
    EXPECT_EQ(r.out.substr(0, asked.size()), asked) << c.key;
    EXPECT_EQ(env.files["a.sdb"] != a, c.replaced) << c.key;
    EXPECT_EQ(r.out.find("Nothing was written.\n") != std::string::npos, !c.replaced) << c.key;
  }
}

TEST(SdbtoolOwnConsole, ShowsTheHelpAndWaits) {
  PressedKeys keys(" ");
  StringSink out;
  EXPECT_EQ(sdbtool::runInOwnConsole(out, keys), 0);
  EXPECT_EQ(out.text().substr(0, 15), "Usage: sdbtool ");
  EXPECT_EQ(out.text().substr(out.text().size() - 23), "Press any key to close\n");
  EXPECT_EQ(keys.asked, 1u);
}

}  // namespace
}  // namespace tessivar
