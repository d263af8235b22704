// sdbtool's commands. Each reads its arguments (files and options already
// apart), prints its findings, and gives back its exit code.
#pragma once

#include <string>
#include <vector>

#include "core/text_sink.h"
#include "core/env.h"
#include "core/fault.h"
#include "core/json_writer.h"
#include "core/report_json.h"
#include "sdbtool/sdbtool.h"

namespace tessivar::sdbtool {

// Exit codes, as diff's: 0 all is well, 1 a finding (a broken file, a
// difference), 2 trouble (a usage error, a file that cannot be read).
constexpr int kOk = 0;
constexpr int kFound = 1;
constexpr int kTrouble = 2;

struct Command {
  Env& env;
  TextSink& out;
  TextSink& err;
  std::vector<std::string> files;
  bool json = false;
  bool strict = false;  // check
  bool dryRun = false;  // merge

  void print(std::string_view text) { out.write(text, TextKind::kText); }
  // A fault on standard error, naming its file.
  void complain(const Fault& fault);
  void complain(const std::string& file, const std::string& text);
};

int listCommand(Command& c);
int checkCommand(Command& c);
int diffCommand(Command& c);
int mergeCommand(Command& c);

}  // namespace tessivar::sdbtool
