// Every read and every write of a small merge made to fail, one at a time,
// at each place it can: the old output stays as it was, the exit code is
// the one for a file that cannot be had, and the message names the file and
// the system's reason. For tessivar, sdbtool's merge of two and of three
// files, and the page's answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fault.h"
#include "sdbtool/commands.h"
#include "sdbtool/sdbtool.h"
#include "tessivar/exit_codes.h"
#include "testing/database_builder.h"
#include "testing/faulty_env.h"
#include "testing/json.h"
#include "tests/test_support.h"
#include "web/page_answer.h"

namespace tessivar {
namespace {

using namespace tessivar::testing;

const char kOld[] = "the output as it was";

struct Outcome {
  int code;
  std::string message;  // what the run says: its output, or the page's lines
};

// A run of one front end over files a, b (and c) into "out".
using Front = std::function<Outcome(FaultyEnv& env, const std::vector<std::string>& inputs)>;

Outcome tessivarRun(FaultyEnv& env, const std::vector<std::string>& inputs) {
  const RunResult r = runInMemory(env, {inputs[0], inputs[1], "out"});
  return {r.code, r.out};
}

Outcome sdbtoolRun(FaultyEnv& env, const std::vector<std::string>& inputs) {
  std::vector<std::string> args = {"merge", "-o", "out"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  StringSink out, err;
  const int code = sdbtool::run(args, env, out, err);
  return {code, err.text()};
}

// The page reads from the dropped files and saves to its own place.
Outcome pageRun(FaultyEnv& env, const std::vector<std::string>& inputs) {
  const Json a = Json::parse(web::answerLoadOrder(env, env, inputs));
  std::string lines;
  bool filesOk = true;
  for (const Json& f : a["files"].array()) {
    lines += f["line"].string() + "\n";
    filesOk &= f["ok"].boolean();
  }
  if (!a["merge_error"].isNull()) lines += a["merge_error"].string() + "\n";
  const bool merged = !a["merge"].isNull();
  if (merged) {
    // What the page offers to save, in place of the old output.
    env.files["out"] = env.files[web::kMergedPath];
    env.files.erase(web::kMergedPath);
  }
  return {merged ? 0 : filesOk ? static_cast<int>(ExitCode::kCannotWrite) : static_cast<int>(ExitCode::kCannotRead),
          lines};
}

class FaultLoop : public ::testing::TestWithParam<std::tuple<const char*, int>> {
 protected:
  void SetUp() override {
    base.files["a"] = Database{{Block(0, {Str("Fire", "v1"), Str("Ice")}), Block(3, {Str("Wind", std::string(150, 'w'))})}}.encode();
    base.files["b"] = Database{{Block(0, {Str("Fire", "v2"), Str("Earth")})}}.encode();
    base.files["c"] = Database{{Block(3, {Str("Wind", "v3")}), Block(5, {Str("Rain")})}}.encode();
    base.files["out"] = kOld;
    const auto [name, count] = GetParam();
    const std::string front = name;
    run = front == "tessivar" ? Front(tessivarRun) : front == "sdbtool" ? Front(sdbtoolRun) : Front(pageRun);
    inputs.assign({"a", "b", "c"});
    inputs.resize(static_cast<std::size_t>(count));
  }

  // The merged output, made without a fault.
  std::string merged() {
    FaultyEnv env = base;
    const Outcome o = run(env, inputs);
    EXPECT_EQ(o.code, 0) << o.message;
    return env.files["out"];
  }

  FaultyEnv base;
  Front run;
  std::vector<std::string> inputs;
};

TEST_P(FaultLoop, AReadErrorAnywhereLeavesTheOldOutputAndSaysWhy) {
  const int readCode = std::get<0>(GetParam()) == std::string("sdbtool") ? sdbtool::kTrouble
                                                                         : static_cast<int>(ExitCode::kCannotRead);
  int faults = 0;
  for (const std::string& input : inputs) {
    for (std::size_t at = 0; at <= base.files[input].size(); ++at) {
      FaultyEnv env = base;
      env.inputFaults[input] = FaultyEnv::InputFault{at};
      const Outcome o = run(env, inputs);
      ASSERT_EQ(o.code, readCode) << input << " at " << at << ": " << o.message;
      EXPECT_EQ(env.files["out"], kOld) << input << " at " << at;
      EXPECT_NE(o.message.find(input), std::string::npos) << o.message;
      if (std::get<0>(GetParam()) != std::string("tessivar")) {  // its messages are frozen, without reasons
        EXPECT_NE(o.message.find("Input/output error"), std::string::npos) << o.message;
      }
      ++faults;
    }
  }
  EXPECT_GT(faults, 100);
}

TEST_P(FaultLoop, AWriteThatFailsAnywhereLeavesTheOldOutputAndSaysWhy) {
  const std::string whole = merged();
  ASSERT_FALSE(whole.empty());
  const bool page = std::get<0>(GetParam()) == std::string("page");
  const std::string output = page ? web::kMergedPath : "out";
  const int writeCode = std::get<0>(GetParam()) == std::string("sdbtool") ? sdbtool::kTrouble
                                                                          : static_cast<int>(ExitCode::kCannotWrite);
  // A full disk after every number of bytes, and a flush or rename that fails.
  for (std::size_t limit = 0; limit <= whole.size(); ++limit) {
    FaultyEnv env = base;
    const bool commitFails = limit == whole.size();
    if (commitFails)
      env.failCommit = true;
    else
      env.writeLimit = limit;
    const Outcome o = run(env, inputs);
    ASSERT_EQ(o.code, writeCode) << "limit " << limit << ": " << o.message;
    EXPECT_EQ(env.files["out"], kOld) << "limit " << limit;
    EXPECT_EQ(env.files.count(web::kMergedPath), 0u);
    EXPECT_NE(o.message.find(output), std::string::npos) << o.message;
    if (std::get<0>(GetParam()) != std::string("tessivar")) {
      EXPECT_NE(o.message.find(commitFails ? "Input/output error" : "No space left on device"), std::string::npos)
          << o.message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fronts, FaultLoop,
                         ::testing::Values(std::tuple("tessivar", 2), std::tuple("sdbtool", 2),
                                           std::tuple("sdbtool", 3), std::tuple("page", 2), std::tuple("page", 3)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tessivar
