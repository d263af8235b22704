// sdbtool's commands. Each reads its arguments (files and options already
// apart), prints its findings, and gives back its exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/database_check.h"
#include "core/env.h"
#include "core/fault.h"
#include "core/json_writer.h"
#include "core/name_decoder.h"
#include "core/report_json.h"
#include "core/text_sink.h"
#include "sdbtool/sdbtool.h"

namespace tessivar::sdbtool {

// Exit codes, as diff's, the same for every command.
constexpr int kOk = 0;       // all is well
constexpr int kFound = 1;    // a finding: a broken input, a difference, a refused merge, warnings under --strict
constexpr int kTrouble = 2;  // a usage error, a file that cannot be had, an output or standard output failing

struct Command {
  Env& env;
  TextSink& out;
  TextSink& err;
  std::vector<std::string> files;  // the DB arguments, with @lists read
  bool json = false;
  bool quiet = false;
  bool strict = false;                    // check
  ReadAs as = ReadAs::kForeground;        // check
  bool dryRun = false;                    // merge
  bool sources = false;                   // merge
  std::string output = {};                // merge
  std::optional<int32_t> block = {};      // list, find
  std::optional<std::string> name = {};   // list --name, find's NAME
  const NameDecoder* decoder = nullptr;   // --encoding, or the system's
  std::string encoding = {};              // its name; empty: none
  bool keepRepeats = false;               // repair
  std::string base = {};                  // merge --base; empty: none
  bool modFolders = false;                // the files are mod folders
  bool versions = false;                  // find, diff: each version's text
  bool colours = false;                   // find, diff: changes in colour

  void print(std::string_view text) { out.write(text, TextKind::kText); }
  // On standard error, naming the file: "sdbtool: FILE: TEXT".
  void complain(const Fault& fault);
  void complain(const std::string& file, const std::string& text);
  void warn(const std::string& text);
  // A command that writes OUT and could not: the fault on standard error
  // and, with --json, as the one document; gives back the exit code.
  int failedToWrite(const Fault& fault);
  // A name for a line of text, and for JSON.
  std::string shownName(std::string_view bytes) const;
  void writeName(JsonWriter& json, std::string_view bytes) const;
};

int listCommand(Command& c);
int checkCommand(Command& c);
int diffCommand(Command& c);
int mergeCommand(Command& c);
int findCommand(Command& c);
int deltaCommand(Command& c);
int exportCommand(Command& c);
int importCommand(Command& c);
int repairCommand(Command& c);

}  // namespace tessivar::sdbtool
